/*
 * Drives a WindowStateStore through whole program runs with fake windows and a real folder, and
 * checks the calls it makes on a window, the records it holds and the file it leaves. FakeWindow
 * keeps a log and can be told to fail; the fixture plays the app and hands the store creations,
 * events and the exit. A run goes start(), create(), event() or close(), then exit(); another
 * start() on the same folder is the next launch. WindowRecord literals read width, height, x, y,
 * prev_x, prev_y, maximized, visible, decorated, fullscreen.
 */
#include "desktop/window_state.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/window_state_file.hpp"

namespace plenora::desktop {
namespace {

namespace fs = std::filesystem;
using host::Monitor;
using host::PhysicalPosition;
using host::PhysicalSize;
using host::Result;
using host::WindowEvent;
using host::WindowEventKind;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A window that remembers what was done to it, in order, and fails the
// operations or queries named in fail.
class FakeWindow final : public host::WindowCore {
public:
    // The default place explains the 40, 30 that turns up as prev_x and prev_y in expected
    // records: it is where the window stood before its first move.
    explicit FakeWindow(std::string label, PhysicalSize built_size = {800, 600},
                        PhysicalPosition built_at = {40, 30})
        : size(built_size), position(built_at), label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    Result<bool> is_maximized() const override { return query("is_maximized", maximized); }
    Result<bool> is_minimized() const override { return query("is_minimized", minimized); }
    Result<bool> is_visible() const override { return query("is_visible", visible); }
    Result<bool> is_decorated() const override { return query("is_decorated", decorated); }
    Result<bool> is_fullscreen() const override { return query("is_fullscreen", fullscreen); }
    Result<PhysicalSize> inner_size() const override { return query("inner_size", size); }
    Result<PhysicalPosition> outer_position() const override {
        return query("outer_position", position);
    }
    Result<double> scale_factor() const override { return 1.0; }
    Result<std::string> title() const override { return std::string(); }
    Result<void> set_title(std::string_view) override { return {}; }
    Result<void> set_decorations(bool on) override {
        return act("set_decorations(" + std::string(on ? "on" : "off") + ")",
                   [&] { decorated = on; });
    }
    Result<void> set_position(PhysicalPosition to) override {
        return act("set_position(" + std::to_string(to.x) + "," + std::to_string(to.y) + ")",
                   [&] { position = to; });
    }
    Result<void> set_inner_size(PhysicalSize to) override {
        return act(
            "set_inner_size(" + std::to_string(to.width) + "x" + std::to_string(to.height) + ")",
            [&] { size = to; });
    }
    Result<void> maximize() override {
        return act("maximize", [&] { maximized = true; });
    }
    Result<void> minimize() override {
        return act("minimize", [&] { minimized = true; });
    }
    Result<void> unminimize() override {
        return act("unminimize", [&] { minimized = false; });
    }
    Result<void> set_fullscreen(bool on) override {
        return act("set_fullscreen(" + std::string(on ? "on" : "off") + ")",
                   [&] { fullscreen = on; });
    }
    Result<void> show() override {
        return act("show", [&] { visible = true; });
    }
    Result<void> set_focus() override {
        return act("set_focus", [] {});
    }
    Result<void> close() override { return {}; }

    bool maximized = false;
    bool minimized = false;
    bool visible = false;  // windows are built hidden; the store shows them
    bool decorated = true;
    bool fullscreen = false;
    PhysicalSize size;
    PhysicalPosition position;
    std::set<std::string> fail;
    std::vector<std::string> log;
    // Called after each operation, as a backend may report events at once.
    std::function<void(const std::string&)> after_operation;

private:
    template <class T>
    Result<T> query(const std::string& what, T value) const {
        // Queries are not logged, so the expected logs list operations alone.
        if (fail.contains(what)) return host::fail(what + " failed");
        return value;
    }
    template <class F>
    Result<void> act(const std::string& what, F&& change) {
        // Logged before the failure check, so a failed attempt still shows as the last entry of
        // the log.
        log.push_back(what);
        // Cuts the arguments off: "set_position(3,4)" becomes "set_position", the form that fail
        // and after_operation use.
        const auto name = what.substr(0, what.find('('));
        if (fail.contains(name)) return host::fail(name + " failed");
        change();
        // Runs after the change and only on success, so events sent from the callback meet the
        // window in its new state.
        if (after_operation) after_operation(name);
        return {};
    }

    std::string label_;
};

class FakeApp final : public host::AppCore {
public:
    // The identifier is also the folder name under the roaming folder that file() expects.
    FakeApp() { config_.identifier = "com.example.desktop-test"; }

    const host::Config& config() const override { return config_; }
    std::optional<host::Window> window(std::string_view label) const override {
        for (const auto& w : live)
            if (w.label() == label) return w;
        return std::nullopt;
    }
    std::vector<host::Window> windows() const override { return live; }
    Result<std::vector<Monitor>> monitors() const override {
        if (monitors_fail) return host::fail("no display");
        return screens;
    }
    Result<host::Window> build_window(host::WindowOptions) override {
        return host::fail("not in tests");
    }
    host::ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<host::Module>>& modules() const override { return modules_; }
    // Must not return, so a call ends the test program.
    [[noreturn]] void exit_process(int) override { std::abort(); }

    std::vector<host::Window> live;
    // One monitor at the origin unless a test replaces the list; saved places are judged against
    // it.
    std::vector<Monitor> screens = {{{0, 0}, {1920, 1080}}};
    bool monitors_fail = false;

private:
    host::Config config_;
    host::ResourceTable resources_;
    std::vector<std::unique_ptr<host::Module>> modules_;
};

WindowEvent moved(std::int32_t x, std::int32_t y) { return {WindowEventKind::Moved, {x, y}, {}}; }
WindowEvent resized(std::uint32_t w, std::uint32_t h) {
    return {WindowEventKind::Resized, {}, {w, h}};
}
const WindowEvent close_request{WindowEventKind::CloseRequested, {}, {}};

// One run of the program: a store over a roaming folder that lasts across runs.
class WindowStateRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The test's name is part of the path, so tests running side by side do not share a
        // folder.
        roaming_ =
            fs::temp_directory_path() /
            ("plenora-wsr-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted earlier run may have left, since a leftover file would be
        // read as saved state.
        fs::remove_all(roaming_);
        start();
    }
    void TearDown() override { fs::remove_all(roaming_); }

    fs::path file() const { return roaming_ / "com.example.desktop-test" / ".window-state.json"; }
    void write_file(std::string_view text) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Reads the file rather than the store's memory, so it shows only what an exit has written.
    std::optional<WindowStateCache> saved() const {
        const auto text = host::read_text_file(file());
        if (!text) return std::nullopt;
        return parse_window_state(*text);
    }

    // A new process: fresh app and store, same folder.
    void start() {
        // Nothing here calls on_exit for the store being replaced; a test that wants its records
        // in the file calls exit() first. Settings made on the old core_, such as screens, are
        // lost as well.
        core_ = std::make_shared<FakeApp>();
        app_.emplace(core_);
        // The store asks for the folder through a callback, so a test can also offer none, as
        // NoRoamingFolderMeansEmptyAndNoWrite does.
        store_ = std::make_unique<WindowStateStore>([this] { return std::optional(roaming_); },
                                                    std::make_shared<host::FileReplaceSteps>());
        ASSERT_TRUE(store_->setup(*app_).has_value());
    }
    // Takes the size and place the window is built with, before the store restores anything. The
    // returned fake is the same object the store works on, so tests read its log and change its
    // state through it.
    std::shared_ptr<FakeWindow> create(const std::string& label, PhysicalSize size = {800, 600},
                                       PhysicalPosition position = {40, 30}) {
        auto fake = std::make_shared<FakeWindow>(label, size, position);
        const host::Window window(fake);
        core_->live.push_back(window);
        store_->on_window_created(*app_, window);
        return fake;
    }
    // Only reports the event; the fake's own size and position stay as they are. A test whose
    // close or exit will query the window sets those fields itself.
    void event(const std::shared_ptr<FakeWindow>& fake, const WindowEvent& e) {
        store_->on_window_event(*app_, host::Window(fake), e);
    }
    // The user closes the window: close request, then it is gone.
    void close(const std::shared_ptr<FakeWindow>& fake) {
        // The request comes while the window can still be queried, and this is when its record is
        // refreshed. Once erased from live it is no longer there for the exit to read.
        event(fake, close_request);
        std::erase_if(core_->live, [&](const host::Window& w) { return w.core() == fake; });
    }
    void exit() { store_->on_exit(*app_); }
    // Throws when the label has no record, which fails the test.
    WindowRecord record(const std::string& label) const { return store_->snapshot().at(label); }

    fs::path roaming_;
    std::shared_ptr<FakeApp> core_;
    std::optional<host::App> app_;
    // Declared last and so destroyed first, while the folder path its callback reads still exists.
    std::unique_ptr<WindowStateStore> store_;
};

TEST_F(WindowStateRun, FirstRunShowsWindowsAsBuiltAndSavesTheirLastGeometry) {
    auto main = create("main", {1000, 700}, {10, 20});
    auto popup = create("window-1", {1100, 800}, {300, 200});
    EXPECT_THAT(main->log, ElementsAre("show", "set_focus"));
    // The window has been shown by now, yet visible is false: the record holds the state read
    // before the store showed it. The close request later turns it to true.
    EXPECT_EQ(record("main"), (WindowRecord{1000, 700, 10, 20, 0, 0, false, false, true, false}));

    // The record moves from 300, 200 to 310, 220, and the old place becomes prev_x and prev_y.
    // Main never moves, so its previous place stays 0, 0.
    event(popup, moved(310, 220));
    popup->position = {310, 220};
    event(popup, resized(900, 500));
    popup->size = {900, 500};
    close(popup);
    close(main);
    exit();

    const auto file_cache = saved();
    ASSERT_TRUE(file_cache.has_value());
    EXPECT_EQ(file_cache->at("main"),
              (WindowRecord{1000, 700, 10, 20, 0, 0, false, true, true, false}));
    EXPECT_EQ(file_cache->at("window-1"),
              (WindowRecord{900, 500, 310, 220, 300, 200, false, true, true, false}));
}

TEST_F(WindowStateRun, ClosedMaximizedComesBackAtItsEarlierPlaceThenMaximizes) {
    auto main = create("main");
    event(main, moved(100, 50));
    event(main, resized(1024, 768));
    // The window manager maximizes: a move and a resize of a maximized window.
    main->maximized = true;
    event(main, moved(0, 0));
    event(main, resized(1920, 1080));
    main->position = {0, 0};
    main->size = {1920, 1080};
    close(main);
    exit();
    // The size is still the 1024x768 from before maximizing, while x and y follow the maximized
    // window to 0, 0 and the earlier place is kept as 100, 50.
    EXPECT_EQ(saved()->at("main"),
              (WindowRecord{1024, 768, 0, 0, 100, 50, true, true, true, false}));

    start();
    auto again = create("main");
    // A maximized record is placed at prev_x and prev_y, not at x and y, and maximized only after
    // position and size are set. Leaving the maximized state then has the earlier geometry to go
    // back to.
    EXPECT_THAT(again->log, ElementsAre("set_decorations(on)", "set_position(100,50)",
                                        "set_inner_size(1024x768)", "maximize",
                                        "set_fullscreen(off)", "show", "set_focus"));

    // Reported after the apply: the window appears maximized, in two steps.
    event(again, moved(-1, -1));
    event(again, moved(0, 0));
    event(again, resized(1920, 1080));
    close(again);
    exit();
    start();
    auto third = create("main");
    EXPECT_THAT(third->log, ::testing::Contains("set_position(100,50)"));
}

TEST_F(WindowStateRun, ClosedMinimizedKeepsTheLastSizeAndPlace) {
    auto main = create("main");
    event(main, moved(120, 90));
    event(main, resized(640, 480));
    main->minimized = true;
    // A minimized window may report a far-off place and a tiny size. Neither the events nor the
    // close request may let these into the record, or the next run would open it off screen.
    main->position = {-32000, -32000};
    main->size = {160, 28};
    event(main, moved(-32000, -32000));
    event(main, resized(160, 28));
    close(main);
    EXPECT_EQ(record("main"), (WindowRecord{640, 480, 120, 90, 40, 30, false, true, true, false}));

    main->maximized = true;  // what the system may report for a minimized window
    // The maximized flag is still read while the window is minimized; only size and place are held
    // back.
    event(main, close_request);
    EXPECT_TRUE(record("main").maximized);
}

TEST_F(WindowStateRun, PositionIsRestoredOnlyWhenACornerLiesOnAMonitor) {
    struct Row {
        const char* what;
        PhysicalPosition at;
        PhysicalSize size;
        std::vector<Monitor> monitors;
        bool restored;
    };
    const Monitor left{{0, 0}, {1920, 1080}};
    const Monitor right{{1920, 0}, {1280, 1024}};
    // Four corners are tested against each monitor, with left and top edges inside and right and
    // bottom edges outside. In the top-right row the corner is at x = -790 + 800 = 10, y = 1070,
    // which is on the screen. The spanning row has corners at -10 and 1930 across and -10 and 1090
    // down, so it is not restored although it covers the whole monitor.
    const std::vector<Row> rows = {
        {"wholly on the first monitor", {100, 100}, {800, 600}, {left}, true},
        {"on a monitor that has gone", {2000, 100}, {800, 600}, {left}, false},
        {"on the second monitor", {2000, 100}, {800, 600}, {left, right}, true},
        {"only the top-left corner on screen", {1900, 1060}, {800, 600}, {left}, true},
        {"only the top-right corner on screen", {-790, 1070}, {800, 600}, {left}, true},
        {"only the bottom-left corner on screen", {1910, -590}, {800, 600}, {left}, true},
        {"only the bottom-right corner on screen", {-700, -500}, {800, 600}, {left}, true},
        {"right edge is outside: corner at x = 1920", {1920, 10}, {100, 100}, {left}, false},
        {"bottom edge is outside: corner at y = 1080", {10, 1080}, {100, 100}, {left}, false},
        {"spans the monitor with every corner outside", {-10, -10}, {1940, 1100}, {left}, false},
        {"no monitors at all", {0, 0}, {800, 600}, {}, false},
        {"far corner past the 32-bit range",
         {INT32_MAX, INT32_MAX},
         {UINT32_MAX, UINT32_MAX},
         {left},
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        WindowRecord saved_record;
        saved_record.width = row.size.width;
        saved_record.height = row.size.height;
        saved_record.x = row.at.x;
        saved_record.y = row.at.y;
        // The file has to be in place before start(), because the store reads it during setup.
        write_file(format_window_state({{"main", saved_record}}));
        start();
        // Set after start(), which makes a new FakeApp with the default monitor, and before
        // create(), which makes the store look at the list.
        core_->screens = row.monitors;
        auto main = create("main", {50, 50}, {7, 7});
        // Built at 7, 7, a place no row saves, so an unrestored position cannot pass for a
        // restored one.
        const auto expected_position = row.restored ? row.at : PhysicalPosition{7, 7};
        EXPECT_EQ(main->position, expected_position);
        EXPECT_EQ(main->size, row.size);  // the size comes back either way
    }
}

TEST_F(WindowStateRun, GoneMonitorStillRestoresSizeMaximizedAndFullScreen) {
    // Both the current place and the previous one lie off the only monitor, so set_position is
    // missing from the log whichever of them is checked. The other steps do not depend on it.
    write_file(format_window_state(
        {{"main", {900, 700, 5000, 5000, 4000, 4000, true, true, true, true}}}));
    start();
    auto main = create("main");
    EXPECT_THAT(main->log, ElementsAre("set_decorations(on)", "set_inner_size(900x700)", "maximize",
                                       "set_fullscreen(on)", "show", "set_focus"));
}

TEST_F(WindowStateRun, HiddenUndecoratedRecordIsAppliedWithoutShowing) {
    write_file(
        format_window_state({{"window-2", {300, 200, 1, 2, 0, 0, false, false, false, false}}}));
    start();
    auto popup = create("window-2");
    // A false maximized flag leads to no call, whereas decorations and full screen are set either
    // way. Focus goes with showing, so a hidden window gets neither.
    EXPECT_THAT(popup->log, ElementsAre("set_decorations(off)", "set_position(1,2)",
                                        "set_inner_size(300x200)", "set_fullscreen(off)"));
}

TEST_F(WindowStateRun, DefaultRecordCountsAsNone) {
    write_file(format_window_state({{"main", WindowRecord{}}}));
    start();
    auto main = create("main", {1200, 900}, {64, 48});
    // No set_ calls appear: a record equal to WindowRecord{} is treated as absent, and a fresh one
    // is read from the window as on a first run.
    EXPECT_THAT(main->log, ElementsAre("show", "set_focus"));
    EXPECT_EQ(record("main"), (WindowRecord{1200, 900, 64, 48, 0, 0, false, false, true, false}));
}

TEST_F(WindowStateRun, FailedStepSkipsTheRestAndStillTracks) {
    const WindowRecord saved_record{900, 700, 100, 100, 0, 0, true, true, true, false};
    // Each row names the step that fails and the log up to and including it. The order of the
    // steps is therefore fixed by these rows, and a failure before "show" leaves the window
    // hidden.
    const std::vector<std::pair<std::string, std::vector<std::string>>> rows = {
        {"set_decorations", {"set_decorations(on)"}},
        {"set_position", {"set_decorations(on)", "set_position(100,100)"}},
        {"set_inner_size",
         {"set_decorations(on)", "set_position(100,100)", "set_inner_size(900x700)"}},
        {"maximize",
         {"set_decorations(on)", "set_position(100,100)", "set_inner_size(900x700)", "maximize"}},
        {"show",
         {"set_decorations(on)", "set_position(100,100)", "set_inner_size(900x700)", "maximize",
          "set_fullscreen(off)", "show"}},
    };
    for (const auto& [failing, expected_log] : rows) {
        SCOPED_TRACE(failing);
        auto with_prev = saved_record;
        // The saved record is maximized, so this previous place is the one that set_position
        // receives.
        with_prev.prev_x = 100;
        with_prev.prev_y = 100;
        write_file(format_window_state({{"main", with_prev}}));
        start();
        auto fake = std::make_shared<FakeWindow>("main");
        fake->fail = {failing};
        store_->on_window_created(*app_, host::Window(fake));
        EXPECT_EQ(fake->log, expected_log);
        // The guard was released: the next move is recorded.
        fake->maximized = false;
        event(fake, moved(3, 4));
        EXPECT_EQ(record("main").x, 3);
    }
}

TEST_F(WindowStateRun, UnreadableNewWindowGetsADefaultRecordAndIsNotShown) {
    auto fake = std::make_shared<FakeWindow>("main");
    fake->fail = {"is_visible"};
    store_->on_window_created(*app_, host::Window(fake));
    EXPECT_THAT(fake->log, IsEmpty());
    // A record is made even though the window could not be read, because events of a window
    // without one are ignored. The move below depends on it.
    EXPECT_EQ(record("main"), WindowRecord{});
    event(fake, moved(5, 6));
    EXPECT_EQ(record("main").x, 5);
}

TEST_F(WindowStateRun, MonitorListFailureSkipsTheRest) {
    write_file(
        format_window_state({{"main", {900, 700, 100, 100, 0, 0, false, true, true, false}}}));
    start();
    core_->monitors_fail = true;
    auto main = create("main");
    // The monitors are asked for after the decorations and before the position. Their failure
    // counts as a failed step, unlike a position that lies on no monitor, so size and showing are
    // skipped too.
    EXPECT_THAT(main->log, ElementsAre("set_decorations(on)"));
}

TEST_F(WindowStateRun, RestoreGuardKeepsEveryWindowsMovesAndResizesOut) {
    write_file(
        format_window_state({{"main", {900, 700, 100, 100, 0, 0, false, true, true, false}}}));
    start();
    auto other = create("window-1");
    const auto before = record("window-1");

    // The backend reports events for both windows while main is restored.
    auto main = std::make_shared<FakeWindow>("main");
    // Each successful restore step sends these at once, from inside on_window_created. If they
    // were tracked, the 2x2 size and the place 1, 1 would replace the geometry being restored.
    main->after_operation = [&](const std::string&) {
        event(main, moved(1, 1));
        event(main, resized(2, 2));
        event(other, moved(3, 3));
        event(other, resized(4, 4));
    };
    store_->on_window_created(*app_, host::Window(main));
    main->after_operation = nullptr;
    EXPECT_EQ(record("main"), (WindowRecord{900, 700, 100, 100, 0, 0, false, true, true, false}));
    EXPECT_EQ(record("window-1"), before);

    // Held from another thread: tracking does not wait, it drops the event.
    store_->restore_guard().lock();
    // If tracking waited for the guard, join() would never return, as the unlock comes after it.
    std::thread([&] {
        event(other, moved(5, 5));
        event(other, resized(6, 6));
    }).join();
    store_->restore_guard().unlock();
    EXPECT_EQ(record("window-1"), before);

    // The dropped events are not made up for later; tracking simply resumes with the next one.
    event(other, moved(7, 7));
    EXPECT_EQ(record("window-1").x, 7);
}

TEST_F(WindowStateRun, TrackingRules) {
    auto main = create("main", {800, 600}, {40, 30});
    event(main, moved(50, 60));
    EXPECT_EQ(record("main"), (WindowRecord{800, 600, 50, 60, 40, 30, false, false, true, false}));

    main->minimized = true;
    event(main, moved(-32000, -32000));
    event(main, resized(1, 1));
    main->minimized = false;
    main->maximized = true;
    event(main, resized(1920, 1080));  // a resize of a maximized window is not kept
    event(main, moved(0, 0));          // a move is, so prev_x/prev_y hold the place before
    // The maximized flag stays false here, since moves and resizes update geometry alone. The
    // flags are read on a close request and at exit.
    EXPECT_EQ(record("main"), (WindowRecord{800, 600, 0, 0, 50, 60, false, false, true, false}));

    // Further moves while it stays maximized keep the place before maximizing.
    event(main, moved(-1, -1));
    EXPECT_EQ(record("main"), (WindowRecord{800, 600, -1, -1, 50, 60, false, false, true, false}));
    event(main, moved(0, 0));

    // A query that fails counts as no.
    main->maximized = false;
    main->fail = {"is_minimized", "is_maximized"};
    event(main, moved(9, 9));
    event(main, resized(640, 480));
    // With both queries failing the window counts as a normal one, so the move is recorded with 0,
    // 0 as the place before it, and the resize is kept.
    EXPECT_EQ(record("main"), (WindowRecord{640, 480, 9, 9, 0, 0, false, false, true, false}));

    // Maximized again after that: the place before is the new one.
    main->fail = {};
    main->maximized = true;
    event(main, moved(0, 0));
    EXPECT_EQ(record("main").prev_x, 9);

    // Events of a window the store never saw change nothing.
    auto stranger = std::make_shared<FakeWindow>("window-9");
    event(stranger, moved(1, 1));
    event(stranger, close_request);
    EXPECT_FALSE(store_->snapshot().contains("window-9"));
}

TEST_F(WindowStateRun, RefreshNeverRecordsAZeroSizeAndStopsAtAFailedQuery) {
    auto main = create("main", {800, 600}, {40, 30});
    main->visible = true;
    main->size = {0, 600};
    main->position = {11, 12};
    event(main, close_request);
    // A zero in either dimension keeps the whole old size, while the place is still updated.
    // prev_x and prev_y stay 0, 0 because a refresh, unlike a move event, does not shift the old
    // place into them.
    EXPECT_EQ(record("main"), (WindowRecord{800, 600, 11, 12, 0, 0, false, true, true, false}));

    main->size = {640, 0};
    event(main, close_request);
    EXPECT_EQ(record("main").width, 800u);

    // Fields up to the failed query keep their new values.
    main->fullscreen = true;
    main->decorated = false;
    main->size = {300, 300};
    main->fail = {"is_visible"};
    main->visible = false;
    event(main, close_request);
    // Full screen and decorations are read before visibility, so they change; visible keeps its
    // old true, and the 300x300 size is never reached.
    EXPECT_EQ(record("main"), (WindowRecord{800, 600, 11, 12, 0, 0, false, true, false, true}));
}

TEST_F(WindowStateRun, UnusedPopupRecordsAreWrittenBackUnchanged) {
    const WindowRecord old_popup{500, 400, 70, 80, 60, 50, false, true, true, false};
    write_file(format_window_state({{"window-4", old_popup}}));
    start();
    auto main = create("main");
    close(main);
    exit();
    // The window was not opened in this run, so its record came from the file and has to survive
    // the rewrite.
    EXPECT_EQ(saved()->at("window-4"), old_popup);
    EXPECT_TRUE(saved()->contains("main"));
}

TEST_F(WindowStateRun, SaveRefreshesLiveWindows) {
    auto main = create("main");
    main->position = {222, 111};
    main->size = {1280, 720};
    main->visible = true;
    // No close request is sent, so the new geometry can reach the file only through the refresh
    // that the exit makes of windows still in live.
    exit();  // still open: the exit reads it
    EXPECT_EQ(saved()->at("main"),
              (WindowRecord{1280, 720, 222, 111, 0, 0, false, true, true, false}));
}

TEST_F(WindowStateRun, FailedRefreshAtExitWritesNothing) {
    write_file("old file");
    start();
    auto main = create("main");
    main->fail = {"is_fullscreen"};
    exit();
    // The old content is no valid state, so the store started empty, yet it stays on disk: a
    // failed refresh stops the save before the file is touched.
    EXPECT_EQ(host::read_text_file(file()), "old file");
}

TEST_F(WindowStateRun, RejectedFileStartsEmptyAndIsOverwrittenAtExit) {
    // A width written as 800.0 is not accepted as an integer, and that one value rejects the whole
    // file.
    const std::string bad = R"({"main": [800.0, 600, 0, 0, 0, 0, false, true, true, false]})";
    write_file(bad);
    start();
    EXPECT_THAT(store_->snapshot(), IsEmpty());
    // Starting up leaves the rejected file alone; only the exit replaces it.
    EXPECT_EQ(host::read_text_file(file()), bad);

    auto main = create("main", {1000, 700}, {10, 20});
    EXPECT_THAT(main->log, ElementsAre("show", "set_focus"));
    close(main);
    exit();
    EXPECT_EQ(saved()->at("main").width, 1000u);
}

TEST_F(WindowStateRun, FileOverTheSizeLimitIsUnreadable) {
    const std::string record = format_window_state({{"main", WindowRecord{1000, 700, 5, 6}}});
    for (const std::size_t size : {window_state_max_bytes, window_state_max_bytes + 1}) {
        SCOPED_TRACE(size);
        std::string text = record;
        text.resize(size, ' ');  // trailing white space: still one valid value
        write_file(text);
        start();
        // The limit itself is still allowed; one byte more makes the file count as unreadable and
        // the store starts empty.
        EXPECT_EQ(store_->snapshot().contains("main"), size == window_state_max_bytes);
    }
}

// No record is ever dropped, so a long run that opened many pop-ups writes a
// large file; the next start must read back what this one wrote.
TEST_F(WindowStateRun, AFileOfThirtyThousandRecordsComesBack) {
    constexpr int popups = 30'000;
    for (int n = 1; n <= popups; ++n)
        close(create("window-" + std::to_string(n), {900, 600}, {n % 1000, n / 1000}));
    exit();
    // Makes sure the file really is large, over 4 MiB or about 140 bytes a record, so the read
    // below also shows that the size limit lies above that.
    ASSERT_GT(fs::file_size(file()), std::size_t{4} << 20);

    start();
    const WindowStateCache cache = store_->snapshot();
    EXPECT_EQ(cache.size(), std::size_t{popups});
    EXPECT_EQ(cache.at("window-29999"),
              (WindowRecord{900, 600, 999, 29, 0, 0, false, true, true, false}));
}

TEST_F(WindowStateRun, EmptyRunWritesEmptyObject) {
    exit();
    // SetUp has removed the whole folder, so the exit also has to create the folders on the way to
    // the file.
    EXPECT_EQ(host::read_text_file(file()), "{}");
}

TEST(WindowStateStore, NoRoamingFolderMeansEmptyAndNoWrite) {
    auto core = std::make_shared<FakeApp>();
    const host::App app(core);
    WindowStateStore store([] { return std::optional<fs::path>(); },
                           std::make_shared<host::FileReplaceSteps>());
    ASSERT_TRUE(store.setup(app).has_value());
    auto fake = std::make_shared<FakeWindow>("main");
    store.on_window_created(app, host::Window(fake));
    // Without a folder the window is handled as on a first run, and its record is still kept in
    // memory.
    EXPECT_THAT(fake->log, ElementsAre("show", "set_focus"));
    store.on_exit(app);  // nowhere to write; nothing to see, nothing breaks
    EXPECT_EQ(store.snapshot().size(), 1u);
}

}  // namespace
}  // namespace plenora::desktop
