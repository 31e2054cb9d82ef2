/*
 * These tests check which downloads may begin and where their files go. A start event is built
 * with a page as its initiator and perhaps a user gesture; the admission rules weigh those against
 * the service origins and an allowance counted per site. The placement step then swaps the
 * engine's proposed path for one in the downloads folder and holds that path in a reservations
 * object. The folder, the disk's state and, in the admission tests, the clock are lambdas over
 * local values, so no real files or time are involved. The handler built at the end joins both
 * steps, admission first.
 */
#include "policy/download.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

namespace fs = std::filesystem;

TEST(DownloadHandler, PlacesTheStartCancelsItWithoutAPlaceAndIgnoresTheEnd) {
    std::optional<fs::path> folder = fs::path("/home/u/Downloads");
    // The folder lambda captures by reference, so resetting or restoring the local variable
    // further down changes what these same seams report.
    const host::PlacementSeams seams{.folder = [&] { return folder; },
                                     .presence = [](const fs::path&) { return host::Presence::Free; },
                                     .rules = host::NameRules::Posix};
    host::Reservations reservations;
    const host::DownloadId id = host::next_download_id();
    const auto url = testing::parse_url("https://x.example/f");

    // The event is changed in place: the file name report.pdf is kept while the engine's directory
    // gives way to the downloads folder.
    host::DownloadEvent start = host::DownloadStarted{id, url, "/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(start, seams, reservations), host::DownloadDecision::Allow);
    EXPECT_EQ(std::get<host::DownloadStarted>(start).destination, "/home/u/Downloads/report.pdf");

    // The place stays held until the host ends the download, whatever the handler hears.
    host::DownloadEvent end =
        host::DownloadFinished{id, url, fs::path("/home/u/Downloads/report.pdf"), true};
    EXPECT_EQ(handle_download(end, seams, reservations), host::DownloadDecision::Allow);
    EXPECT_TRUE(reservations.holds("/home/u/Downloads/report.pdf"));

    // No downloads folder, or no free name in it: the engine's proposal is
    // not used in its place.
    folder.reset();
    host::DownloadEvent unplaced = host::DownloadStarted{host::next_download_id(), url,
                                                         "/var/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(unplaced, seams, reservations), host::DownloadDecision::Cancel);
    folder = fs::path("/home/u/Downloads");
    // Presence answers Taken for whatever name is tried, so the search for a free one has to give
    // up with a Cancel.
    const host::PlacementSeams full{.folder = [&] { return folder; },
                                    .presence = [](const fs::path&) { return host::Presence::Taken; },
                                    .rules = host::NameRules::Posix};
    host::DownloadEvent crowded = host::DownloadStarted{host::next_download_id(), url,
                                                        "/var/tmp/engine/report.pdf"};
    EXPECT_EQ(handle_download(crowded, full, reservations), host::DownloadDecision::Cancel);
}

using host::DownloadDecision;
using host::Gesture;
using Clock = DownloadAllowance::Clock;

// Takes a fresh id per call and leaves the initiator unset when no document is given. The
// destination is fixed, so a test can tell a placed download from an untouched one.
host::DownloadStarted start_from(std::optional<std::string_view> document, Gesture gesture) {
    host::DownloadStarted start{host::next_download_id(), testing::parse_url("https://x.example/f"),
                                "/tmp/engine/f"};
    if (document) start.initiator = testing::parse_url(*document);
    start.gesture = gesture;
    return start;
}

TEST(DownloadAdmission, TheServiceAlwaysAndOtherSitesOnlyFromAGesture) {
    DownloadAllowance allowance;
    // The clock stands still, so allowed starts add up over the whole table. No site is allowed
    // more than three times here, which keeps the per-minute limit out of these results; extra
    // rows for one site could run into it.
    const DownloadRules rules{service_origins("plenora.com", "plenora-app://localhost/"),
                              &allowance, [] { return Clock::time_point{}; }};
    const struct {
        std::optional<std::string_view> document;
        Gesture gesture;
        DownloadDecision decision;
    } cases[] = {
        {"https://plenora.com/files", Gesture::None, DownloadDecision::Allow},
        {"https://download.plenora.com:8443/page", Gesture::None, DownloadDecision::Allow},
        {"plenora-app://localhost/index.html", Gesture::None, DownloadDecision::Allow},
        {"https://example.org/", Gesture::None, DownloadDecision::Cancel},
        {"https://example.org/", Gesture::User, DownloadDecision::Allow},
        {"blob:https://other.test/0b5e", Gesture::User, DownloadDecision::Allow},
        {"data:text/html,x", Gesture::User, DownloadDecision::Cancel},
        {std::nullopt, Gesture::User, DownloadDecision::Cancel},
    };
    // The last two rows are cancelled despite the gesture: a data document and an unknown one give
    // no site to count against.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.document.value_or("(unknown)")));
        EXPECT_EQ(admit_download(start_from(c.document, c.gesture), rules), c.decision);
    }
}

TEST(DownloadAdmission, AtMostThreeASitePerMinuteGoAhead) {
    DownloadAllowance allowance;
    Clock::time_point now{};
    const DownloadRules rules{service_origins("plenora.com", "plenora-app://localhost/"),
                              &allowance, [&] { return now; }};
    const auto from = [&](std::string_view document) {
        return admit_download(start_from(document, Gesture::User), rules);
    };
    // The three starts at second 0 fill the site's allowance. The path does not matter, so page b
    // is refused on account of page a.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(from("https://example.org/a"), DownloadDecision::Allow);
    EXPECT_EQ(from("https://example.org/b"), DownloadDecision::Cancel);
    // Other sites, and the service, have their own.
    EXPECT_EQ(from("https://other.test/"), DownloadDecision::Allow);
    // The same host over http is a different site from its https form, and so has its own count.
    EXPECT_EQ(from("http://example.org/"), DownloadDecision::Allow);
    EXPECT_EQ(from("https://plenora.com/"), DownloadDecision::Allow);

    // A refused download uses up nothing; each allowed one frees its place a minute on.
    now += std::chrono::seconds(59);
    EXPECT_EQ(from("https://example.org/"), DownloadDecision::Cancel);
    // At second 60 the three starts from second 0 expire together. Had the refusal at second 59
    // taken a place, just two of the next three would pass.
    now += std::chrono::seconds(1);
    EXPECT_EQ(from("https://example.org/"), DownloadDecision::Allow);
    EXPECT_EQ(from("https://example.org/"), DownloadDecision::Allow);
    EXPECT_EQ(from("https://example.org/"), DownloadDecision::Allow);
    EXPECT_EQ(from("https://example.org/"), DownloadDecision::Cancel);
}

TEST(DownloadHandler, CancelsARefusedDownloadBeforeAnythingIsPlaced) {
    DownloadAllowance allowance;
    auto handler = make_download_handler(
        {.folder = [] { return std::optional<fs::path>("/home/u/Downloads"); },
         .presence = [](const fs::path&) { return host::Presence::Free; },
         .rules = host::NameRules::Posix},
        {service_origins("plenora.com", "plenora-app://localhost/"), &allowance});
    host::DownloadEvent refused = start_from("https://example.org/", Gesture::None);
    EXPECT_EQ(handler(refused), DownloadDecision::Cancel);
    // A refusal leaves the event as the engine sent it and reserves no path.
    EXPECT_EQ(std::get<host::DownloadStarted>(refused).destination, "/tmp/engine/f");
    EXPECT_FALSE(host::process_reservations().holds("/home/u/Downloads/f"));

    host::DownloadEvent allowed = start_from("https://plenora.com/", Gesture::None);
    EXPECT_EQ(handler(allowed), DownloadDecision::Allow);
    EXPECT_EQ(std::get<host::DownloadStarted>(allowed).destination, "/home/u/Downloads/f");
    // The handler reserves in the process-wide object, which outlives this test. Without the
    // release, a repeated run in the same process would find the path still held and fail the
    // check above.
    host::process_reservations().release(std::get<host::DownloadStarted>(allowed).id);
}

}  // namespace
}  // namespace plenora::policy
