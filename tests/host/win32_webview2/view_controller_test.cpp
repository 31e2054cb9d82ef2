// The engine glue against the fake engine, with every completion both posted
// (as the engine does) and inside the call: creation order, the local origin,
// the navigation gate, pop-ups with their deferral, downloads, titles and
// window.close(), with no reference left and every call on the UI thread.
#include "host/win32_webview2/view_controller.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../fake_host.hpp"
#include "fake_engine.hpp"
#include "host/platform.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/local_origin.hpp"
#include "host/win32_webview2/navigation.hpp"
#include "host/win32_webview2/recovery.hpp"

// Declared at global scope on purpose: inside an unnamed namespace the same line would declare a
// different function with internal linkage, and the linker would not join it to the shared table
// of assets.
std::span<const plenora::host::Asset> lookup_fixture();

namespace {
// A function-local static, since downloads_folder() takes no argument through which a test could
// hand over its folder. It outlives the fixture and TearDown does not reset it, so a test that
// sets it has to clear it before it ends, or the next test in the same process would save into a
// folder that is gone.
std::filesystem::path& test_downloads_folder() {
    static std::filesystem::path folder;
    return folder;
}
}  // namespace

// The platform's downloads folder, here one of the test's own.
std::optional<std::filesystem::path> plenora::host::downloads_folder() {
    // The empty path stands for a system that has no downloads folder, which is what a test sees
    // unless it sets one.
    if (test_downloads_folder().empty()) return std::nullopt;
    return test_downloads_folder();
}

namespace {

using namespace plenora;
using namespace plenora::host;
using namespace plenora::host::win32;
using namespace plenora::testing::fake_webview2;
using plenora::testing::FakeWindowCore;

// A Brotli stream that does not decode.
constexpr std::uint8_t kBroken[] = {0xff, 0xff, 0xff, 0xff};

// The fixture's rows plus one whose bytes fail to decode, so that the 404 path can be reached
// beside the working pages. The table is built at the first call and lives as long as the process,
// so the returned reference stays valid across tests.
const std::vector<Asset>& assets_with_a_broken_one() {
    static const std::vector<Asset> table = [] {
        std::vector<Asset> rows(lookup_fixture().begin(), lookup_fixture().end());
        rows.push_back(Asset{"/broken.html", kBroken, "text/html"});
        return rows;
    }();
    return table;
}

// Runs each TEST_P twice, once per kind of completion. Two queues must be kept apart: window
// messages, which settle() dispatches and which carry the engine's posted completions, and the
// jobs the code under test hands to setup.post, which wait in posted until run_posted(). A test
// can therefore look at the state between an engine event and the work put off until after it.
class ViewControllerTest : public ::testing::TestWithParam<Completion> {
protected:
    // The completion kind is set and the engine made current before the environment exists, so
    // nothing of the fake is created while Engine::current() is still null from the previous
    // test's TearDown.
    void SetUp() override {
        engine.completion = GetParam();
        Engine::current() = &engine;
        environment = make<Environment>();
        // A message-only parent: the unit tests run under Wine without a display.
        parent = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 640, 480, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        // A fatal failure in SetUp makes gtest skip the test body, so no test builds a web view on
        // a null parent.
        ASSERT_NE(parent, nullptr);
    }

    // The order matters. The views go first, while the engine and both environments still exist;
    // then late completions and leftover jobs run against views that are already gone, which they
    // have to tolerate. Only then are the objects counted, because a queued job or a kept
    // environment could still hold a reference and look like a leak. Locals of the test body are
    // destroyed before this runs, so they do not count either.
    void TearDown() override {
        views.clear();
        settle();  // completions still on their way
        environment->forget();
        environment.reset();
        if (renewed) renewed->forget();
        renewed.reset();
        // Running the jobs also destroys them, which releases whatever their closures captured
        // before the counts below are read.
        run_posted();
        for (auto& core : cores) core.reset();
        DestroyWindow(parent);
        EXPECT_EQ(engine.wrong_thread_calls, 0);
        EXPECT_EQ(live_objects().load(), 0) << "fake engine objects left";
        EXPECT_EQ(live_callbacks().load(), 0) << "handler objects left";
        Engine::current() = nullptr;
    }

    // Fills in what ViewController::create needs, with each callback recording into the fixture.
    // Every call appends a new core to cores, so directly after a build cores.back() is the window
    // of that build; the pop-up handlers rely on this when they return their target.
    ViewControllerSetup setup_for(WindowOptions options) {
        auto core = std::make_shared<FakeWindowCore>(options.label);
        cores.push_back(core);
        ViewControllerSetup setup;
        setup.environment = com_ptr<webview2::ICoreWebView2Environment>::retain(environment.get());
        setup.parent = parent;
        setup.window = core;
        setup.options = std::move(options);
        setup.assets = AssetTable(assets_with_a_broken_one());
        // Stands in for the host's nested message loop. done() is tested before the first
        // GetMessageW, because a synchronous completion has left no message behind and the wait
        // would then block for good. GetMessageW gives 0 for WM_QUIT and -1 for an error, and both
        // end the wait with false.
        setup.pump = [](const std::function<bool()>& done) {
            MSG message;
            while (!done()) {
                if (GetMessageW(&message, nullptr, 0, 0) <= 0) return false;
                DispatchMessageW(&message);
            }
            return true;
        };
        // Jobs are only stored here. If they ran at once, a test could not tell work done after
        // the engine's event from work done inside it.
        setup.post = [this](std::function<void()> job) { posted.push_back(std::move(job)); };
        // Read from setup.options, since options was moved from a few lines above. The callbacks
        // below capture the string by value because the setup itself is moved into the controller.
        const std::string label = setup.options.label;
        setup.handed_over = [this, label] { handed_over.push_back(label); };
        setup.failed = [this, label] { failed.push_back(label); };
        // Called when a browser process has ended, with the environment that died. The pointer is
        // noted for an identity check; the answer is the environment the test put in renewed, or
        // an error if it put none there.
        setup.renew_environment = [this](ICoreWebView2Environment* ended)
            -> Result<com_ptr<ICoreWebView2Environment>> {
            ended_environments.push_back(ended);
            if (!renewed) return fail("no runtime any more");
            return com_ptr<ICoreWebView2Environment>::retain(renewed.get());
        };
        setup.fault = [this](const std::string& diagnostic) { faults.push_back(diagnostic); };
        return setup;
    }

    // The plain window most tests start from. It has two document-start scripts rather than one,
    // so that their order, and the wait for the last of them, can be checked.
    static WindowOptions main_options() {
        WindowOptions options;
        options.label = "main";
        options.first_page_kind = FirstPage::AppContent;
        options.first_page = "index.html";
        options.document_start_scripts = {"one()", "two()"};
        return options;
    }

    // Builds a window without an opener; the glue waits for the engine, and
    // the first page's navigation events arrive before this returns.
    ViewController& build(WindowOptions options) {
        auto made = ViewController::create(setup_for(std::move(options)));
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        views.push_back(std::move(*made));
        settle();
        // The reference stays valid when later builds make views grow, because the vector holds
        // unique_ptrs and moves those, not the controllers they own.
        return *views.back();
    }

    // The index counts the controllers of environment in the order they were created, closed ones
    // and those of failed builds included; web views made in renewed are not reached this way. An
    // index out of range throws from at() instead of reading past the end.
    WebView& view_of(std::size_t index) { return *environment->controllers.at(index)->view(); }

    // A folder of this test's own: both completions' cases may run at once.
    std::filesystem::path scratch(const char* name) const {
        // The suffix keeps the two cases apart, for example "plenora-wv2-taken-posted" and
        // "plenora-wv2-taken-synchronous". Whatever an aborted run left there is removed first,
        // since a leftover file would change the numbering the download tests expect.
        const auto folder =
            std::filesystem::temp_directory_path() /
            (std::string(name) + (GetParam() == Completion::Posted ? "-posted" : "-synchronous"));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        return folder;
    }
    Controller& controller_of(std::size_t index) { return *environment->controllers.at(index); }

    // Lets posted completions arrive.
    void settle() {
        // PeekMessageW does not block, so this ends once the queue is empty, and messages posted
        // by the handlers being dispatched are taken in the same loop. Jobs in posted are not run
        // by it.
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    }

    // The job is moved out and its slot removed before it runs, so a job may post another one
    // without disturbing the queue. The loop goes on until the jobs added meanwhile have run as
    // well.
    void run_posted() {
        while (!posted.empty()) {
            auto job = std::move(posted.front());
            posted.pop_front();
            job();
        }
    }

    // Held by value, so every test starts with an empty call log, no prepared failures and the
    // default features.
    Engine engine;
    com_ptr<Environment> environment;
    HWND parent = nullptr;
    std::vector<std::shared_ptr<FakeWindowCore>> cores;
    std::vector<std::unique_ptr<ViewController>> views;
    std::deque<std::function<void()>> posted;
    std::vector<std::string> handed_over, failed;
    com_ptr<Environment> renewed;  // what a browser process's end gets, if anything
    // Raw pointers without a reference, kept to be compared with environment.get() and not to be
    // called through.
    std::vector<ICoreWebView2Environment*> ended_environments;
    std::vector<std::string> faults;
};

// The generator gives the cases readable endings, as in
// Completions/ViewControllerTest.ClosingLetsGoOfTheHandlers/Posted, so one kind of completion can
// be chosen with a filter.
INSTANTIATE_TEST_SUITE_P(Completions, ViewControllerTest,
                         ::testing::Values(Completion::Posted, Completion::Synchronous),
                         [](const auto& param_info) {
                             return param_info.param == Completion::Posted ? "Posted"
                                                                           : "Synchronous";
                         });

// Order is checked on the engine's call log: find gives the position of the first matching entry
// from a start position on, or -1 if there is none. A step that has to precede the first page must
// have a lower position than the Navigate entry.
TEST_P(ViewControllerTest, MainWindowIsReadyOnlyAfterSettingsScriptsAndOriginThenNavigates) {
    build(main_options());
    const auto& calls = engine.calls;
    const int navigate = engine.find("Navigate ");
    ASSERT_GE(navigate, 0) << "the build returned before the first navigation";
    EXPECT_EQ(calls[static_cast<std::size_t>(navigate)],
              "Navigate http://plenora.localhost/index.html");
    for (const char* before :
         {"put_AreDevToolsEnabled 0", "put_IsZoomControlEnabled 0", "put_IsStatusBarEnabled 0",
          "AddWebResourceRequestedFilter "
          "http://plenora.localhost/*",
          "add_NewWindowRequested", "add_WindowCloseRequested", "add_DownloadStarting"}) {
        const int at = engine.find(before);
        // Checked apart from the comparison below, because a call that was never made gives -1,
        // which is less than any position and would pass as early enough.
        EXPECT_GE(at, 0) << before;
        EXPECT_LT(at, navigate) << before;
    }
    // Both scripts are added and completed before the navigation.
    const int first_done = engine.find("AddScript completed");
    // The search starts one past the first hit; from the beginning it would find the first
    // script's completion again and say nothing about the second.
    const int second_done = engine.find("AddScript completed", first_done + 1);
    EXPECT_GE(first_done, 0);
    EXPECT_GE(second_done, 0);
    EXPECT_LT(second_done, navigate);
    EXPECT_EQ(view_of(0).scripts, (std::vector<std::wstring>{L"one()", L"two()"}));
    EXPECT_FALSE(view_of(0).listens("DocumentTitleChanged")) << "no title follower was asked for";
    // The web view has to fill the parent's client area. The rectangle is asked from the window
    // rather than assumed to be 640 by 480, since that is the size of the whole window.
    RECT client{};
    GetClientRect(parent, &client);
    EXPECT_TRUE(EqualRect(&controller_of(0).bounds, &client));

    views.front()->closing();
    EXPECT_EQ(controller_of(0).closes, 1);
    views.front()->closing();
    EXPECT_EQ(controller_of(0).closes, 1) << "the controller is closed once";
}

// The shared_ptr serves as a counter of living handlers: each of the four closures captures a
// copy, and after closing() the test's own copy must be the last. If just the pop-up handler
// survived, the count would be 2. The ViewController itself is still in views at that moment, so
// the release has to come from closing() and not from its destructor.
TEST_P(ViewControllerTest, ClosingLetsGoOfTheHandlers) {
    auto held = std::make_shared<int>(0);
    WindowOptions options = main_options();
    options.on_navigation = [held](const NavigationRequest&) {
        return NavigationDecision::Proceed;
    };
    options.on_popup = [held](const PopupRequest&) { return PopupResponse::refuse(); };
    options.on_download = [held](DownloadEvent&) { return DownloadDecision::Allow; };
    options.on_document_title = [held](const Window&, std::string_view) {};
    build(std::move(options)).closing();
    EXPECT_EQ(held.use_count(), 1) << "a handler still holds what it captured";
}

// Each notice from the native window has to reach the engine's controller. WebView2 does not watch
// its parent, so without them the page would keep its old size, go on being shown as visible, or
// place its pop-up menus where the window used to be.
TEST_P(ViewControllerTest, WindowFollowsTheNativeWindow) {
    ViewController& view = build(main_options());
    view.resized(RECT{0, 0, 300, 200});
    EXPECT_EQ(controller_of(0).bounds.right, 300);
    EXPECT_EQ(controller_of(0).bounds.bottom, 200);
    view.visibility_changed(false);
    EXPECT_FALSE(controller_of(0).visible);
    view.visibility_changed(true);
    EXPECT_TRUE(controller_of(0).visible);
    view.moved();
    EXPECT_EQ(controller_of(0).position_notes, 1);
    view.focus();
    EXPECT_EQ(controller_of(0).focus_moves, 1);
}

std::string hresult_text(HRESULT code) {
    char text[16];
    // HRESULT is signed, so it is converted to unsigned long to match %lX. E_OUTOFMEMORY gives
    // "0x8007000E": ten characters and the terminator, well within the 16 of the buffer.
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(code));
    return text;
}

// One row per engine call on the way to the first page that can fail: the
// build fails with the step and the engine's code, and lets the web view go.
TEST_P(ViewControllerTest, AFailingEngineFailsTheBuildOnceWithItsCode) {
    struct Row {
        const char* call;  // in the fake's table of results, or a completion's
        HRESULT result;
        const char* step;
    };
    const Row rows[] = {
        {"CreateCoreWebView2Controller", E_OUTOFMEMORY, "creating the web view"},
        {"controller completion", E_FAIL, "creating the web view"},
        {"get_CoreWebView2", E_NOINTERFACE, "reaching the web view"},
        {"get_Settings", E_UNEXPECTED, "changing the web view's settings"},
        {"put_IsZoomControlEnabled", E_INVALIDARG, "changing the web view's settings"},
        {"add_NavigationStarting", E_OUTOFMEMORY, "listening to the web view"},
        {"add_WindowCloseRequested", E_OUTOFMEMORY, "listening to the web view"},
        {"add_WebResourceRequested", E_OUTOFMEMORY, "serving the local origin"},
        {"AddWebResourceRequestedFilter", E_INVALIDARG, "serving the local origin"},
        {"AddScriptToExecuteOnDocumentCreated", E_INVALIDARG, "adding a document-start script"},
        {"script completion", E_ACCESSDENIED, "adding a document-start script"},
        {"Navigate", E_INVALIDARG, "opening the first page"},
    };
    // The rows share one engine and one environment, so each round starts by clearing the log and
    // the prepared results. The cleared log is needed below too, where the creation call is taken
    // to sit at position 0 and a search from position 1 would show a second attempt.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        engine.calls.clear();
        engine.results.clear();
        // The two completions fail through fields of their own, because there the call itself
        // succeeds and the error arrives later with the callback. The remaining rows fail through
        // the table entry set below, which the call returns directly.
        engine.controller_result = std::string(row.call) == "controller completion" ? row.result
                                                                                   : S_OK;
        engine.script_result = std::string(row.call) == "script completion" ? row.result : S_OK;
        engine.results[row.call] = row.result;
        // Failed web views stay in the environment's list, so the ones of this round begin at this
        // index. A row that fails before a controller exists adds none, and the loop at the end
        // then has nothing to check.
        const std::size_t controllers_before = environment->controllers.size();
        int asked = 0;
        WindowOptions options = main_options();
        options.on_navigation = [&asked](const NavigationRequest&) {
            ++asked;
            return NavigationDecision::Proceed;
        };
        auto made = ViewController::create(setup_for(std::move(options)));
        // Completions that were still on their way when the build failed arrive here and must find
        // nothing left to act on.
        settle();
        ASSERT_FALSE(made);
        // The last row, for example, has to read "WebView2: opening the first page failed
        // (0x80070057)".
        EXPECT_EQ(made.error().message, std::string("WebView2: ") + row.step + " failed (" +
                                            hresult_text(row.result) + ")");
        EXPECT_EQ(engine.find("CreateCoreWebView2Controller", 1), -1) << "nothing is retried";
        EXPECT_EQ(engine.find("Navigate "), -1);
        EXPECT_EQ(asked, 0);
        for (std::size_t i = controllers_before; i < environment->controllers.size(); ++i) {
            EXPECT_EQ(controller_of(i).closes, 1) << "the failed web view is let go";
        }
    }
}

// Calls the fake's request event directly with addresses on the local origin. An address without a
// matching asset gets the launch page with status 200, so the app's own routes such as
// /missing/page load; an asset that exists but cannot be decoded is a 404 with an empty body and
// no content type, not the launch page.
TEST_P(ViewControllerTest, LocalOriginAnswersEveryRequestOnItAndNoOther) {
    build(main_options());
    WebView& view = view_of(0);
    struct Row {
        const wchar_t* uri;
        int status;
        // A null body means the text is not compared, while an empty string demands an empty body.
        const char* body;
    };
    for (const Row& row : {
             Row{L"http://plenora.localhost/", 200, "<p>launch</p>\n"},
             Row{L"http://plenora.localhost/index", 200, "<p>launch</p>\n"},
             Row{L"http://plenora.localhost/index.html?x=1#y", 200, "<p>launch</p>\n"},
             Row{L"http://plenora.localhost/docs", 200, nullptr},
             Row{L"http://plenora.localhost/missing/page", 200, "<p>launch</p>\n"},
             Row{L"http://plenora.localhost/broken.html", 404, ""},
         }) {
        SCOPED_TRACE(narrow_text(row.uri));
        auto response = view.resource_requested(row.uri);
        ASSERT_TRUE(response) << "a request on our origin is never left unanswered";
        EXPECT_EQ(response->status, row.status);
        if (row.body) {
            EXPECT_EQ(response->body, row.body);
        }
        if (row.status == 200) {
            EXPECT_EQ(response->headers, "Content-Type: text/html");
        } else {
            EXPECT_EQ(response->headers, "");
        }
    }
    // No answer at all means the address is not ours, which is different from the 404 above. The
    // three near misses differ from the origin in one part each: the host merely begins like ours,
    // the scheme is https, or the port is 81. A comparison by text prefix that left out the
    // closing slash would take the first and the third for local.
    EXPECT_EQ(answer_local_request(AssetTable(lookup_fixture()), "http://plenora.localhost.evil/"),
              std::nullopt);
    EXPECT_EQ(answer_local_request(AssetTable(lookup_fixture()), "https://plenora.localhost/"),
              std::nullopt);
    EXPECT_EQ(answer_local_request(AssetTable(lookup_fixture()), "http://plenora.localhost:81/"),
              std::nullopt);
    EXPECT_EQ(local_origin_url("/index.html"), "http://plenora.localhost/index.html");
}

// Each request as "<url> from <initiator>[ clicked]".
std::string described(const NavigationRequest& request) {
    // A request without an initiator prints "-" in its place, and a request without a user gesture
    // adds nothing at the end, so one string comparison checks address, initiator and gesture
    // together.
    return std::string(request.url.href()) + " from " +
           (request.initiator ? std::string(request.initiator->href()) : "-") +
           (request.gesture == Gesture::User ? " clicked" : "");
}

// navigation_starting returns whether the navigation was cancelled, so false means the handler let
// it proceed. The handler lets http and https through and cancels other schemes, and its record
// shows what the gate was asked and in what order.
TEST_P(ViewControllerTest, NavigationGateAsksForEveryTopLevelAddressThatParses) {
    std::vector<std::string> asked;
    WindowOptions options = main_options();
    options.on_navigation = [&asked](const NavigationRequest& request) {
        asked.push_back(described(request));
        return request.url.scheme().starts_with("http") ? NavigationDecision::Proceed
                                                        : NavigationDecision::Cancel;
    };
    build(std::move(options));
    WebView& view = view_of(0);
    view.source = L"https://plenora.example/home";
    // The document that asks is the one shown; the gesture is the engine's flag.
    EXPECT_FALSE(view.navigation_starting(L"https://example.com/", false, /*user=*/true));
    EXPECT_TRUE(view.navigation_starting(L"mailto:someone@example.com", false, /*user=*/false));
    // A redirect counts as asked by the address that redirected, with the gesture
    // the navigation started with, whatever the redirect reports.
    EXPECT_FALSE(view.navigation_starting(L"https://example.com/go", false, /*user=*/true));
    EXPECT_FALSE(view.navigation_starting(L"https://cdn.example/go", true, /*user=*/false));
    EXPECT_TRUE(view.navigation_starting(L"zoommtg://zoom.us/j", true, /*user=*/false));
    EXPECT_FALSE(view.navigation_starting(L"http://[::1"));  // does not parse: proceeds unasked
    // The program's own first page is asked too.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "http://plenora.localhost/index.html from - clicked",
                         "https://example.com/ from https://plenora.example/home clicked",
                         "mailto:someone@example.com from https://example.com/",
                         "https://example.com/go from https://example.com/ clicked",
                         "https://cdn.example/go from https://example.com/go clicked",
                         "zoommtg://zoom.us/j from https://cdn.example/go clicked",
                     }));
}

TEST_P(ViewControllerTest, PopupRequestsSayWhichFrameAskedAndWhetherTheUserDid) {
    std::vector<std::string> asked;
    WindowOptions options = main_options();
    options.on_popup = [&asked](const PopupRequest& request) {
        asked.push_back(std::string(request.url.href()) + " from " +
                        (request.initiator ? std::string(request.initiator->href()) : "-") +
                        (request.gesture == Gesture::User ? " clicked" : ""));
        return PopupResponse::refuse();
    };
    build(std::move(options));
    WebView& view = view_of(0);
    view.source = L"https://plenora.example/home";
    // The last argument holds the engine's gesture flag and the address of the frame that asked.
    // With a frame address the initiator is that frame and not the page around it; without one,
    // the page's source takes its place, as the second line of the expectation shows.
    view.new_window_requested(L"about:blank", {}, {true, L"https://ads.example/frame"});
    view.new_window_requested(L"about:blank", {}, {false, std::nullopt});  // an older runtime
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "about:blank from https://ads.example/frame clicked",
                         "about:blank from https://plenora.example/home",
                     }));
}

// A title that is merely the page's address reaches the follower as an empty string rather than
// being held back, so that a window can drop the title of the page before. Five changes therefore
// give five entries, and the first also shows the conversion from UTF-16 to UTF-8.
TEST_P(ViewControllerTest, TitleFollowerGetsTheTitleAndNothingForAnAddressAsTitle) {
    std::vector<std::string> titles;
    WindowOptions options = main_options();
    options.on_document_title = [&titles](const Window& window, std::string_view title) {
        EXPECT_EQ(window.label(), "main");
        titles.emplace_back(title);
    };
    build(std::move(options));
    WebView& view = view_of(0);
    view.source = L"https://example.com/page";
    view.document_title_changed(L"Héllo");
    view.document_title_changed(L"https://example.com/page");
    view.document_title_changed(L"example.com/page");
    view.document_title_changed(L"example.com");
    view.document_title_changed(L"");
    EXPECT_EQ(titles, (std::vector<std::string>{"H\xC3\xA9llo", "", "", "", ""}));
}

// What the engine reports as the title of a page without one.
TEST(AddressTitle, EveryFormOfTheAddressTheEngineShowsCountsAsNoTitle) {
    const struct {
        const char* address;
        const char* title;
        bool untitled;
    } rows[] = {
        {"https://example.com/", "https://example.com/", true},
        {"https://example.com/", "example.com/", true},
        {"https://example.com/", "https://example.com", true},
        {"https://example.com/", "example.com", true},
        {"https://example.com/a/", "example.com/a", true},
        {"https://example.com/a", "example.com", true},
        {"https://example.com/a", "example.com/", false},
        {"https://example.com:8443/", "example.com:8443", true},
        {"https://xn--mnchen-3ya.example/p/", "m\xC3\xBCnchen.example", true},
        {"https://xn--mnchen-3ya.example/p/", "xn--mnchen-3ya.example", true},
        {"https://xn--mnchen-3ya.example/p/", "m\xC3\xBCnchen.example/p", true},
        {"https://xn--mnchen-3ya.example/p/", "https://m\xC3\xBCnchen.example/p/", true},
        {"https://xn--mnchen-3ya.example/p/", "m\xC3\xBCnchen", false},
        {"about:blank", "about:blank", true},
        {"https://example.com/", "Example", false},
        {"https://example.com/", "", false},
        {"https://192.0.2.1/", "192.0.2.1", true},
    };
    // International names need the system's ICU (Windows 10 1903 on; Wine has none).
    const bool idn = url::domain_to_unicode("xn--mnchen-3ya.example").has_value();
    for (const auto& row : rows) {
        // Skips the rows with an international address where the system cannot decode it; the
        // ASCII rows are checked everywhere.
        if (!idn && std::string_view(row.address).find("xn--") != std::string_view::npos) continue;
        // The function takes the title first and the address second, the reverse of the table's
        // columns. Both are strings, so the compiler would not notice a swap.
        EXPECT_EQ(is_address_title(row.title, row.address), row.untitled)
            << row.address << " titled " << row.title;
    }
}

// Closing the window leads to closing the controller, which would pull the web view out from under
// the engine's running callback. The request is therefore posted, and the close count must stay at
// 0 until the jobs run, in the synchronous case too.
TEST_P(ViewControllerTest, WindowCloseFromThePageClosesTheWindowAfterTheEvent) {
    build(main_options());
    view_of(0).window_close_requested();
    EXPECT_EQ(cores[0]->close_calls, 0) << "never inside the engine's callback";
    run_posted();
    EXPECT_EQ(cores[0]->close_calls, 1);
}

// ---- Pop-ups ----

TEST_P(ViewControllerTest, PopupRefusedOrWithoutHandlerIsHandledAndOpensNothing) {
    // Two windows are built, so web view 0 has a handler that refuses and web view 1 has none.
    // Both must set handled: an event left unhandled makes WebView2 open a pop-up window of its
    // own.
    WindowOptions refusing = main_options();
    refusing.label = "refusing";
    refusing.on_popup = [](const PopupRequest&) { return PopupResponse::refuse(); };
    build(std::move(refusing));
    build(main_options());  // no pop-up handler
    for (std::size_t index : {0u, 1u}) {
        auto result = view_of(index).new_window_requested(L"https://example.com/");
        EXPECT_TRUE(result.handled);
        EXPECT_FALSE(result.new_window);
        EXPECT_EQ(result.deferral_completions, -1) << "no deferral";
    }
    // A page in a pop-up asks through the same event: refused the same way.
    auto unparsable = view_of(0).new_window_requested(L"http://[::1");
    // An address that does not parse is marked handled too, since leaving it alone would hand the
    // decision back to the engine.
    EXPECT_TRUE(unparsable.handled);
}

// A pop-up is built while the opener's event is still running. create returns before the web view
// is complete, the handler names the new window as target, and a deferral keeps the event open
// until the web view can be given to the engine.
TEST_P(ViewControllerTest, PopupTargetGetsItsWebViewHandedOverInsideTheDeferral) {
    std::vector<PopupRequest> requests;
    std::vector<std::string> order;
    WindowOptions options = main_options();
    options.on_popup = [&](const PopupRequest& request) {
        requests.push_back(request);
        WindowOptions popup;
        popup.label = "window-1";
        popup.first_page = "about:blank";
        popup.opener = request.opener;
        auto made = ViewController::create(setup_for(std::move(popup)));
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        if (!made) return PopupResponse::refuse();
        // The controller has to be stored before the handler returns, because the hand-over
        // happens later and needs it alive. cores.back() is the core that setup_for made for this
        // very pop-up.
        views.push_back(std::move(*made));
        return PopupResponse::target_window(Window(cores.back()));
    };
    build(std::move(options));
    // From here on the log holds just the calls of the pop-up, so the searches below cannot hit
    // the same calls of the opener's build.
    engine.calls.clear();

    Features features;
    features.has_position = features.has_size = true;
    // 0x80000000 is 2147483648, one more than a signed 32-bit coordinate can hold. The whole
    // position is dropped for it although top is a usable 10, while the size of 1100 by 800 is
    // kept.
    features.left = 0x80000000u;  // beyond the signed range: no position
    features.top = 10;
    features.width = 1100;
    features.height = 800;
    auto result = view_of(0).new_window_requested(L"https://plenora.example/agent", features);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url.href(), "https://plenora.example/agent");
    EXPECT_EQ(requests[0].position, std::nullopt);
    EXPECT_EQ(requests[0].size, (LogicalSize{1100, 800}));
    EXPECT_TRUE(result.handled);
    settle();

    // The event arguments outlive the event, because result holds them. That is what lets the test
    // see what was put into them during settle().
    auto& args = *result.args;
    ASSERT_TRUE(args.deferral) << "the target is handed over inside a deferral";
    EXPECT_EQ(args.deferral->completed, 1);
    EXPECT_EQ(args.new_window_puts, 1);
    ASSERT_EQ(environment->controllers.size(), 2u);
    // Both are compared as plain addresses to show that the engine received the second web view of
    // the same environment and not some other object.
    EXPECT_EQ(static_cast<void*>(args.new_window.get()), static_cast<void*>(&view_of(1)))
        << "the web view comes from the same environment";
    EXPECT_EQ(handed_over, (std::vector<std::string>{"window-1"}));
    // Settings before the hand-over, the local origin's filter after it, no navigation.
    const int handed = engine.find("put_NewWindow");
    EXPECT_LT(engine.find("put_AreDevToolsEnabled 0"), handed);
    EXPECT_GT(engine.find("AddWebResourceRequestedFilter"), handed);
    EXPECT_LT(handed, engine.find("Deferral.Complete"));
    EXPECT_EQ(engine.find("Navigate "), -1) << "the engine loads the request itself";
    EXPECT_TRUE(view_of(1).resource_requested(L"http://plenora.localhost/"));
    EXPECT_TRUE(failed.empty());

    // The pop-up's own page asks for a window: refused, since it has no handler.
    auto nested = view_of(1).new_window_requested(L"https://plenora.example/other");
    // Handlers belong to one window and are not inherited: the opener's on_popup would have built
    // another window here.
    EXPECT_TRUE(nested.handled);
    EXPECT_FALSE(nested.new_window);
}

// One row per engine call of a pop-up's build and hand-over that can fail:
// the request is answered once with no window of ours, and the window goes.
TEST_P(ViewControllerTest, PopupWhoseBuildFailsCompletesTheDeferralOnceWithNoWindow) {
    // The pop-up has a document-start script so that the two script rows reach their calls. A
    // failure has to surface after create has returned, in the synchronous case as well: a refusal
    // from the handler would take no deferral, and the checks below require one.
    WindowOptions options = main_options();
    options.on_popup = [&](const PopupRequest& request) {
        WindowOptions popup;
        popup.label = "window-1";
        popup.opener = request.opener;
        popup.document_start_scripts = {"popup()"};
        auto made = ViewController::create(setup_for(std::move(popup)));
        if (!made) return PopupResponse::refuse();
        views.push_back(std::move(*made));
        return PopupResponse::target_window(Window(cores.back()));
    };
    // The opener is built before any failure is prepared, so the prepared results hit the calls of
    // the pop-up and not the opener's own.
    build(std::move(options));
    struct Row {
        const char* call;  // in the fake's table of results, or a completion's
        HRESULT result;
        // In the last row the engine has already accepted the web view when the filter fails, so
        // one put is counted. The window still has to go and must not be announced.
        int taken;  // web views the engine took before the failure
    };
    const Row rows[] = {
        {"controller completion", E_FAIL, 0},
        {"get_Settings", E_UNEXPECTED, 0},
        {"AddScriptToExecuteOnDocumentCreated", E_INVALIDARG, 0},
        {"script completion", E_ACCESSDENIED, 0},
        // The engine refuses a web view that has navigated or belongs to
        // another environment.
        {"put_NewWindow", E_INVALIDARG, 0},
        {"AddWebResourceRequestedFilter", E_INVALIDARG, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.call);
        // Assigning the whole table also removes the previous row's entry, so one call fails per
        // round.
        engine.results = {{row.call, row.result}};
        engine.controller_result = std::string(row.call) == "controller completion" ? row.result
                                                                                   : S_OK;
        engine.script_result = std::string(row.call) == "script completion" ? row.result : S_OK;
        failed.clear();
        handed_over.clear();
        // The index the pop-up's controller will have if it comes to exist. When the controller's
        // own completion fails there is none, which is why the check on closing is conditional.
        const std::size_t popup = environment->controllers.size();
        auto result = view_of(0).new_window_requested(L"https://plenora.example/agent");
        settle();
        EXPECT_TRUE(result.handled);
        ASSERT_TRUE(result.args->deferral);
        EXPECT_EQ(result.args->deferral->completed, 1);
        EXPECT_EQ(result.args->new_window_puts, row.taken);
        EXPECT_TRUE(handed_over.empty()) << "the window is never announced";
        if (environment->controllers.size() > popup) {
            EXPECT_EQ(controller_of(popup).closes, 1) << "its web view is let go";
        }
        // The failure notice is read after the posted jobs have run, so it may arrive by way of
        // setup.post and need not come inside the engine's callback.
        run_posted();
        EXPECT_EQ(failed, (std::vector<std::string>{"window-1"})) << "the window goes";
    }
    // Makes the engine work again, so that closing the remaining windows in TearDown does not meet
    // the last row's failure.
    engine.results.clear();
    engine.controller_result = engine.script_result = S_OK;
}

// The handler builds two windows for one request and returns the second. An opener can serve one
// window, so the spare has to be reported as failed. In the second round the target is closed
// before the handler returns it, and the engine must still get its one answer, without a web view.
TEST_P(ViewControllerTest, PopupWindowsBuiltButNotReturnedGoAndAClosedTargetAnswersOnce) {
    WindowOptions options = main_options();
    bool close_target_first = false;
    std::optional<Opener> kept;
    options.on_popup = [&](const PopupRequest& request) {
        kept = request.opener;
        for (const char* label : {"spare", "window-1"}) {
            WindowOptions popup;
            popup.label = label;
            popup.opener = request.opener;
            auto made = ViewController::create(setup_for(std::move(popup)));
            EXPECT_TRUE(made);
            views.push_back(std::move(*made));
        }
        if (close_target_first) views.back()->closing();
        return PopupResponse::target_window(Window(cores.back()));
    };
    build(std::move(options));

    auto result = view_of(0).new_window_requested(L"https://plenora.example/a");
    settle();
    run_posted();
    EXPECT_EQ(failed, (std::vector<std::string>{"spare"}));
    EXPECT_EQ(handed_over, (std::vector<std::string>{"window-1"}));

    // Both lists are emptied, because the first round's "window-1" would otherwise look like a
    // hand-over of the closed target.
    failed.clear();
    handed_over.clear();
    close_target_first = true;
    auto closed = view_of(0).new_window_requested(L"https://plenora.example/b");
    settle();
    run_posted();
    EXPECT_TRUE(handed_over.empty());
    ASSERT_TRUE(closed.args->deferral);
    EXPECT_EQ(closed.args->deferral->completed, 1);
    EXPECT_EQ(closed.args->new_window_puts, 0);
    // An opener used after its request was answered builds nothing.
    WindowOptions late;
    late.label = "late";
    late.opener = kept;
    EXPECT_FALSE(ViewController::create(setup_for(std::move(late))));
}

// A window without an opener is built by pumping messages until the engine is done. WebView2 holds
// back its further events while a handler is running, so such a wait inside on_popup might not
// end. create has to detect this and return an error at once.
TEST_P(ViewControllerTest, WindowWithoutOpenerCannotBeBuiltInsideAnEngineCallback) {
    std::optional<Error> error;
    WindowOptions options = main_options();
    options.on_popup = [&](const PopupRequest&) {
        auto made = ViewController::create(setup_for(main_options()));
        if (!made) error = made.error();
        return PopupResponse::refuse();
    };
    build(std::move(options));
    view_of(0).new_window_requested(L"https://plenora.example/");
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("engine callback"), std::string::npos);
}

// ---- Downloads ----

TEST_P(ViewControllerTest, DownloadsGoWhereTheHandlerSaysAndEndOnce) {
    // Holds a copy of every event in order, each taken before the handler changes it. events[0]
    // therefore shows the engine's proposal C:\Downloads\f.bin, while the arguments and the later
    // end event show the chosen C:\Downloads\chosen.bin.
    std::vector<DownloadEvent> events;
    WindowOptions options = main_options();
    options.on_download = [&events](DownloadEvent& event) {
        if (auto* started = std::get_if<DownloadStarted>(&event)) {
            events.push_back(event);
            if (started->destination.filename() == "refused.bin") return DownloadDecision::Cancel;
            started->destination = started->destination.parent_path() / "chosen.bin";
            return DownloadDecision::Allow;
        }
        events.push_back(event);
        return DownloadDecision::Allow;
    };
    build(std::move(options));
    WebView& view = view_of(0);

    com_ptr<DownloadOperation> operation;
    auto args =
        view.download_starting(L"https://example.com/f.bin", L"C:\\Downloads\\f.bin", &operation);
    ASSERT_EQ(events.size(), 1u);
    const auto& started = std::get<DownloadStarted>(events[0]);
    ASSERT_TRUE(started.url);
    EXPECT_EQ(started.url->href(), "https://example.com/f.bin");
    EXPECT_EQ(started.destination, std::filesystem::path(L"C:\\Downloads\\f.bin"));
    EXPECT_EQ(args->result_path, L"C:\\Downloads\\chosen.bin");
    EXPECT_TRUE(args->handled) << "no engine download UI";
    EXPECT_FALSE(args->cancel);

    // Progress is not an end and must not be reported. After that the completed state is sent
    // twice and may give one DownloadFinished, which leaves two events for this download.
    operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS);
    EXPECT_EQ(events.size(), 1u);
    operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
    ASSERT_EQ(events.size(), 2u) << "one end per download";
    const auto& finished = std::get<DownloadFinished>(events[1]);
    EXPECT_TRUE(finished.success);
    EXPECT_EQ(finished.path, std::filesystem::path(L"C:\\Downloads\\chosen.bin"));
    // The state handler is removed with the end. Operation and handler could otherwise keep each
    // other alive, and the counts in TearDown would show it.
    EXPECT_TRUE(operation->handlers.empty());

    com_ptr<DownloadOperation> interrupted;
    view.download_starting(L"not a url", L"C:\\Downloads\\g.bin", &interrupted);
    // An address that does not parse still starts a download, just with an empty url, so code that
    // reads started->url has to test it first.
    EXPECT_FALSE(std::get<DownloadStarted>(events[2]).url);
    interrupted->change_state(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_FALSE(std::get<DownloadFinished>(events[3]).success);

    auto refused = view.download_starting(L"https://example.com/r", L"C:\\Downloads\\refused.bin");
    EXPECT_TRUE(refused->cancel);
    // The refused download adds its start as the fifth event and no end, because it never ran.
    EXPECT_EQ(events.size(), 5u);
}

// DownloadStarting has no gesture flag: the nearest fact is the main-frame
// navigation the download came from.
TEST_P(ViewControllerTest, DownloadsSayTheDocumentAndTheGestureOfTheNavigationThatLedThere) {
    std::vector<std::string> seen;
    WindowOptions options = main_options();
    options.on_navigation = [](const NavigationRequest&) { return NavigationDecision::Proceed; };
    options.on_download = [&seen](DownloadEvent& event) {
        if (auto* started = std::get_if<DownloadStarted>(&event))
            seen.push_back(std::string(started->url->href()) + " from " +
                           (started->initiator ? std::string(started->initiator->href()) : "-") +
                           (started->gesture == Gesture::User ? " clicked" : ""));
        return DownloadDecision::Cancel;
    };
    build(std::move(options));
    WebView& view = view_of(0);
    view.navigation_starting(L"https://example.org/get", false, /*user=*/true);
    view.navigation_starting(L"https://cdn.example/file.bin", /*redirected=*/true, false);
    // Put back by hand, because in this fake a navigation that proceeds changes the source,
    // whereas one that turns into a download leaves the old page showing. The initiator has to be
    // that page.
    view.source = L"https://example.org/page";  // a download commits no document
    view.download_starting(L"https://cdn.example/file.bin", L"C:\\E\\file.bin");
    view.download_starting(L"https://example.org/made.bin", L"C:\\E\\made.bin");
    view.navigation_starting(L"https://example.org/scripted.bin", false, /*user=*/false);
    view.source = L"https://example.org/page";
    view.download_starting(L"https://example.org/scripted.bin", L"C:\\E\\scripted.bin");
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "https://cdn.example/file.bin from https://example.org/page clicked",
                        "https://example.org/made.bin from https://example.org/page",
                        "https://example.org/scripted.bin from https://example.org/page",
                    }));
}

// The engine's folder C:\E is ignored in favour of the downloads folder. f.bin is there already,
// so the first download becomes "f (1).bin". For F.BIN the plain name is taken as well and "F
// (1).BIN" equals the first download's name apart from case, which leaves "F (2).BIN" with the
// proposal's own capitals.
TEST_P(ViewControllerTest, DownloadsOfAWindowWithoutHandlerAreNumberedBesideWhatExists) {
    const auto folder = scratch("plenora-wv2-downloads");
    { std::ofstream(folder / "f.bin") << "there"; }
    test_downloads_folder() = folder;
    build(main_options());
    auto first = view_of(0).download_starting(L"https://example.com/f.bin", L"C:\\E\\f.bin");
    auto second = view_of(0).download_starting(L"https://example.com/F.BIN", L"C:\\E\\F.BIN");
    EXPECT_TRUE(first->handled);
    EXPECT_FALSE(first->cancel);
    EXPECT_EQ(std::filesystem::path(first->result_path), folder / "f (1).bin");
    EXPECT_EQ(std::filesystem::path(second->result_path), folder / "F (2).BIN")
        << "a running download's name is held, in any case, as NTFS compares names";
    // Cleared before the folder is removed, since the static would otherwise still name it in the
    // next test.
    test_downloads_folder().clear();
    std::filesystem::remove_all(folder);
}

// The engine writes the destination only at the end and replaces what is
// there; until then the name is held on disk by an empty file of ours.
TEST_P(ViewControllerTest, ADownloadsPlaceIsAnEmptyFileUntilTheEngineWritesIt) {
    const auto folder = scratch("plenora-wv2-placeholders");
    test_downloads_folder() = folder;
    WindowOptions options = main_options();
    options.on_download = [&folder](DownloadEvent& event) {
        auto* started = std::get_if<DownloadStarted>(&event);
        if (!started) return DownloadDecision::Allow;
        if (started->destination.filename() == "refused.bin") return DownloadDecision::Cancel;
        // Moves the download from the engine's made-up C:\E into the scratch folder, where the
        // empty file can really be created and watched.
        started->destination = folder / started->destination.filename();
        return DownloadDecision::Allow;
    };
    build(std::move(options));
    auto start = [this](const wchar_t* name, com_ptr<DownloadOperation>* operation) {
        return view_of(0).download_starting(L"https://example.com/f",
                                            std::wstring(L"C:\\E\\") + name, operation);
    };
    auto exists = [&folder](const char* name) { return std::filesystem::exists(folder / name); };

    com_ptr<DownloadOperation> done;
    auto args = start(L"done.bin", &done);
    ASSERT_EQ(std::filesystem::path(args->result_path), folder / "done.bin");
    EXPECT_TRUE(exists("done.bin"));
    EXPECT_EQ(std::filesystem::file_size(folder / "done.bin"), 0u);
    // Another program that makes a file of that name only where none is finds one.
    const HANDLE other = CreateFileW((folder / "DONE.bin").c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    // CREATE_NEW fails if the name exists, and NTFS ignores case, so DONE.bin collides with the
    // empty done.bin. The handle is closed if the call does succeed, so that the failed check is
    // not followed by a locked file.
    EXPECT_EQ(other, INVALID_HANDLE_VALUE);
    if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
    // Plays the engine's end of a download: the text replaces the empty file, and completion must
    // leave it in place, since the name now holds the user's data.
    ASSERT_TRUE(done->complete_with("downloaded"));
    std::ifstream written(folder / "done.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "downloaded");

    // Ended without the engine's writing: interrupted, or let go of unfinished.
    com_ptr<DownloadOperation> broken, dropped;
    start(L"broken.bin", &broken);
    auto dropped_args = start(L"dropped.bin", &dropped);
    EXPECT_TRUE(exists("broken.bin") && exists("dropped.bin"));
    broken->change_state(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
    EXPECT_FALSE(exists("broken.bin"));
    // The last references go without any change of state, so no end event arrives. The empty file
    // must disappear through the release of the objects alone.
    dropped_args.reset();
    dropped.reset();
    EXPECT_FALSE(exists("dropped.bin"));
    EXPECT_TRUE(start(L"refused.bin", nullptr)->cancel);
    EXPECT_FALSE(exists("refused.bin"));
    // Saved under another name after all: no empty file stays behind.
    com_ptr<DownloadOperation> moved;
    start(L"moved.bin", &moved);
    // The operation now reports another path than the one agreed on. On completion the empty
    // moved.bin has to be removed, because the data is in "moved (1).bin".
    moved->result_path = (folder / "moved (1).bin").native();
    ASSERT_TRUE(moved->complete_with("elsewhere"));
    EXPECT_FALSE(exists("moved.bin"));
    EXPECT_TRUE(exists("moved (1).bin"));

    // The stream still has done.bin open, and Windows would not let remove_all delete the file
    // while it does.
    written.close();
    test_downloads_folder().clear();
    std::filesystem::remove_all(folder);
}

// The engine numbers a taken name in its default folder in its own way
// ("archive (1).tar.gz"); ours decides.
TEST_P(ViewControllerTest, ProposalsComePlainFromAFolderOfOursElseTheEnginesIndexComesOff) {
    const auto root = scratch("plenora-wv2-proposals");
    std::filesystem::create_directories(root / "Downloads");
    std::filesystem::create_directories(root / "profile");
    { std::ofstream(root / "Downloads" / "archive.tar.gz") << "there"; }
    test_downloads_folder() = root / "Downloads";
    const std::wstring ours = (root / "profile" / "Download proposals").native();
    // archive.tar.gz already exists in Downloads. When proposals come from our own empty folder,
    // "archive (1).tar.gz" must be the real name and is free, so it is kept. When they come from
    // Downloads itself, the engine's " (1)" is taken off, archive.tar.gz turns out to be taken,
    // and our numbering before the last extension gives "archive.tar (1).gz".
    const struct {
        const char* what;
        bool has_profile;
        HRESULT put;
        const char* saved_as;  // for a proposal "archive (1).tar.gz"
    } rows[] = {
        {"a folder of ours: the name is the file's own", true, S_OK, "archive (1).tar.gz"},
        {"no profile on this runtime", false, S_OK, "archive.tar (1).gz"},
        {"the profile refuses the folder", true, E_INVALIDARG, "archive.tar (1).gz"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        engine.has_profile = row.has_profile;
        engine.results["put_DefaultDownloadFolderPath"] = row.put;
        // Ends in a separator so that joining the subfolder is tried with one present; the folder
        // handed to the profile must still come out as ours, without a doubled or a closing
        // separator.
        engine.profile_path = (root / "profile").native() + L"\\";
        // The profile belongs to the environment and is shared by the rounds, so the folder set in
        // one round would otherwise pass for the result of the next.
        environment->profile->default_download_folder.clear();
        engine.calls.clear();
        build(main_options());
        const bool pointed = row.has_profile && SUCCEEDED(row.put);
        EXPECT_EQ(environment->profile->default_download_folder, pointed ? ours : L"");
        if (pointed) {
            EXPECT_GE(engine.find("put_DefaultDownloadFolderPath " + narrow_text(ours.c_str())), 0)
                << "no separator at the end";
            EXPECT_TRUE(std::filesystem::is_empty(ours));
        }
        const std::wstring folder = pointed ? ours : (root / "Downloads").native();
        // Each round adds a window, so the newest web view is the last controller in the list. The
        // earlier windows were built under other conditions and stay open.
        auto numbered =
            view_of(environment->controllers.size() - 1)
                .download_starting(L"https://example.com/a", folder + L"\\archive (1).tar.gz");
        EXPECT_EQ(std::filesystem::path(numbered->result_path), root / "Downloads" / row.saved_as);
        // Only a name the engine found taken loses its index.
        auto own = view_of(environment->controllers.size() - 1)
                       .download_starting(L"https://example.com/n", folder + L"\\notes (1).txt");
        // Downloads holds no notes.txt, so the engine cannot have added this " (1)" because of a
        // clash; it belongs to the name and stays, even when the proposal comes from Downloads.
        EXPECT_EQ(std::filesystem::path(own->result_path), root / "Downloads" / "notes (1).txt");
    }
    views.clear();
    settle();
    test_downloads_folder().clear();
    std::filesystem::remove_all(root);
}

// The handler names a path that already holds a file. Since the engine would overwrite it on
// completion, the download has to be cancelled even though the handler returned Allow.
TEST_P(ViewControllerTest, DownloadToAPathThatHoldsAFileIsCancelled) {
    const auto taken = scratch("plenora-wv2-taken") / "taken.bin";
    { std::ofstream(taken) << "mine"; }
    WindowOptions options = main_options();
    options.on_download = [&taken](DownloadEvent& event) {
        if (auto* started = std::get_if<DownloadStarted>(&event)) started->destination = taken;
        return DownloadDecision::Allow;
    };
    build(std::move(options));
    auto args = view_of(0).download_starting(L"https://example.com/t.bin", L"C:\\E\\t.bin");
    EXPECT_TRUE(args->cancel) << "the engine would replace the file";
    std::filesystem::remove_all(taken.parent_path());
}

// A runtime too old to offer the download interface is not an error: the window opens without
// download handling. This differs from a call that exists and fails, which ends the build.
TEST_P(ViewControllerTest, RuntimeWithoutDownloadEventsStillBuildsTheWindow) {
    engine.has_downloads = false;
    build(main_options());
    EXPECT_GE(engine.find("Navigate "), 0);
}

}  // namespace

// Exits are counted per kind over the last 60 seconds, and the times are passed in, so nothing
// waits. For the page's process the exit at 60 finds just the one at 30 still counting, since the
// one at 0 has dropped out; at 61 the exits at 30, 60 and 61 make three, and recovery stops. The
// browser's exits at 31, 63 and 64 reach three on their own count. At 200 the old ones have
// expired and reloading resumes.
TEST(ProcessFailures, ThirdExitWithinAMinuteStopsTheRecoveryOfThatKindOnly) {
    using Clock = ProcessFailures::Clock;
    using enum ProcessFailureAction;
    constexpr auto render = COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
    constexpr auto browser = COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
    struct Row {
        int second;
        COREWEBVIEW2_PROCESS_FAILED_KIND kind;
        ProcessFailureAction expected;
    };
    const Row rows[] = {
        {0, render, Reload},
        {30, render, Reload},
        {31, browser, NewWebView},  // counted apart from the page's crashes
        {60, render, Reload},       // the first is a minute old: two in the last minute
        {61, render, KeepEnginePage},
        {62, render, KeepEnginePage},
        {62, COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE, None},
        {62, COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED, None},
        {62, COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED, None},
        {63, browser, NewWebView},
        {64, browser, GiveUp},
        {200, render, Reload},
    };
    ProcessFailures failures;
    // The clock's zero is as good as any start, because only the differences between the rows
    // matter.
    const Clock::time_point start{};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.second);
        EXPECT_EQ(failures.failed(row.kind, start + std::chrono::seconds(row.second)),
                  row.expected);
    }
}

// Follows the page's crashes through a whole window: the decision is made in the engine's event,
// the reload itself waits for the posted job, and the web view is kept throughout.
TEST_P(ViewControllerTest, RenderProcessExitReloadsThePageAfterTheEventButNotAThirdTime) {
    build(main_options());
    WebView& view = view_of(0);
    view.navigation_starting(L"https://plenora.test/inbox");
    for (auto kind : {COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE,
                      COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED,
                      COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED}) {
        view.process_failed(kind);
        // The jobs run after each of these kinds, so a reload posted by mistake would show in the
        // count below.
        run_posted();
    }
    EXPECT_EQ(view.reloads, 0) << "a page that is only slow, or a frame's crash, is left alone";

    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    EXPECT_EQ(view.reloads, 0) << "reloaded inside the engine's event";
    run_posted();
    EXPECT_EQ(view.reloads, 1);
    EXPECT_GE(engine.find("Reload https://plenora.test/inbox"), 0);
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    run_posted();
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    run_posted();
    EXPECT_EQ(view.reloads, 2) << "the third crash in a minute leaves the engine's error page";
    // The window's own creation is the first entry of the log, so a hit from position 1 on would
    // mean that a page crash had led to a new web view.
    EXPECT_EQ(engine.find("CreateCoreWebView2Controller", 1), -1);
    EXPECT_TRUE(faults.empty());

    // A window closed before its reload runs is not touched.
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    views.front()->closing();
    run_posted();
    EXPECT_EQ(view.reloads, 2);
}

// When the browser process ends, the web views of its environment are dead and a reload cannot
// help. The same ViewController has to close the old controller, ask for a new environment and
// build a second web view in the same parent, with settings, scripts, origin and handlers as at
// first, but on the page last shown instead of the first page.
TEST_P(ViewControllerTest, BrowserProcessExitMakesTheWebViewAnewOnThePageItShowed) {
    renewed = make<Environment>();
    WindowOptions options = main_options();
    std::vector<std::string> asked;
    options.on_navigation = [&asked](const NavigationRequest& request) {
        asked.emplace_back(request.url.href());
        return NavigationDecision::Proceed;
    };
    build(std::move(options));
    view_of(0).Navigate(L"https://plenora.test/inbox");  // where the page went meanwhile
    settle();
    // The length of the log before the exit. Searches from here on find the calls of the
    // replacement and not those of the first build.
    const int before = static_cast<int>(engine.calls.size());

    view_of(0).process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
    EXPECT_TRUE(ended_environments.empty()) << "no environment is made inside the event";
    // The order is needed: the posted job asks for the new environment and starts the build, and
    // settle() then delivers the completions that build depends on in the posted case.
    run_posted();
    settle();
    ASSERT_EQ(ended_environments.size(), 1u);
    EXPECT_EQ(ended_environments[0], environment.get());
    EXPECT_EQ(controller_of(0).closes, 1) << "the closed web view is let go";
    ASSERT_EQ(renewed->controllers.size(), 1u);
    Controller& fresh = *renewed->controllers[0];
    EXPECT_EQ(fresh.parent, parent) << "in the same window";
    WebView& view = *fresh.view();
    EXPECT_EQ(view.scripts, (std::vector<std::wstring>{L"one()", L"two()"}));
    EXPECT_EQ(view.settings->puts["AreDevToolsEnabled"], FALSE);
    EXPECT_EQ(view.filters, (std::vector<std::wstring>{L"http://plenora.localhost/*"}));
    const int navigate = engine.find("Navigate ", before);
    ASSERT_GE(navigate, 0);
    EXPECT_EQ(engine.calls[static_cast<std::size_t>(navigate)],
              "Navigate https://plenora.test/inbox");
    EXPECT_GT(navigate, engine.find("AddScript completed", before));
    // The new web view is the window's in every way, its gate included.
    view.navigation_starting(L"https://plenora.test/next");
    // The inbox appears twice because the gate is asked again when the new web view opens it. The
    // page at /next shows that navigation events of the new web view reach the same handler.
    EXPECT_EQ(asked, (std::vector<std::string>{
                         "http://plenora.localhost/index.html", "https://plenora.test/inbox",
                         "https://plenora.test/inbox", "https://plenora.test/next"}));
    view.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED);
    run_posted();
    EXPECT_EQ(view.reloads, 1);
    EXPECT_TRUE(faults.empty());
}

// If the replacement fails, the window has nothing left to show, and no caller is waiting for a
// result, so the error has to go to setup.fault, once, with the failing step in its text. A third
// browser exit within a minute ends the same way, although the first two replacements worked.
TEST_P(ViewControllerTest, WebViewThatCannotBeMadeAnewIsAnInternalFault) {
    struct Row {
        const char* name;
        bool environment;
        HRESULT controller;
        const char* refused;  // a call of the new web view's that fails
        int exits;            // browser process exits in a row
        const char* says;
    };
    for (const Row& row :
         {Row{"no environment", false, S_OK, nullptr, 1, "no runtime any more"},
          Row{"no controller", true, E_OUTOFMEMORY, nullptr, 1, "0x8007000E"},
          Row{"no settings", true, S_OK, "get_Settings", 1, "changing the web view's settings"},
          Row{"no first page", true, S_OK, "Navigate", 1, "opening the first page"},
          Row{"three exits in a minute", true, S_OK, nullptr, 3, "3 times"}}) {
        SCOPED_TRACE(row.name);
        faults.clear();
        engine.controller_result = S_OK;
        engine.results.clear();
        renewed = row.environment ? make<Environment>() : com_ptr<Environment>();
        build(main_options());
        // The failure is prepared after the build, so the first web view comes up normally and the
        // replacement is what fails.
        engine.controller_result = row.controller;
        if (row.refused) engine.results[row.refused] = E_INVALIDARG;
        for (int exit = 0; exit < row.exits; ++exit) {
            // The first exit is that of the window just built in environment. After it the window
            // lives in renewed, so each further exit must come from the newest web view there; the
            // old one is closed.
            WebView& current = exit == 0 ? view_of(environment->controllers.size() - 1)
                                         : *renewed->controllers.back()->view();
            current.process_failed(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
            run_posted();
            settle();
        }
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find("WebView2: "), std::string::npos) << faults[0];
        EXPECT_NE(faults[0].find(row.says), std::string::npos) << faults[0];
        // Closed before the next round so that this window takes no part in it, and the used
        // environment is told to forget its controllers before renewed is replaced, since TearDown
        // reaches only the last one.
        views.back()->closing();
        if (renewed) renewed->forget();
    }
}
