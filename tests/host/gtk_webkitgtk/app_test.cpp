// The backend end to end under a private Xvfb: windows on the local origin,
// the callbacks a page's events reach, and the end of the loop.
#include "host/app.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/downloads.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/platform.hpp"
#include "x_server.hpp"

// Stands at global scope because the same line inside the unnamed namespace below would declare a
// different function, one local to this source.
std::span<const plenora::host::Asset> test_pages();

namespace plenora::host {
namespace {

using testing::TemporaryHome;
using testing::XServer;

// One list that modules, setup hooks, page callbacks and resources write to in the order they run.
// Comparing it whole catches a missing, repeated or misplaced event at once. The writers hold a
// reference, so it has to outlive the application.
struct Log {
    std::vector<std::string> lines;
    void add(std::string line) { lines.push_back(std::move(line)); }
    bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    // The lines without the geometry events, whose number depends on the X server.
    std::vector<std::string> without_geometry() const {
        // Goes by how a line begins: "Resized main" is dropped and "created main" kept. It
        // therefore depends on on_window_event putting the kind first.
        std::vector<std::string> kept;
        for (const auto& line : lines)
            if (!line.starts_with("Moved") && !line.starts_with("Resized")) kept.push_back(line);
        return kept;
    }
};

const char* kind_name(WindowEventKind kind) {
    switch (kind) {
        case WindowEventKind::Moved:
            return "Moved";
        case WindowEventKind::Resized:
            return "Resized";
        case WindowEventKind::CloseRequested:
            return "CloseRequested";
        case WindowEventKind::Destroyed:
            return "Destroyed";
    }
    // Reached only by a value outside the cases above. With no default label, compilers can warn
    // when a kind is added and not handled.
    return "?";
}

// Logs the calls a module receives. One without a name also logs window events and passes them to
// on_event; a named one stays out of those, so several modules in one application do not repeat
// each event. A given failure is returned from setup after the setup line is logged.
class RecordingModule final : public Module {
public:
    explicit RecordingModule(Log& log, std::string name = {}, std::optional<Error> failure = {})
        : log_(log),
          name_(std::move(name)),
          suffix_(name_.empty() ? "" : " " + name_),
          failure_(std::move(failure)) {}
    std::string_view name() const override { return name_; }
    Result<void> setup(const App&) override {
        log_.add("setup" + suffix_);
        if (failure_) return unexpected(*failure_);
        return {};
    }
    void on_window_created(const App&, const Window& window) override {
        // A query that fails counts as shown, so it adds " shown" and breaks the expected "created
        // main". Only the unnamed module adds that word; the line does not carry a module's name.
        const bool shown = window.is_visible().value_or(true);
        log_.add("created " + window.label() + (suffix_.empty() && shown ? " shown" : ""));
    }
    void on_window_event(const App& app, const Window& window, const WindowEvent& event) override {
        if (!suffix_.empty()) return;
        // Logged before the callback runs, so whatever on_event adds or sets off comes after the
        // event's own line.
        log_.add(std::string(kind_name(event.kind)) + " " + window.label());
        if (on_event) on_event(app, window, event);
    }
    void on_exit(const App&) override { log_.add("exit" + suffix_); }

    std::function<void(const App&, const Window&, const WindowEvent&)> on_event;

private:
    Log& log_;
    // Has to stay ahead of suffix_, whose initializer reads it: members are initialized in the
    // order they are declared. A name "first" gives the suffix " first", an empty name an empty
    // suffix.
    std::string name_;
    std::string suffix_;
    std::optional<Error> failure_;
};

// The destructor is the observation: "released" enters the log at the moment the resource is
// destroyed, which places it among the other events.
struct LoggedResource final : Resource {
    explicit LoggedResource(Log& into) : log(into) {}
    ~LoggedResource() override { log.add("released"); }
    Log& log;
};

Config test_config() {
    Config config;
    config.product_name = "Plenora host test";
    config.identifier = "com.plenora.host-test";
    config.assets = AssetTable(test_pages());
    return config;
}

WindowOptions page_window(std::string label, std::string page) {
    WindowOptions options;
    options.label = std::move(label);
    options.first_page_kind = FirstPage::AppContent;
    options.first_page = std::move(page);
    options.title = "Test";
    options.inner_size = LogicalSize{400, 300};
    return options;
}

// Reads a script or page from the source folder. A file that cannot be opened gives an empty text
// and no error.
std::string read_page(const char* name) {
    std::ifstream file(std::filesystem::path(PLENORA_TEST_PAGES) / name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Returns once the command has started, not when it is done. The caller is inside the main loop,
// which has to keep running to receive the input the command produces. A command that cannot start
// is recorded as a failure without leaving the caller.
void spawn_or_fail(const char* command) {
    GError* error = nullptr;
    if (!g_spawn_command_line_async(command, &error)) {
        ADD_FAILURE() << command << ": " << error->message;
        g_error_free(error);
    }
}

// Closes the windows through the same call a page's handler uses, which is how the scenarios end
// their run. The results are dropped because a window that is already gone answers with an error,
// and that is no concern here.
void close_all(const App& app) {
    for (const auto& window : app.windows()) (void)window.close();
}

class HostWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // These have to be set before GTK and GSettings are first used in the test. The first
        // keeps GTK off the accessibility bus; the second keeps settings in memory, so what a test
        // sets does not reach the user's own.
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
        x_server_ = XServer::start();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on without
        // its display.
        ASSERT_TRUE(x_server_) << "Xvfb did not start";
    }

    // Builds the application and runs it, with a watchdog that fails the
    // test and closes every window if the scenario never finishes.
    Result<int> build_and_run(AppBuilder builder) {
        auto app = std::move(builder).build(test_config());
        if (!app) return unexpected(app.error());
        // The timer gets a copy of the handle on the heap, owned by the source: the destroy
        // callback given below deletes it when the source is removed.
        auto* watched = new App(*app);
        g_timeout_add_seconds_full(
            G_PRIORITY_DEFAULT, 60,
            [](gpointer data) -> gboolean {
                ADD_FAILURE() << "the scenario did not finish";
                close_all(*static_cast<App*>(data));
                // Staying installed keeps the copy alive until it is removed after run(), where
                // its address is the key that finds the source. It also repeats the close after
                // another 60 seconds if the loop is still running.
                return G_SOURCE_CONTINUE;
            },
            watched, [](gpointer data) { delete static_cast<App*>(data); });
        auto status = run(*app);
        // Also runs the destroy callback, so the watchdog's copy of the application is gone before
        // the test looks at the result.
        g_source_remove_by_user_data(watched);
        app_ = std::move(*app);  // what the application releases at its end is checked after run()
        return status;
    }

    // Runs an application whose setup hook builds this one window.
    Result<int> run_window(WindowOptions options) {
        AppBuilder builder;
        // The options are moved out when the hook runs, hence the mutable lambda; a second call
        // would find them emptied.
        builder.setup([options = std::move(options)](const App& app) mutable -> Result<void> {
            auto built = app.build_window(std::move(options));
            if (!built) return unexpected(built.error());
            return {};
        });
        return build_and_run(std::move(builder));
    }

    // Members are destroyed in reverse order: the application, the log, the X server, then the
    // home folder. The display and the log are therefore still there while the application goes.
    TemporaryHome home_;
    std::unique_ptr<XServer> x_server_;
    Log log_;
    std::optional<App> app_;  // after log_: the application's resources log as it goes
};

TEST_F(HostWindows, ServesTheLocalOriginAndEndsWhenTheLastWindowIsGone) {
    std::optional<Window> main;
    AppBuilder builder;
    builder.module(std::make_unique<RecordingModule>(log_, "first"));
    builder.module(std::make_unique<RecordingModule>(log_));
    builder.module(std::make_unique<RecordingModule>(log_, "last"));
    builder.setup([&](const App& app) -> Result<void> {
        log_.add("hook");
        // Expected as the last line of the log: tracked resources are released after the modules
        // have heard of the exit.
        app.resources().add(std::make_unique<LoggedResource>(log_));
        WindowOptions options = page_window("main", "index.html");
        options.document_start_scripts.push_back(read_page("start.js"));
        options.on_navigation = [&](const NavigationRequest& request) {
            log_.add("navigate " + std::string(request.url.href()));
            return NavigationDecision::Proceed;
        };
        options.on_document_title = [&](const Window& window, std::string_view title) {
            // The test pages report back through their title. A title with another beginning
            // belongs to an earlier stage of the page, so it is passed over and the window stays
            // open.
            if (!title.starts_with("ready")) return;
            log_.add("title " + std::string(title));
            EXPECT_EQ(window.title().value_or("?"), "Test")
                << "the host never follows the page's title itself";
            (void)window.close();
        };
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        // Kept beyond the run, so that the checks at the end can call a handle whose window no
        // longer exists.
        main = *built;
        EXPECT_TRUE(app.window("main").has_value());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(*status, 0);

    // Modules in registration order; each hears of the window before it is shown.
    const std::vector<std::string> expected = {
        "setup first",
        "setup",
        "setup last",
        "hook",
        "created main",
        "created main",
        "created main",
        "navigate plenora://localhost/index.html",
        "title ready plenora://localhost/index.html marker 1 frame 1",
        "CloseRequested main",
        "Destroyed main",
        "exit first",
        "exit",
        "exit last",
        "released",
    };
    EXPECT_EQ(log_.without_geometry(), expected);
    ASSERT_TRUE(main.has_value());
    EXPECT_FALSE(main->is_visible().has_value())
        << "a window that is gone answers every call with an error";
    EXPECT_FALSE(main->close().has_value());
}

TEST_F(HostWindows, ASetupHookErrorEndsTheRunWithoutAnExitEvent) {
    AppBuilder builder;
    builder.module(std::make_unique<RecordingModule>(log_));
    builder.setup([&](const App& app) -> Result<void> {
        app.resources().add(std::make_unique<LoggedResource>(log_));
        return fail("no main window");
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_FALSE(status.has_value());
    EXPECT_EQ(status.error().message, "no main window");
    EXPECT_FALSE(log_.has("exit"));
    // build_and_run keeps the application in app_ past run(), so this line would mean that the run
    // itself released the resource, not that the last handle went away.
    EXPECT_FALSE(log_.has("released"));
}

TEST_F(HostWindows, AModuleSetupErrorFailsTheBuildAndStopsTheLaterModules) {
    AppBuilder builder;
    builder.module(std::make_unique<RecordingModule>(log_, "first"));
    builder.module(std::make_unique<RecordingModule>(log_, "guard", Error{"handed over"}));
    builder.module(std::make_unique<RecordingModule>(log_, "last"));
    // Built directly, without the fixture's runner, because the error is expected before there is
    // a loop to run.
    auto app = std::move(builder).build(test_config());
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error().message, "handed over");
    // The whole log is compared, so it also shows that "first", whose setup succeeded, gets no
    // exit call after the failed build.
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"setup first", "setup guard"}));
}

TEST_F(HostWindows, TheNavigationHandlerDecidesTopLevelNavigationsOnly) {
    WindowOptions options = page_window("main", "navigate.html");
    options.on_navigation = [&](const NavigationRequest& request) {
        const url::Url& target = request.url;
        // Who asked: the main frame's document, none before the first; no gesture in a script.
        log_.add("navigate " + std::string(target.href()) + " from " +
                 (request.initiator ? std::string(request.initiator->href()) : "-") +
                 (request.gesture == Gesture::User ? " clicked" : ""));
        // Cancels one target on the local origin and one with a foreign scheme. Others proceed,
        // among them the first load of navigate.html, without which there would be no page to act.
        const bool away = target.pathname() == "/other.html" || target.scheme() == "x-other-app";
        return away ? NavigationDecision::Cancel : NavigationDecision::Proceed;
    };
    options.on_document_title = [&](const Window& window, std::string_view title) {
        log_.add("title " + std::string(title));
        // Either title ends the run. If the page does navigate away, the comparison below fails at
        // once instead of after the 60-second watchdog.
        if (title == "stayed" || title == "navigated") (void)window.close();
    };
    auto status = run_window(std::move(options));
    ASSERT_TRUE(status.has_value()) << status.error().message;

    // Frames and same-document navigations are not put to the handler; a
    // cancelled navigation, to a web page or to another application, leaves
    // the page where it was.
    const std::vector<std::string> expected = {
        "navigate plenora://localhost/navigate.html from -",
        "title navigate",
        "navigate x-other-app:top from plenora://localhost/navigate.html",
        "navigate plenora://localhost/other.html from plenora://localhost/navigate.html",
        "title stayed",
    };
    // No RecordingModule is installed here, so the log holds just what the two callbacks wrote and
    // needs no geometry filter.
    EXPECT_EQ(log_.lines, expected);
}

TEST_F(HostWindows, APopupBuiltWithTheOpenerBecomesTheTargetOfTheRequest) {
    auto module = std::make_unique<RecordingModule>(log_);
    module->on_event = [&](const App& app, const Window& window, const WindowEvent& event) {
        // Closing the main window leaves the program running while a pop-up is open.
        if (event.kind == WindowEventKind::Destroyed && window.label() == "main") {
            // Asked while the main window's Destroyed event is being handled. Finding the pop-up
            // shows that it did not go with its opener; closing it then leaves no window, and the
            // run ends.
            auto popup = app.window("window-1");
            log_.add(popup ? "window-1 still open" : "window-1 gone");
            if (popup) (void)popup->close();
        }
    };
    std::optional<PhysicalPosition> popup_position;
    AppBuilder builder;
    builder.module(std::move(module));
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions options = page_window("main", "popup.html");
        // The application handle is captured by copy, because the hook's reference parameter is
        // gone when the loop calls this later. What is captured by reference belongs to the test
        // body, which outlasts the run.
        options.on_popup = [&, app](const PopupRequest& request) {
            log_.add("request " + std::string(request.url.href()));
            if (request.url.pathname() != "/child.html") return PopupResponse::refuse();
            WindowOptions popup;
            popup.label = "window-1";
            popup.first_page = "about:blank";
            popup.title = "Popup";
            popup.inner_size = LogicalSize{300, 200};
            // Ties the new view to the page that asked for it, which is what lets the child page
            // see its opener and report "child with opener".
            popup.opener = request.opener;
            popup.on_document_title = [&, app](const Window& window, std::string_view title) {
                if (!title.starts_with("child ")) return;
                log_.add("popup title " + std::string(title));
                // A failed query becomes a position that the expectation below cannot match, so it
                // shows as a failure rather than as an unset value.
                popup_position = window.outer_position().value_or(PhysicalPosition{-1, -1});
                if (auto main = app.window("main")) (void)main->close();
            };
            auto built = app.build_window(std::move(popup));
            if (!built) return PopupResponse::refuse();
            // The window is built inside the request, so its "created" line lands between the two
            // requests, and the page's call gets this window as its target.
            return PopupResponse::target_window(*built);
        };
        // Titles beginning with "child" carry the page's own account of its two calls: one window
        // opened, the other refused.
        options.on_document_title = [&](const Window&, std::string_view title) {
            if (title.starts_with("child")) log_.add("main title " + std::string(title));
        };
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;

    const auto lines = log_.without_geometry();
    const std::vector<std::string> expected = {
        "setup",
        "created main",
        "request plenora://localhost/child.html",
        "created window-1",
        "request plenora://localhost/refused.html",
        "main title child, other refused",
        "popup title child with opener, nested refused",
        "CloseRequested main",
        "Destroyed main",
        "window-1 still open",
        "CloseRequested window-1",
        "Destroyed window-1",
        "exit",
    };
    EXPECT_EQ(lines, expected);
    // The handler sets no position in the pop-up's options, so these numbers can only come from
    // the page's request.
    EXPECT_EQ(popup_position, (PhysicalPosition{120, 130}))
        << "the page's requested position is applied";
}

// The engine gives a related view its opener's user content manager; the
// document-start scripts are the opener's view's own, in every process.
TEST_F(HostWindows, ARelatedPopupRunsNoneOfTheOpenersDocumentStartScripts) {
    AppBuilder builder;
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions options = page_window("main", "opener.html");
        options.document_start_scripts.push_back(read_page("start.js"));
        options.on_popup = [&, app](const PopupRequest& request) {
            WindowOptions popup;
            popup.label = "window-1";
            // The pop-up gets no start scripts of its own. Any marker in its page would therefore
            // have come across from the opener.
            popup.first_page = "about:blank";
            popup.opener = request.opener;
            popup.on_document_title = [&, app](const Window&, std::string_view title) {
                if (!title.starts_with("opened")) return;
                log_.add(std::string(title));
                close_all(app);
            };
            auto built = app.build_window(std::move(popup));
            if (!built) return PopupResponse::refuse();
            return PopupResponse::target_window(*built);
        };
        options.on_document_title = [&](const Window&, std::string_view title) {
            if (title.starts_with("opener ")) log_.add(std::string(title));
        };
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    // The opener's "marker 1" shows that the script works where it belongs, so "undefined" in the
    // pop-up means that it did not run there, not that it is broken.
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"opener marker 1, opened",
                                                    "opened marker undefined frame undefined"}));
}

// A web process may outlive its window; the next window's page is not in the
// scripts the process was started with.
TEST_F(HostWindows, AWindowBuiltAfterTheFirstIsGoneRunsItsOwnScripts) {
    // Lives in the test body because it is used twice, by the setup hook and later by the event
    // callback. The window callbacks it creates also run after it has returned.
    std::function<Result<Window>(const App&, std::string)> open;
    open = [&](const App& app, std::string label) {
        WindowOptions options = page_window(std::move(label), "index.html");
        options.document_start_scripts.push_back(read_page("start.js"));
        options.on_document_title = [&](const Window& window, std::string_view title) {
            if (!title.starts_with("ready")) return;
            log_.add(window.label() + " " + std::string(title));
            (void)window.close();
        };
        return app.build_window(std::move(options));
    };
    auto module = std::make_unique<RecordingModule>(log_);
    module->on_event = [&](const App& app, const Window& window, const WindowEvent& event) {
        // The second window is built while the last window's Destroyed event is still being
        // handled, just before a run without windows would end. The label check stops the second
        // window from opening a third.
        if (event.kind == WindowEventKind::Destroyed && window.label() == "first") {
            EXPECT_TRUE(open(app, "second").has_value());
        }
    };
    AppBuilder builder;
    builder.module(std::move(module));
    builder.setup([&](const App& app) -> Result<void> {
        auto built = open(app, "first");
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    const auto lines = log_.without_geometry();
    // Both windows have to report the same marker and frame values: the scripts have to run afresh
    // in the second, whichever process serves its page.
    const std::string ready = " ready plenora://localhost/index.html marker 1 frame 1";
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "first" + ready) != lines.end());
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "second" + ready) != lines.end())
        << ::testing::PrintToString(lines);
}

TEST_F(HostWindows, GeometryIsInPhysicalPixelsAndKeepsTheMinimum) {
    std::vector<PhysicalSize> sizes;
    auto module = std::make_unique<RecordingModule>(log_);
    module->on_event = [&](const App&, const Window& window, const WindowEvent& event) {
        if (event.kind != WindowEventKind::Resized) return;
        sizes.push_back(event.size);
        // The first Resized event means that the window has its initial geometry, so the starting
        // state is checked there and a smaller size requested. The next one carries the outcome
        // and ends the run.
        if (sizes.size() == 1) {
            EXPECT_EQ(window.inner_size().value_or(PhysicalSize{}), (PhysicalSize{400, 300}));
            // The position was given in logical units; at a scale of 1 it reads back unchanged. No
            // window manager runs in this test, so no frame shifts it.
            EXPECT_EQ(window.outer_position().value_or(PhysicalPosition{}),
                      (PhysicalPosition{50, 60}));
            EXPECT_EQ(window.scale_factor().value_or(0), 1.0);
            EXPECT_EQ(window.is_visible().value_or(false), true);
            EXPECT_EQ(window.is_decorated().value_or(false), true);
            EXPECT_EQ(window.is_minimized().value_or(true), false);
            // Below the minimum in both directions: 100 by 100 against 300 by 200. The call itself
            // has to succeed, and the limit shows only in the size that results.
            EXPECT_TRUE(window.set_inner_size(PhysicalSize{100, 100}).has_value());
        } else {
            (void)window.close();
        }
    };
    std::vector<Monitor> monitors;
    AppBuilder builder;
    builder.module(std::move(module));
    builder.setup([&](const App& app) -> Result<void> {
        // An error becomes an empty list, which the comparison after the run does not accept.
        monitors = app.monitors().value_or(std::vector<Monitor>{});
        WindowOptions options = page_window("main", "index.html");
        options.min_inner_size = LogicalSize{300, 200};
        options.position = LogicalPosition{50, 60};
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        EXPECT_FALSE(app.build_window(page_window("main", "index.html")).has_value())
            << "labels are unique";
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;

    EXPECT_EQ(monitors, (std::vector<Monitor>{{{0, 0}, {1280, 1024}}}));
    // Fatal, because the next check reads the second entry. It also shows that the request led to
    // exactly one more resize before the window closed.
    ASSERT_EQ(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], (PhysicalSize{300, 200}))
        << "a resize below the minimum stops at the minimum";
}

// A saved size is unsigned; the largest ones once wrapped to a negative int
// and left a window of one pixel.
TEST_F(HostWindows, ASizeBeyondWhatGtkTakesIsClampedNotWrapped) {
    std::vector<PhysicalSize> sizes;
    auto module = std::make_unique<RecordingModule>(log_);
    module->on_event = [&](const App&, const Window& window, const WindowEvent& event) {
        if (event.kind != WindowEventKind::Resized) return;
        sizes.push_back(window.inner_size().value_or(PhysicalSize{}));
        if (sizes.size() == 1)
            (void)window.set_inner_size(PhysicalSize{0xFFFFFFFFu, 0x80000000u});
        else
            (void)window.close();
    };
    AppBuilder builder;
    builder.module(std::move(module));
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions options = page_window("main", "index.html");
        options.position = LogicalPosition{50, 60};
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    ASSERT_EQ(sizes.size(), 2u) << ::testing::PrintToString(log_.lines);
    // The exact limit is left open. Exceeding the 1280 by 1024 screen is enough to tell a clamped
    // size from a wrapped one.
    EXPECT_GT(sizes[1].width, 1280u) << "wider than the screen, not one pixel";
    EXPECT_GT(sizes[1].height, 1024u);
}

TEST_F(HostWindows, AnOpenWithoutAnAddressAsksForAboutBlankAndGetsItsWindow) {
    AppBuilder builder;
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions options = page_window("main", "blank_popups.html");
        options.on_popup = [&, app](const PopupRequest& request) {
            log_.add("request " + std::string(request.url.href()));
            WindowOptions popup;
            // Labels have to be unique, so the number comes from the windows already open: with
            // only the main window there it is "window-1", and with that pop-up still open
            // "window-2".
            popup.label = "window-" + std::to_string(app.windows().size());
            popup.first_page = "about:blank";
            popup.opener = request.opener;
            auto built = app.build_window(std::move(popup));
            if (!built) return PopupResponse::refuse();
            return PopupResponse::target_window(*built);
        };
        options.on_document_title = [&, app](const Window&, std::string_view title) {
            if (!title.starts_with("opened")) return;
            log_.add(std::string(title));
            close_all(app);
        };
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    // One request for each of the page's two calls, both reporting about:blank, followed by the
    // page's own account of the windows it got.
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"request about:blank", "request about:blank",
                                                     "opened bare empty"}));
}

// What the handler does at the start of a download. Replace and IntoMissingFolder both change the
// destination and still allow the download, so in the second case it is the host that has to stop
// it. Keep leaves the proposal as it is.
enum class HandlerMove { Replace, IntoMissingFolder, Keep, Cancel };

// One download scenario. Paths are relative because each test gets a home folder of its own; the
// test joins them to it before comparing.
struct DownloadCase {
    const char* name;
    bool downloads_folder;  // a user-dirs.dirs that names $HOME/Downloads
    bool chosen_exists;     // the handler's destination holds "old" already
    HandlerMove move;
    const char* started;   // the proposed destination, under $HOME
    const char* finished;  // what the end event reports, under $HOME, or "none"
    bool success;
    const char* file;  // where the text ends up, under $HOME, or null
    // Read only when file is set, so the cases that leave nothing behind can keep it null.
    const char* content;
};

// GoogleTest finds this by its name and argument type, and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }

class HostDownloads : public HostWindows, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(HostDownloads, TheHandlerPlacesTheFileAndHearsTheEnd) {
    const DownloadCase& c = GetParam();
    const auto home = home_.path();
    // Set up before the application is built. Without the configuration file the proposal falls
    // back to the home folder itself, which the case without a Downloads folder expects.
    if (c.downloads_folder) {
        std::filesystem::create_directories(home / ".config");
        std::filesystem::create_directories(home / "Downloads");
        std::ofstream(home / ".config" / "user-dirs.dirs")
            << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    }
    if (c.chosen_exists) std::ofstream(home / "chosen.txt") << "old";
    AppBuilder builder;
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions options = page_window("main", "download.html");
        options.on_download = [&, app](DownloadEvent& event) {
            // The same callback hears the start and the end of a download, told apart by the
            // variant's type. At the start the destination can be changed in place, and that is
            // how the handler moves the file.
            if (auto* started = std::get_if<DownloadStarted>(&event)) {
                log_.add("started " + started->destination.string());
                if (c.move == HandlerMove::Replace) started->destination = home / "chosen.txt";
                if (c.move == HandlerMove::IntoMissingFolder)
                    started->destination = home / "missing" / "chosen.txt";
                return c.move == HandlerMove::Cancel ? DownloadDecision::Cancel
                                                     : DownloadDecision::Allow;
            }
            const auto& finished = std::get<DownloadFinished>(event);
            log_.add("finished " + finished.path.value_or("none").string() +
                     (finished.success ? " ok" : " failed"));
            // The end event is what closes the windows, so a cancelled download has to report one
            // as well, or the run lasts until the watchdog fires.
            close_all(app);
            return DownloadDecision::Allow;
        };
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;

    // "none" stands for an end event without a path, so it must not be joined to the home folder
    // like a real one.
    const std::string finished =
        std::string(c.finished) == "none" ? "none" : (home / c.finished).string();
    const std::vector<std::string> expected = {
        "started " + (home / c.started).string(),
        "finished " + finished + (c.success ? " ok" : " failed"),
    };
    EXPECT_EQ(log_.lines, expected);
    if (c.file) {
        std::ifstream file(home / c.file);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(), c.content);
    }
    if (c.move == HandlerMove::Cancel || c.move == HandlerMove::IntoMissingFolder) {
        // Nothing may appear at the proposed place either, even when the handler pointed
        // elsewhere, and the host may not create the missing folder for the handler's choice.
        EXPECT_FALSE(std::filesystem::exists(home / "Downloads" / "note.txt"));
        EXPECT_FALSE(std::filesystem::exists(home / "missing"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostDownloads,
    ::testing::Values(DownloadCase{"ToTheHandlersChoice", true, false, HandlerMove::Replace,
                                   "Downloads/note.txt", "chosen.txt", true, "chosen.txt", "hello"},
                      DownloadCase{"ToTheProposalInTheDownloadsFolder", true, false,
                                   HandlerMove::Keep, "Downloads/note.txt", "Downloads/note.txt",
                                   true, "Downloads/note.txt", "hello"},
                      DownloadCase{"ToHomeWithoutAConfiguredDownloadsFolder", false, false,
                                   HandlerMove::Keep, "note.txt", "note.txt", true, "note.txt",
                                   "hello"},
                      // Cancelled before the engine has a destination it could remove.
                      DownloadCase{"NeverOverAnExistingFile", true, true, HandlerMove::Replace,
                                   "Downloads/note.txt", "none", false, "chosen.txt", "old"},
                      DownloadCase{"NotAtAllWhenCancelled", true, false, HandlerMove::Cancel,
                                   "Downloads/note.txt", "none", false, nullptr, nullptr},
                      // Cancelled too: a file could appear there that the engine would remove.
                      DownloadCase{"NotAtAllWhereTheFileCannotBeMade", true, false,
                                   HandlerMove::IntoMissingFolder, "Downloads/note.txt", "none",
                                   false, nullptr, nullptr}),
    [](const ::testing::TestParamInfo<DownloadCase>& param) {
        // The name becomes part of the test's name, where GoogleTest takes only letters, digits
        // and underscores; the case names above keep to that.
        return std::string(param.param.name);
    });

// A file that does not exist reads as empty. The polling below relies on this to treat "not there
// yet" and "not fully written yet" alike.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST_F(HostWindows, WindowsWithAndWithoutAHandlerShareTheNumberingAndKeepTheUsersFile) {
    const auto home = home_.path();
    const auto downloads = home / "Downloads";
    std::filesystem::create_directories(home / ".config");
    std::filesystem::create_directories(downloads);
    std::ofstream(home / ".config" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n";
    // The name both downloads will want is taken from the start, so each has to move on to a
    // numbered one.
    std::ofstream(downloads / "note.txt") << "old";

    AppBuilder builder;
    builder.setup([&](const App& app) -> Result<void> {
        WindowOptions main = page_window("main", "download.html");
        main.on_download = [](DownloadEvent& event) {
            if (auto* started = std::get_if<DownloadStarted>(&event)) {
                // Two downloads of the same name can be under way together, and one may choose
                // before the other's file exists. The process-wide reservations are there so that
                // both do not settle on "note (1).txt". If no place is found, the proposal stands.
                if (auto place = place_download(started->id, started->destination, started->url,
                                                native_placement(), process_reservations()))
                    started->destination = *place;
            }
            return DownloadDecision::Allow;
        };
        // The loop variable is a copy, because the elements of a braced list are const and cannot
        // be moved from; the copy is then moved into the build. The second window gets no download
        // handler.
        for (WindowOptions options : {std::move(main), page_window("other", "download.html")})
            if (auto built = app.build_window(std::move(options)); !built)
                return unexpected(built.error());
        using Watch = std::pair<App, std::filesystem::path>;
        // A window without a handler tells the test nothing about its download, so the end is seen
        // from the files themselves, looked at every 100 ms.
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 100,
            [](gpointer data) -> gboolean {
                const auto& [running, folder] = *static_cast<Watch*>(data);
                // Compares the text, not mere existence, so a half-written file does not end the
                // run. Which window gets which number is left open.
                if (file_text(folder / "note (1).txt") != "hello" ||
                    file_text(folder / "note (2).txt") != "hello")
                    return G_SOURCE_CONTINUE;
                close_all(running);
                return G_SOURCE_REMOVE;
            },
            new Watch(app, downloads), [](gpointer data) { delete static_cast<Watch*>(data); });
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;

    EXPECT_EQ(file_text(downloads / "note.txt"), "old");
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        names.insert(entry.path().filename().string());
    // A set, since the directory order is unspecified. The exact match also shows that no partial
    // file was left beside the three.
    EXPECT_EQ(names, (std::set<std::string>{"note.txt", "note (1).txt", "note (2).txt"}));
}

// Each parameter pairs a value of the desktop's color-scheme setting with the scheme the page has
// to report.
class HostColorScheme : public HostWindows,
                        public ::testing::WithParamInterface<std::pair<const char*, const char*>> {
};

TEST_P(HostColorScheme, PagesFollowTheDesktopsColorScheme) {
    GSettingsSchema* schema = g_settings_schema_source_lookup(
        g_settings_schema_source_get_default(), "org.gnome.desktop.interface", TRUE);
    // g_settings_new aborts the whole program when a schema is missing, so it is looked up first
    // and the test skipped without it.
    if (!schema) GTEST_SKIP() << "the desktop interface schema is not installed";
    g_settings_schema_unref(schema);
    GSettings* settings = g_settings_new("org.gnome.desktop.interface");  // the in-memory backend
    // Written before the application is built, so the host meets the value at start-up. It stays
    // in the process's memory backend after this settings object is released.
    g_settings_set_string(settings, "color-scheme", GetParam().first);
    g_object_unref(settings);

    // Setting GTK's dark-theme flag reloads the theme, which start-up should not wait
    // for when the flag already says what the desktop prefers.
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    int flag_sets = 0;
    // GObject by default also notifies when a property is set to the value it already has, so
    // needless sets are counted too. The swapped connection passes the counter as the first
    // argument, which the callback takes as its only one.
    const gulong watch = g_signal_connect_swapped(
        gtk_settings_get_default(), "notify::gtk-application-prefer-dark-theme",
        G_CALLBACK(+[](int* count) { ++*count; }), &flag_sets);

    std::string seen;
    WindowOptions options = page_window("main", "scheme.html");
    options.on_document_title = [&](const Window& window, std::string_view title) {
        if (!title.starts_with("scheme ")) return;
        seen = title;
        (void)window.close();
    };
    auto status = run_window(std::move(options));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(seen, std::string("scheme ") + GetParam().second);
    // The settings object outlives this test while the counter is a local variable, so the handler
    // has to go before the function returns.
    g_signal_handler_disconnect(gtk_settings_get_default(), watch);
    // The flag starts out false, so a light preference needs no set and a dark one exactly one.
    EXPECT_EQ(flag_sets, std::string_view(GetParam().second) == "dark" ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Schemes, HostColorScheme,
                         ::testing::Values(std::pair{"default", "light"},
                                           std::pair{"prefer-light", "light"},
                                           std::pair{"prefer-dark", "dark"}),
                         [](const auto& param) {
                             std::string name = param.param.first;
                             // Hyphens are not allowed in GoogleTest names: "prefer-dark" becomes
                             // "preferdark".
                             std::erase(name, '-');
                             return name;
                         });

TEST_F(HostWindows, NeitherCtrlWheelNorTheZoomKeysZoom) {
    std::string seen;
    WindowOptions options = page_window("main", "zoom.html");
    options.on_document_title = [&](const Window& window, std::string_view title) {
        if (title == "loaded") {
            // Real input through the X server, as a user's wheel and keys arrive.
            spawn_or_fail(
                "xdotool mousemove 100 100 keydown ctrl click 4 click 4 click 5 keyup ctrl "
                "key ctrl+plus ctrl+equal ctrl+minus ctrl+0 x");
        } else if (title.starts_with("done")) {
            seen = title;
            (void)window.close();
        }
    };
    auto status = run_window(std::move(options));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    // A loaded machine may drop the first wheel click; any that arrived must not have zoomed.
    EXPECT_TRUE(seen.starts_with("done unzoomed after ")) << seen;
    // Without a single wheel click the check above would pass with nothing tested, so that outcome
    // is refused.
    EXPECT_NE(seen, "done unzoomed after 0 ctrl-wheels");
}

// Runs each step's action once the previous step's condition holds, checking
// every 50 ms; a condition that does not hold within 15 s fails the test.
class Steps {
public:
    struct Step {
        std::string name;
        std::function<void()> action;
        // Polled until it holds, possibly many times, so it should only look at the state and not
        // change it.
        std::function<bool()> done;
    };
    Steps(App app, std::vector<Step> steps) : app_(std::move(app)), steps_(std::move(steps)) {}
    // Needs at least one step. The timer holds a bare pointer to this object, which therefore has
    // to stay alive and in place until the last tick.
    void start() {
        steps_[0].action();
        g_timeout_add(50, tick, this);
    }

private:
    static gboolean tick(gpointer self) {
        auto& steps = *static_cast<Steps*>(self);
        Step& step = steps.steps_[steps.current_];
        if (!step.done()) {
            // The count is per step: 300 ticks of 50 ms make the 15 seconds, and it starts again
            // from zero when a step completes.
            if (++steps.waited_ < 300) return G_SOURCE_CONTINUE;
            ADD_FAILURE() << "step never completed: " << step.name;
            // Closing the windows ends the run right after the failure, without waiting for the
            // watchdog.
            close_all(steps.app_);
            return G_SOURCE_REMOVE;
        }
        steps.waited_ = 0;
        // Past the last step the windows are closed, so finishing the list is also what ends the
        // run. Otherwise the next action runs now and its condition is first checked on the next
        // tick.
        if (++steps.current_ == steps.steps_.size()) {
            close_all(steps.app_);
            return G_SOURCE_REMOVE;
        }
        steps.steps_[steps.current_].action();
        return G_SOURCE_CONTINUE;
    }

    App app_;
    std::vector<Step> steps_;
    std::size_t current_ = 0;
    int waited_ = 0;
};

TEST_F(HostWindows, WindowOperationsAndQueriesUnderAWindowManager) {
    // On X11, maximizing, minimizing and full screen are requests to a window manager; without one
    // these steps could not complete.
    ASSERT_TRUE(x_server_->start_window_manager()) << "openbox did not start";
    // Held in the test body, so it outlasts the run and the timer that points to it.
    std::unique_ptr<Steps> steps;
    std::optional<Window> main;
    auto module = std::make_unique<RecordingModule>(log_);
    module->on_event = [&](const App& app, const Window& window, const WindowEvent& event) {
        // The first resize tells that the window is in place and starts the steps. The steps
        // resize the window themselves, so later events must not start a second round.
        if (event.kind != WindowEventKind::Resized || steps) return;
        // The steps run long after this callback has returned, so they capture a copy of the
        // handle, and the helper below carries its own.
        const Window w = window;
        auto is = [w](Result<bool> (Window::*query)() const) {
            return (w.*query)().value_or(false);
        };
        steps = std::make_unique<Steps>(
            app, std::vector<Steps::Step>{
                     {"the frame's top-left moves to the given point",
                      [w] {
                          (void)w.set_position(PhysicalPosition{200, 150});
                      },
                      [w] {
                          // A failed query reads as a default position, which is not the target,
                          // so the step goes on waiting.
                          return w.outer_position().value_or(PhysicalPosition{}) ==
                                 PhysicalPosition{200, 150};
                      }},
                     {"the client area takes the given size",
                      [w] {
                          (void)w.set_inner_size(PhysicalSize{500, 400});
                      },
                      [w] {
                          return w.inner_size().value_or(PhysicalSize{}) == PhysicalSize{500, 400};
                      }},
                     {"maximized", [w] { (void)w.maximize(); },
                      [=] { return is(&Window::is_maximized); }},
                     {"full screen", [w] { (void)w.set_fullscreen(true); },
                      [=] { return is(&Window::is_fullscreen); }},
                     {"full screen left", [w] { (void)w.set_fullscreen(false); },
                      [=] { return !is(&Window::is_fullscreen); }},
                     {"minimized", [w] { (void)w.minimize(); },
                      [=] { return is(&Window::is_minimized); }},
                     {"restored", [w] { (void)w.unminimize(); },
                      [=] { return !is(&Window::is_minimized); }},
                     {"undecorated", [w] { (void)w.set_decorations(false); },
                      [=] { return !is(&Window::is_decorated); }},
                 });
        steps->start();
    };
    AppBuilder builder;
    builder.module(std::move(module));
    builder.setup([&](const App& app) -> Result<void> {
        auto built = app.build_window(page_window("main", "index.html"));
        if (!built) return unexpected(built.error());
        main = *built;
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_TRUE(steps) << "the window was never resized into place";
}

// Searches the widget tree depth first and returns the first web view found, or null. The pointer
// is borrowed: the widget stays owned by its container.
WebKitWebView* find_web_view(GtkWidget* widget) {
    if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    WebKitWebView* found = nullptr;
    for (GList* child = children; child && !found; child = child->next)
        found = find_web_view(GTK_WIDGET(child->data));
    // GTK returns a new list of widgets it still owns, so the list is freed and the widgets are
    // left alone.
    g_list_free(children);
    return found;
}

// Looks through GTK's own top-level windows, because the test needs the engine's view behind the
// host's window. It returns the first match, so it identifies a view only while a single window is
// open, and null when there is none.
WebKitWebView* only_web_view() {
    GList* toplevels = gtk_window_list_toplevels();
    WebKitWebView* found = nullptr;
    for (GList* window = toplevels; window && !found; window = window->next)
        found = find_web_view(GTK_WIDGET(window->data));
    g_list_free(toplevels);
    return found;
}

TEST_F(HostWindows, AnAppContentFirstPageDrawsInSoftwareAndTheNextOriginGetsTheEnginesPolicy) {
    // A fresh settings object shows what the engine chooses by itself. The call returns a
    // reference that the caller owns, so the pointer adopts it.
    auto defaults = gtk::gobject_ptr<WebKitSettings>::adopt(webkit_settings_new());
    const auto engine_default = webkit_settings_get_hardware_acceleration_policy(defaults.get());
    // If the default were NEVER too, both readings would be equal and the test would prove
    // nothing.
    ASSERT_NE(engine_default, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER)
        << "the engine's own default no longer tells the two apart";
    std::optional<WebKitHardwareAccelerationPolicy> on_first_page, after_leaving;
    WindowOptions options = page_window("main", "leave.html");
    options.on_document_title = [&](const Window&, std::string_view title) {
        // Only the first "launch" title counts, so a later one cannot overwrite the reading taken
        // on the first page.
        if (title == "launch" && !on_first_page)
            on_first_page = webkit_settings_get_hardware_acceleration_policy(
                webkit_web_view_get_settings(only_web_view()));
    };
    AppBuilder builder;
    builder.setup([&](const App& app) -> Result<void> {
        auto built = app.build_window(std::move(options));
        if (!built) return unexpected(built.error());
        // The page leaves for about:blank once loaded; read the policy when that load is done.
        struct Watch {
            App app;
            // Refers to the variable in the test body, which outlives the loop. The handle beside
            // it is a copy, since the hook's own is gone by the time the timer fires.
            std::optional<WebKitHardwareAccelerationPolicy>& into;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 20,
            [](gpointer data) -> gboolean {
                auto& watch = *static_cast<Watch*>(data);
                WebKitWebView* view = only_web_view();
                const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
                // Waits for both the address and the end of loading, since a reading taken while
                // the first page is still there would show its policy. The address can be null and
                // is checked before a string_view is made of it.
                if (!view || webkit_web_view_is_loading(view) || !uri ||
                    std::string_view(uri) != "about:blank")
                    return G_SOURCE_CONTINUE;
                watch.into = webkit_settings_get_hardware_acceleration_policy(
                    webkit_web_view_get_settings(view));
                close_all(watch.app);
                return G_SOURCE_REMOVE;
            },
            new Watch{app, after_leaving}, [](gpointer data) { delete static_cast<Watch*>(data); });
        return {};
    });
    auto status = build_and_run(std::move(builder));
    ASSERT_TRUE(status.has_value()) << status.error().message;
    EXPECT_EQ(on_first_page, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Both readings are optional, and an empty one equals no policy, so a reading that was not
    // taken fails here.
    EXPECT_EQ(after_leaving, engine_default);
}

TEST_F(HostWindows, ExitProcessReleasesTheTrackedResourcesFirst) {
    struct Announcing final : Resource {
        // Writes to stderr because that is the stream EXPECT_EXIT matches its text against.
        ~Announcing() override { std::fputs("resource released\n", stderr); }
    };
    // The block runs in a child process, since exit_process ends the one it is called in; the
    // fixture's log would not show what happened there. A failed build exits with 99, so it cannot
    // be taken for the expected 3.
    EXPECT_EXIT(
        {
            auto app = AppBuilder().build(test_config());
            if (!app) std::exit(99);
            app->resources().add(std::make_unique<Announcing>());
            app->exit_process(3);
        },
        ::testing::ExitedWithCode(3), "resource released");
}

// A plain test without the fixture, whose SetUp would start an X server. Both variables are
// cleared because GTK can open a display through either one.
TEST(HostWithoutDisplay, BuildingFailsWithTheDisplayError) {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    auto app = AppBuilder().build(test_config());
    ASSERT_FALSE(app.has_value());
    EXPECT_TRUE(app.error().message.starts_with("cannot open display")) << app.error().message;
}

}  // namespace
}  // namespace plenora::host
