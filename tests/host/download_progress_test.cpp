/*
 * Tests the download indicator in two parts. The combining rule is run over the shared table of
 * batches, and DownloadProgress is then driven through a harness that stands in for its clock,
 * timer, display and window. Tests report starts, progress and ends, move the time on, and compare
 * the recorded views and attention requests. Nothing sleeps, so the limits on update rate and
 * error display can be checked to the millisecond.
 */
#include "host/download_progress.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/download_progress_cases.hpp"

namespace plenora::testing {
// Sits in the namespace of ProgressCase, where GoogleTest's argument-dependent lookup finds it.
void PrintTo(const ProgressCase& row, std::ostream* out) { *out << row.name; }
}  // namespace plenora::testing

namespace plenora::host {

// Has to stay outside the unnamed namespace below: argument-dependent lookup for ProgressView
// searches plenora::host itself and would not find it there.
void PrintTo(const ProgressView& view, std::ostream* out) {
    // Indexed by the enum's value, so the names must keep the order of ProgressState, and a new
    // state needs its name here too.
    static constexpr const char* names[] = {"Hidden", "Indeterminate", "Normal", "Error"};
    *out << names[static_cast<int>(view.state)] << ' ' << view.permille;
}

namespace {

using namespace std::chrono_literals;
using testing::ProgressCase;

class Combining : public ::testing::TestWithParam<ProgressCase> {};

// State and value are compared separately so that a failure tells which of the two is off.
TEST_P(Combining, GivesTheStateAndValue) {
    const ProgressView view = combine(GetParam().batch);
    EXPECT_EQ(view.state, GetParam().view.state);
    EXPECT_EQ(view.permille, GetParam().view.permille);
}

// The same table names the tests, so a failing row can be picked out with a filter.
INSTANTIATE_TEST_SUITE_P(Rule, Combining, ::testing::ValuesIn(testing::progress_cases()),
                         [](const auto& row) { return row.param.name; });

// The indicator over a clock the test moves and a wake-up it fires itself.
struct Indicator {
    DownloadProgress::Clock::time_point now{};
    // Holds one wake-up at most; a later request replaces an earlier one.
    std::optional<DownloadProgress::Clock::time_point> wake;
    std::vector<ProgressView> shown;
    std::vector<Attention> attention;
    bool active = true;
    // Declared last because its callbacks use the members above: they exist before it is built and
    // are destroyed after it. The callbacks capture this, so an Indicator must not be copied or
    // moved.
    DownloadProgress progress{{
        .now = [this] { return now; },
        .wake_after = [this](std::chrono::milliseconds delay) { wake = now + delay; },
        .show = [this](const ProgressView& view) { shown.push_back(view); },
        .window_active = [this] { return active; },
        .attention = [this](Attention what) { attention.push_back(what); },
    }};

    // Moves the clock on, firing the wake-up when its time comes.
    void pass(std::chrono::milliseconds time) {
        // Fixed before the loop, since the loop itself moves the clock.
        const auto until = now + time;
        // One step may fire several wake-ups, as a tick can ask for the next. A wake-up due
        // exactly at the end of the step still fires.
        while (wake && *wake <= until) {
            // The clock stands at the due time, not the end of the step, when tick reads it. The
            // wake-up is cleared first, so a new one requested inside tick is kept.
            now = *std::exchange(wake, std::nullopt);
            progress.tick();
        }
        now = until;
    }
};

constexpr ProgressView normal(std::uint32_t permille) { return {ProgressState::Normal, permille}; }

TEST(DownloadProgress, ShowsAtMostOneUpdatePerIntervalAndTheLatestInTheEnd) {
    Indicator indicator;
    auto& progress = indicator.progress;
    progress.started(DownloadId{1}, {0, 1000});
    ASSERT_EQ(indicator.shown, std::vector<ProgressView>{normal(0)}) << "the first goes at once";
    // A chunk every millisecond for a second.
    for (std::uint64_t received = 1; received <= 1000; ++received) {
        // Halving makes each value come twice and ends at 500 of 1000 bytes, which is 500
        // thousandths.
        progress.progressed(DownloadId{1}, {received / 2, 1000});
        indicator.pass(1ms);
    }
    // Dividing two durations gives a plain count of whole intervals in the second; the 1 is the
    // update shown at the start.
    EXPECT_LE(indicator.shown.size(), 1 + 1s / DownloadProgress::kInterval);
    indicator.pass(DownloadProgress::kInterval);
    EXPECT_EQ(indicator.shown.back(), normal(500)) << "what was held back comes";

    // From here the view is unchanged, so neither the event nor the passing time may cause another
    // update.
    const auto updates = indicator.shown.size();
    progress.progressed(DownloadId{1}, {500, 1000});  // nothing new to show
    indicator.pass(DownloadProgress::kInterval * 4);
    EXPECT_EQ(indicator.shown.size(), updates);

    progress.finished(DownloadId{1}, DownloadEnd::Completed);
    EXPECT_EQ(indicator.shown.back(), ProgressView{}) << "well past the interval: at once";
}

// Throttling covers the hiding as well: 10 ms after the first update the end is held back, and the
// wake-up delivers it.
TEST(DownloadProgress, AnEndWithinTheIntervalGoesOutWhenItIsOver) {
    Indicator indicator;
    indicator.progress.started(DownloadId{1}, {});
    indicator.pass(10ms);
    indicator.progress.finished(DownloadId{1}, DownloadEnd::Completed);
    EXPECT_EQ(indicator.shown, (std::vector<ProgressView>{{ProgressState::Indeterminate, 0}}));
    indicator.pass(DownloadProgress::kInterval);
    EXPECT_EQ(indicator.shown.back(), ProgressView{});
    EXPECT_EQ(indicator.shown.size(), 2u);
}

TEST(DownloadProgress, AFailedBatchShowsItsErrorForAWhileUnlessANewOneStarts) {
    Indicator indicator;
    auto& progress = indicator.progress;
    progress.started(DownloadId{1}, {});
    progress.started(DownloadId{2}, {});
    // Gives the first download a known total, so its failure has something to take away: only the
    // second one with its unknown length is left, and the view turns indeterminate.
    progress.progressed(DownloadId{1}, {500, 1000});
    indicator.pass(1s);
    progress.finished(DownloadId{1}, DownloadEnd::Failed);
    indicator.pass(1s);
    EXPECT_EQ(indicator.shown.back().state, ProgressState::Indeterminate)
        << "the error waits for the batch to end";
    progress.finished(DownloadId{2}, DownloadEnd::Completed);
    EXPECT_EQ(indicator.shown.back(), (ProgressView{ProgressState::Error, 1000}));
    // Stops one millisecond short of the hold, then takes the last one, to pin down the moment the
    // error goes.
    indicator.pass(DownloadProgress::kErrorHold - 1ms);
    EXPECT_EQ(indicator.shown.back().state, ProgressState::Error);
    indicator.pass(1ms);
    EXPECT_EQ(indicator.shown.back(), ProgressView{});

    progress.started(DownloadId{3}, {});
    indicator.pass(1s);
    progress.finished(DownloadId{3}, DownloadEnd::Failed);
    indicator.pass(1s);
    progress.started(DownloadId{4}, {100, 1000});
    EXPECT_EQ(indicator.shown.back(), normal(100)) << "a new batch ends the old one's error";
    // Goes past the time when the old error would have been cleared; that wake-up must not hide
    // the new batch.
    indicator.pass(DownloadProgress::kErrorHold);
    EXPECT_EQ(indicator.shown.back(), normal(100));
}

TEST(DownloadProgress, EventsOfDownloadsItDoesNotFollowChangeNothing) {
    Indicator indicator;
    auto& progress = indicator.progress;
    progress.progressed(DownloadId{7}, {1, 2});
    progress.finished(DownloadId{7}, DownloadEnd::Failed);
    // The first known download also puts an entry into shown, which back() below relies on.
    progress.started(DownloadId{1}, {});
    progress.finished(DownloadId{1}, DownloadEnd::Completed);
    progress.finished(DownloadId{1}, DownloadEnd::Failed);  // told twice
    progress.progressed(DownloadId{1}, {1, 2});
    indicator.pass(DownloadProgress::kErrorHold * 2);
    EXPECT_EQ(indicator.shown.back(), ProgressView{});
    // The object's own answer has to agree with the last view it sent out.
    EXPECT_EQ(progress.shown(), ProgressView{});
}

TEST(DownloadProgress, AsksForAttentionOnceWhenADownloadEndsInTheBackground) {
    Indicator indicator;
    auto& progress = indicator.progress;
    progress.started(DownloadId{1}, {});
    progress.finished(DownloadId{1}, DownloadEnd::Completed);
    // With no request outstanding, coming to the front must not send a Stop either.
    progress.window_activated();
    EXPECT_TRUE(indicator.attention.empty()) << "the user was there";

    indicator.active = false;
    // All three start before any ends, so the two ends that follow fall into one absence and share
    // one request, whether completed or failed.
    for (std::uint64_t id = 2; id <= 4; ++id) progress.started(DownloadId{id}, {});
    progress.finished(DownloadId{2}, DownloadEnd::Completed);
    progress.finished(DownloadId{3}, DownloadEnd::Failed);
    EXPECT_EQ(indicator.attention, std::vector<Attention>{Attention::Ask});
    indicator.active = true;
    progress.window_activated();
    // The second activation finds nothing left to stop, hence a single Stop in the list.
    progress.window_activated();
    EXPECT_EQ(indicator.attention, (std::vector<Attention>{Attention::Ask, Attention::Stop}));

    indicator.active = false;
    progress.finished(DownloadId{4}, DownloadEnd::Completed);
    EXPECT_EQ(indicator.attention.back(), Attention::Ask) << "asked anew once the user came back";
}

}  // namespace
}  // namespace plenora::host
