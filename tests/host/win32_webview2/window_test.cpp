// The Win32 application and its windows on a real (Wine) display, at the
// DPI the session gives (PLENORA_TEST_DPI): sizes, states, events, the end
// of the loop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/window.hpp"

namespace {

using namespace plenora::host;
using plenora::host::win32::Win32App;

// 96 is the Windows base DPI, so a run without the variable expects a scale factor of 1.
unsigned session_dpi() {
    const char* text = std::getenv("PLENORA_TEST_DPI");
    return text ? static_cast<unsigned>(std::atoi(text)) : 96;
}

// Multiplies before dividing so the fraction is not lost early: at 120 DPI, 1240 * 120 / 96 gives
// 1550, while 120 / 96 taken first would round down to 1 and leave 1240. A remainder is cut off,
// not rounded.
std::uint32_t scaled(std::uint32_t logical) { return logical * session_dpi() / 96; }

// Holds its own copy of the label, so an entry stays readable after its window is destroyed. The
// tests read position only from Moved entries and size only from Resized ones.
struct Recorded {
    std::string label;
    WindowEventKind kind;
    PhysicalPosition position;
    PhysicalSize size;
};

// Shared by the fixture and the Recorder, because the builder takes ownership of the module and
// the test keeps no pointer to it.
struct Journal {
    std::vector<std::string> created;
    std::vector<Recorded> events;
    int exits = 0;
};

class Recorder final : public Module {
public:
    explicit Recorder(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::string_view name() const override { return "recorder"; }
    Result<void> setup(const App&) override { return {}; }
    void on_window_created(const App&, const Window& window) override {
        journal_->created.push_back(window.label());
    }
    void on_window_event(const App&, const Window& window, const WindowEvent& event) override {
        journal_->events.push_back({window.label(), event.kind, event.position, event.size});
    }
    // Counts instead of setting a flag, so that a second exit notification would show up in the
    // tests.
    void on_exit(const App&) override { ++journal_->exits; }

private:
    std::shared_ptr<Journal> journal_;
};

// Makes the release of the app's resources observable: the destructor sets the caller's flag. The
// flag is held by reference and must outlive this object.
class Tracked final : public Resource {
public:
    explicit Tracked(bool& released) : released_(released) {}
    ~Tracked() override { released_ = true; }

private:
    bool& released_;
};

// Lets every message already sent or posted be handled.
void settle() {
    MSG message;
    // Three rounds with a pause between them, because a handled message can cause others that
    // arrive only after the queue has run dry.
    for (int round = 0; round < 3; ++round) {
        // The null window handle takes messages for any window of the calling thread, so this has
        // to run on the thread that created the windows. A WM_QUIT is removed like the rest and
        // does not end the loop.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

// GoogleTest creates a new fixture object for each test, so the journal starts empty every time.
// core is null until build() has run.
class Win32Windows : public ::testing::Test {
protected:
    // The hook does not run here but inside run(), as the setup error test shows. The factory set
    // below is therefore in place before a hook builds its windows. Tests without a hook build
    // windows directly and pump messages with settle().
    App build(SetupHook setup = {}) {
        AppBuilder builder;
        builder.module(std::make_unique<Recorder>(journal));
        if (setup) builder.setup(std::move(setup));
        Config config;
        config.identifier = "com.plenora.desktop.test";
        auto app = std::move(builder).build(std::move(config));
        // EXPECT, not ASSERT: the ASSERT macros return without a value, which does not compile in
        // a function that returns an App.
        EXPECT_TRUE(app) << app.error().message;
        core = std::dynamic_pointer_cast<Win32App>(app->core());
        // Native windows only: no engine here.
        core->set_web_view_factory(
            [](Win32App&, win32::Win32WindowCore&) -> Result<std::unique_ptr<win32::WindowView>> {
                // A null view inside a successful Result, not an error: build_window goes on and
                // yields a window without a view.
                return std::unique_ptr<win32::WindowView>();
            });
        return *app;
    }

    // Sizes are logical, so tests compare them through scaled(): at 144 DPI the client area
    // becomes 1860 by 1260. The options come back by value, and a test can change the label of its
    // own copy.
    static WindowOptions main_options() {
        WindowOptions options;
        options.label = "main";
        options.title = "Plenora";
        options.inner_size = LogicalSize{1240, 840};
        options.min_inner_size = LogicalSize{380, 560};
        return options;
    }

    // Returns copies in order of arrival, so the result stays valid when a test clears the journal
    // afterwards.
    std::vector<Recorded> events_of(WindowEventKind kind) const {
        std::vector<Recorded> out;
        for (const auto& e : journal->events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
    std::shared_ptr<Win32App> core;
};

TEST_F(Win32Windows, FirstClientAreaAndMinimumFollowTheWindowsDpi) {
    App app = build();
    auto window = app.build_window(main_options());
    ASSERT_TRUE(window) << window.error().message;
    settle();
    // Dividing by 96.0 keeps the fraction: 144 DPI gives 1.5, where integer division would give 1.
    EXPECT_EQ(window->scale_factor().value(), session_dpi() / 96.0);
    EXPECT_EQ(window->inner_size().value(), (PhysicalSize{scaled(1240), scaled(840)}));
    EXPECT_TRUE(window->is_visible().value());
    EXPECT_TRUE(window->is_decorated().value());
    EXPECT_EQ(journal->created, std::vector<std::string>{"main"});

    // Asks for less than the minimum. The call still succeeds, but the window stops at the scaled
    // minimum, which is 570 by 840 at 144 DPI.
    ASSERT_TRUE(window->set_inner_size({1, 1}));
    settle();
    EXPECT_EQ(window->inner_size().value(), (PhysicalSize{scaled(380), scaled(560)}));
}

TEST_F(Win32Windows, SizesPositionsAndTitlesRoundTrip) {
    App app = build();
    auto window = app.build_window(main_options());
    ASSERT_TRUE(window);
    // These are physical pixels and must not fall below the scaled minimum, or the size read back
    // would differ. At 144 DPI the minimum is 570 by 840, which the smallest case still clears.
    // The negative x puts part of a window off the screen.
    const struct {
        PhysicalSize size;
        PhysicalPosition position;
    } cases[] = {{{900, 1000}, {0, 0}}, {{1001, 999}, {123, 77}}, {{2000, 1300}, {-40, 15}}};
    for (const auto& c : cases) {
        ASSERT_TRUE(window->set_inner_size(c.size));
        ASSERT_TRUE(window->set_position(c.position));
        settle();
        EXPECT_EQ(window->inner_size().value(), c.size);
        EXPECT_EQ(window->outer_position().value(), c.position);
    }
    // The emoji lies outside the Basic Multilingual Plane and takes a surrogate pair in UTF-16, so
    // the round trip covers more than one code unit per character.
    for (const std::string title : {"Plenora", "Grüße — 日本 🎉", ""}) {
        ASSERT_TRUE(window->set_title(title));
        EXPECT_EQ(window->title().value(), title);
    }
}

TEST_F(Win32Windows, MaximizeMinimizeFullScreenAndDecorations) {
    App app = build();
    auto window = app.build_window(main_options());
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->set_position({50, 60}));
    settle();
    // Takes the whole frame in screen coordinates while the window is in its normal state, so the
    // later comparison catches a changed position or border as well as a changed size.
    RECT before;
    GetWindowRect(static_cast<win32::Win32WindowCore*>(window->core().get())->hwnd(), &before);

    ASSERT_TRUE(window->maximize());
    settle();
    EXPECT_TRUE(window->is_maximized().value());
    ASSERT_TRUE(window->minimize());
    settle();
    EXPECT_TRUE(window->is_minimized().value());
    ASSERT_TRUE(window->unminimize());
    settle();
    EXPECT_FALSE(window->is_minimized().value());
    EXPECT_TRUE(window->is_maximized().value()) << "un-minimizing keeps it maximized";
    ASSERT_TRUE(window->unminimize());  // not minimized: must not un-maximize
    settle();
    EXPECT_TRUE(window->is_maximized().value());
    // Leaves the maximized state, so that full screen is entered from the frame stored in before.
    // Otherwise the comparison at the end would be made against a maximized window.
    ShowWindow(static_cast<win32::Win32WindowCore*>(window->core().get())->hwnd(), SW_RESTORE);
    settle();

    const auto monitors = app.monitors().value();
    ASSERT_EQ(monitors.size(), 1u);
    ASSERT_TRUE(window->set_fullscreen(true));
    settle();
    EXPECT_TRUE(window->is_fullscreen().value());
    EXPECT_EQ(window->outer_position().value(), monitors[0].position);
    // The client area itself has the monitor's size, which leaves no room for a caption or
    // borders.
    EXPECT_EQ(window->inner_size().value(), monitors[0].size);
    ASSERT_TRUE(window->set_fullscreen(false));
    settle();
    EXPECT_FALSE(window->is_fullscreen().value());
    RECT after;
    GetWindowRect(static_cast<win32::Win32WindowCore*>(window->core().get())->hwnd(), &after);
    EXPECT_TRUE(EqualRect(&before, &after)) << "full screen and back restores the exact frame";
    EXPECT_TRUE(window->is_decorated().value());

    ASSERT_TRUE(window->set_decorations(false));
    settle();
    EXPECT_FALSE(window->is_decorated().value());
    ASSERT_TRUE(window->set_decorations(true));
    settle();
    EXPECT_TRUE(window->is_decorated().value());
    EXPECT_TRUE(window->is_visible().value());
}

TEST_F(Win32Windows, MonitorsAreTheWholeScreen) {
    App app = build();
    const std::string screen = std::getenv("PLENORA_TEST_SCREEN") ? std::getenv("PLENORA_TEST_SCREEN") : "";
    // Splits text of the form width, x, height: for "1920x1080" the x is at index 4, giving "1920"
    // before it and "1080" from index 5. Text without an x stops the test before it is split.
    const auto x = screen.find('x');
    ASSERT_NE(x, std::string::npos);
    const auto monitors = app.monitors().value();
    ASSERT_EQ(monitors.size(), 1u);
    EXPECT_EQ(monitors[0], (Monitor{{0, 0},
                                    {static_cast<std::uint32_t>(std::stoul(screen.substr(0, x))),
                                     static_cast<std::uint32_t>(std::stoul(screen.substr(x + 1)))}}));
}

TEST_F(Win32Windows, OneEventPerRealChangeAndCloseRequestedBeforeDestroyed) {
    App app = build();
    auto window = app.build_window(main_options());
    ASSERT_TRUE(window);
    settle();
    // Drops what building the window recorded, so the counts below cover only the calls that
    // follow.
    journal->events.clear();

    ASSERT_TRUE(window->set_position({200, 100}));
    // Repeats the same position, as the size is repeated below. A call that changes nothing must
    // not add an event, hence exactly one of each kind.
    ASSERT_TRUE(window->set_position({200, 100}));
    ASSERT_TRUE(window->set_inner_size({1500, 1100}));
    ASSERT_TRUE(window->set_inner_size({1500, 1100}));
    settle();
    const auto moved = events_of(WindowEventKind::Moved);
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].position, (PhysicalPosition{200, 100}));
    const auto resized = events_of(WindowEventKind::Resized);
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(resized[0].size, (PhysicalSize{1500, 1100}));

    journal->events.clear();
    ASSERT_TRUE(window->close());
    settle();
    // Two entries in total means that closing reports nothing else, such as a move or a resize.
    ASSERT_EQ(journal->events.size(), 2u);
    EXPECT_EQ(journal->events[0].kind, WindowEventKind::CloseRequested);
    EXPECT_EQ(journal->events[1].kind, WindowEventKind::Destroyed);
    EXPECT_FALSE(app.window("main"));
    // The handle outlives its native window, and calls on it then return an error instead of a
    // value.
    EXPECT_FALSE(window->inner_size());
    EXPECT_FALSE(window->close());
}

TEST_F(Win32Windows, TheLastWindowClosedEndsRunWithZeroAfterExitAndRelease) {
    bool released = false;
    App app = build([&](const App& a) -> Result<void> {
        a.resources().add(std::make_unique<Tracked>(released));
        for (const char* label : {"main", "window-1"}) {
            auto options = main_options();
            options.label = label;
            auto window = a.build_window(options);
            if (!window) return plenora::unexpected(window.error());
        }
        (void)a.window("main")->close();
        // Still running with a pop-up open; the pop-up's close ends it.
        auto* c = dynamic_cast<Win32App*>(a.core().get());
        // Posted, so it runs from the message loop after the hook has returned, while window-1 is
        // still open. The lambda copies the App because the hook's parameter is only a reference.
        c->post([a] { (void)a.window("window-1")->close(); });
        return {};
    });
    auto status = run(app);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(journal->exits, 1);
    // app is still in scope here, so the resource was released by the end of run(), not by the
    // App's destructor.
    EXPECT_TRUE(released);
    EXPECT_TRUE(app.windows().empty());
}

// Windows ends the process after WM_ENDSESSION without closing a window.
TEST_F(Win32Windows, SessionEndDoesTheNormalEndOnceBeforeTheProcessGoes) {
    bool released = false;
    // Starts at -1 so that a hook that never got as far as sampling differs from one that counted
    // no exits.
    int exits_at_end = -1;
    bool released_at_end = false;
    App app = build([&](const App& a) -> Result<void> {
        a.resources().add(std::make_unique<Tracked>(released));
        for (const char* label : {"main", "window-1"}) {
            auto options = main_options();
            options.label = label;
            auto window = a.build_window(options);
            if (!window) return plenora::unexpected(window.error());
        }
        // Looks the window up by label on each call, so the label must belong to a window that is
        // still open.
        auto hwnd = [&a](const char* label) {
            return static_cast<win32::Win32WindowCore*>(a.window(label)->core().get())->hwnd();
        };
        // SendMessageW calls the window procedure directly on this thread and returns its answer,
        // so no message loop is needed. TRUE agrees to the end of the session.
        EXPECT_EQ(SendMessageW(hwnd("main"), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        SendMessageW(hwnd("main"), WM_ENDSESSION, FALSE, 0);  // cancelled: nothing happens
        EXPECT_EQ(journal->exits, 0);
        EXPECT_FALSE(released);
        // Every top-level window hears it; the first one does the work.
        SendMessageW(hwnd("main"), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        SendMessageW(hwnd("window-1"), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF);
        // Sampled inside the hook, before any window is closed and before run() returns, to show
        // that the work was done while WM_ENDSESSION was being handled.
        exits_at_end = journal->exits;
        released_at_end = released;
        // Where Windows does not end the process after all, a later normal
        // end does not do it again.
        for (const char* label : {"main", "window-1"}) (void)a.window(label)->close();
        return {};
    });
    auto status = run(app);
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(exits_at_end, 1);
    EXPECT_TRUE(released_at_end);
    // Still 1, as in the sample: closing both windows and leaving run() added no second exit.
    EXPECT_EQ(journal->exits, 1);
}

// build() succeeds even with a failing hook. The error comes out of run(), and on_exit is not
// called.
TEST_F(Win32Windows, ASetupErrorEndsRunWithItAndNoExitEvent) {
    App app = build([](const App&) -> Result<void> { return fail("no engine"); });
    auto status = run(app);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message, "no engine");
    EXPECT_EQ(journal->exits, 0);
}

TEST_F(Win32Windows, AWindowBeingBuiltIsNotFindableAndAFailedOneLeavesNothing) {
    App app = build();
    std::vector<bool> findable;
    bool posted_ran = false;
    // Replaces the fixture's factory. build_window calls it when the native window exists but is
    // not finished, which lets the lambda look at that state from inside.
    core->set_web_view_factory([&](Win32App& a, win32::Win32WindowCore& w)
                                   -> Result<std::unique_ptr<win32::WindowView>> {
        // As while waiting for the engine: other messages are handled meanwhile.
        a.post([&] {
            posted_ran = true;
            findable.push_back(a.window(w.label()).has_value());
        });
        // Handles messages until the posted function has run, so its lookup happens in the middle
        // of build_window.
        a.pump_until([&] { return posted_ran; });
        EXPECT_FALSE(IsWindowVisible(w.hwnd()));
        if (w.label() == "broken") return fail("no runtime");
        return std::unique_ptr<win32::WindowView>();
    });
    ASSERT_TRUE(app.build_window(main_options()));
    EXPECT_EQ(findable, std::vector<bool>{false});
    EXPECT_TRUE(app.window("main"));

    journal->created.clear();
    journal->events.clear();
    // Must be false again before the second build: if it stayed true, the wait could end before
    // the posted function ran, and that function refers to the factory's own parameters.
    posted_ran = false;
    auto options = main_options();
    options.label = "broken";
    // A title of its own, because "main" is still open and the search by class and title below
    // must not find that window.
    options.title = "broken window";
    auto broken = app.build_window(options);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message, "no runtime");
    settle();
    EXPECT_FALSE(app.window("broken"));
    // A failed build stays silent: modules hear neither of the window's creation nor of its
    // destruction.
    EXPECT_TRUE(journal->created.empty());
    EXPECT_TRUE(journal->events.empty());
    EXPECT_EQ(FindWindowW(win32::kWindowClass, L"broken window"), nullptr);
}

// What a second launch does to "main": un-minimize, show, focus.
TEST_F(Win32Windows, AMinimizedWindowComesBackToTheForeground) {
    App app = build();
    auto window = app.build_window(main_options());
    ASSERT_TRUE(window);
    // A second window, built later, so that "main" has to win the foreground back from something.
    auto other = main_options();
    other.label = "window-1";
    ASSERT_TRUE(app.build_window(other));
    settle();
    ASSERT_TRUE(window->minimize());
    settle();
    ASSERT_TRUE(window->unminimize());
    ASSERT_TRUE(window->show());
    ASSERT_TRUE(window->set_focus());
    settle();
    const HWND hwnd = static_cast<win32::Win32WindowCore*>(window->core().get())->hwnd();
    EXPECT_FALSE(window->is_minimized().value());
    EXPECT_TRUE(window->is_visible().value());
    EXPECT_EQ(GetForegroundWindow(), hwnd);
}

TEST_F(Win32Windows, DuplicateLabelsAreRefused) {
    App app = build();
    ASSERT_TRUE(app.build_window(main_options()));
    auto again = app.build_window(main_options());
    ASSERT_FALSE(again);
    // The refused build leaves the first window in place and adds none.
    EXPECT_EQ(app.windows().size(), 1u);
}

}  // namespace
