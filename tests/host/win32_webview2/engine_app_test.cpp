// The Win32 application with the engine glue and the fake engine, on a real
// (Wine) display: the main window's build waits in the loop and is findable
// only once built, a pop-up is announced only once the engine has its web
// view, the web view follows the window, and window.close() ends the run; a
// window whose browser process ended gets a new environment and web view, or
// the program ends; the taskbar shows every window's downloads.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fake_engine.hpp"
#include "host/app.hpp"
#include "host/download_progress_cases.hpp"
#include "host/hand_off.hpp"
#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/callback.hpp"
#include "host/win32_webview2/view_binding.hpp"
#include "host/win32_webview2/hand_off_prompt.hpp"
#include "host/win32_webview2/shell_execute.hpp"
#include "host/win32_webview2/window.hpp"

namespace {

using namespace plenora::host;
using namespace plenora::testing::fake_webview2;
namespace fake_webview2 = plenora::testing::fake_webview2;
using plenora::host::win32::Win32App;
using plenora::host::win32::Win32WindowCore;

// Held through a shared_ptr by both the fixture and the Recorder. The Recorder moves into the
// application, which is gone once run_app returns, so the labels have to live apart from it for a
// test to read them after the run.
struct Journal {
    std::vector<std::string> created;
    std::vector<std::string> destroyed;
};

// Logs labels as the application announces windows. A window that was built but never announced
// leaves no entry in created, which is how the pop-up test tells building from announcing.
class Recorder final : public Module {
public:
    explicit Recorder(std::shared_ptr<Journal> journal) : journal_(std::move(journal)) {}
    std::string_view name() const override { return "recorder"; }
    Result<void> setup(const App&) override { return {}; }
    void on_window_created(const App&, const Window& window) override {
        journal_->created.push_back(window.label());
    }
    void on_window_event(const App&, const Window& window, const WindowEvent& event) override {
        // Other kinds of window event pass by unrecorded; each Destroyed adds the label once.
        if (event.kind == WindowEventKind::Destroyed) journal_->destroyed.push_back(window.label());
    }

private:
    std::shared_ptr<Journal> journal_;
};

// Drains the calling thread's message queue three times with a 10 ms pause after each drain, so
// that work which posts further work, or messages that arrive a little later, still get their
// turn. It can be called inside a setup hook, where it stands in for the application's loop, and
// in TearDown after the loop has ended.
void settle() {
    MSG message;
    for (int round = 0; round < 3; ++round) {
        // The null window handle takes messages of every window of this thread as well as messages
        // posted to the thread itself. The inner loop goes on until the queue is empty, so
        // anything posted while dispatching runs in the same round.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// Owns the fake engine and its environments and checks after each test that nothing outlives them.
// Tests put their steps into the setup hook given to run_app, keep what they saw in locals, and
// compare after run_app has returned.
class EngineApp : public ::testing::Test {
protected:
    // The fake finds its engine through this global pointer, so it must be set before the test
    // body builds an application and cleared only after the last fake object has gone.
    void SetUp() override { Engine::current() = &engine; }
    void TearDown() override {
        settle();  // the engine's events still on their way hold their web views
        // The fixture's references must go before the counts below are read: the environment made
        // up front and those in made each count as live objects as long as a com_ptr holds them.
        // Each is told to forget before its reference is dropped.
        environment->forget();
        environment.reset();
        for (auto& each : made) each->forget();
        made.clear();
        // Checked for every test of the fixture: no engine call came from another thread, and both
        // reference-counted sides, the fake's objects and the program's handlers, are back at
        // zero. One AddRef too many anywhere shows up here.
        EXPECT_EQ(engine.wrong_thread_calls, 0);
        EXPECT_EQ(live_objects().load(), 0) << "fake engine objects left";
        EXPECT_EQ(plenora::host::win32::live_callbacks().load(), 0) << "handler objects left";
        Engine::current() = nullptr;
    }

    // Runs an application whose setup hook is body; returns run()'s result.
    Result<int> run_app(std::function<Result<void>(const App&)> body, int environments = 0) {
        AppBuilder builder;
        // The modules and the hook are moved into the builder, and build consumes the builder in
        // turn, so each call of run_app assembles a fresh application. The journal is shared and
        // keeps its entries between calls unless a test clears it.
        builder.module(std::make_unique<Recorder>(journal));
        builder.module(std::make_unique<SystemHandOff>());
        builder.setup(std::move(body));
        Config config;
        config.identifier = "com.plenora.desktop.test";
        auto app = std::move(builder).build(std::move(config));
        EXPECT_TRUE(app) << app.error().message;
        // EXPECT_TRUE records a failure but does not leave the function, so the missing
        // application needs its own return before app->core() is used.
        if (!app) return fail("no application");
        auto core = std::dynamic_pointer_cast<Win32App>(app->core());
        // By default every window gets its web view from the fixture's single environment. retain
        // takes a further reference for the binding, so the fixture's own stays valid for reading
        // controllers afterwards.
        core->set_web_view_factory([this](Win32App& a, Win32WindowCore& w) {
            return win32::bind_view_controller(
                a, w, com_ptr<ICoreWebView2Environment>::retain(environment.get()));
        });
        // Has to follow the call above: it installs another web view factory in place of the one
        // just set. With 0 the application's own environment gets no factory here and the
        // fixture's environment serves all windows.
        if (environments > 0) use_app_environment(*core, environments);
        return run(*app);
    }

    // Windows get their environment from the application, which the engine
    // can make `count` times, completing after the current message.
    void use_app_environment(Win32App& core, int count) {
        core.environment().set_factory(
            [this, count, &core](PCWSTR, IUnknown*,
                                 ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
                // The limit counts environments already made. With count 1 the first request
                // succeeds and the second gets E_FAIL at once, without its handler being called;
                // with count 3 up to three requests succeed.
                if (static_cast<int>(made.size()) >= count) return E_FAIL;
                made.push_back(make<Environment>());
                // The handler is called after this function has returned, so it needs a reference
                // of its own until then. The Release after Invoke pairs with it; leaving it out
                // would show in the live_callbacks check of TearDown.
                handler->AddRef();
                // Posting keeps the completion asynchronous: the caller sees S_OK first and the
                // result in a later turn of the loop. The raw pointer stays good because made
                // holds the reference, and growth of the vector moves the com_ptr, not the
                // environment.
                core.post([handler, made_now = made.back().get()] {
                    handler->Invoke(S_OK, made_now);
                    handler->Release();
                });
                return S_OK;
            });
        core.set_web_view_factory([](Win32App& a, Win32WindowCore& w)
                                      -> Result<std::unique_ptr<win32::WindowView>> {
            // Asks the application for its environment at the time each web view is made, instead
            // of binding one in advance. That lets a web view made after a browser exit land in a
            // new environment, and hands an error on when there is none.
            auto shared = a.browser_environment();
            if (!shared) return plenora::unexpected(shared.error());
            return win32::bind_view_controller(a, w, std::move(*shared));
        });
    }

    static WindowOptions main_options() {
        WindowOptions options;
        options.label = "main";
        options.title = "Plenora";
        options.first_page_kind = FirstPage::AppContent;
        options.first_page = "index.html";
        options.document_start_scripts = {"marker()"};
        return options;
    }

    Engine engine;
    com_ptr<Environment> environment = make<Environment>();
    std::vector<com_ptr<Environment>> made;  // by the application's environment, in order
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();
};

TEST_F(EngineApp, MainWindowWaitsInTheLoopFollowsItsWindowAndClosesFromThePage) {
    // Starts as true so that the check fails if the posted work never runs during the build, not
    // only if it finds the window too early.
    bool findable_while_waiting = true;
    bool navigated_when_built = false;
    RECT client{}, bounds{};
    auto status = run_app([&](const App& app) -> Result<void> {
        // Runs inside the build's wait, between the engine's completions.
        auto* core = dynamic_cast<Win32App*>(app.core().get());
        // Posted before build_window is called, so it is already queued when the build starts to
        // wait and runs inside that wait. The application is captured by value.
        core->post([&findable_while_waiting, app] {
            findable_while_waiting = app.window("main").has_value();
        });
        auto window = app.build_window(main_options());
        if (!window) return plenora::unexpected(window.error());
        // find gives the position of a recorded call, negative when there is none, so >= 0 means
        // the first page was already requested when build_window returned.
        navigated_when_built = engine.find("Navigate http://plenora.localhost/index.html") >= 0;
        (void)window->set_inner_size(PhysicalSize{700, 500});
        // Gives the size change time to reach the window and the controller before both rectangles
        // are read. A client rectangle starts at 0,0, so after a resize to 700 by 500 its right
        // edge is 700.
        settle();
        auto* native = dynamic_cast<Win32WindowCore*>(window->core().get());
        GetClientRect(native->hwnd(), &client);
        bounds = environment->controllers.at(0)->bounds;
        // Plays the page calling window.close(). It is the sole thing in this test that closes the
        // window, so run() returning 0 shows that the request got through and the last window
        // ended the loop.
        environment->controllers.at(0)->view()->window_close_requested();
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    EXPECT_FALSE(findable_while_waiting) << "a second launch must find no main window yet";
    EXPECT_TRUE(navigated_when_built);
    EXPECT_EQ(journal->created, (std::vector<std::string>{"main"}));
    EXPECT_TRUE(EqualRect(&client, &bounds)) << "the web view fills the client area";
    EXPECT_EQ(client.right, 700);
    EXPECT_EQ(environment->controllers.at(0)->closes, 1);
}

TEST_F(EngineApp, PopupIsAnnouncedOnlyOnceTheEngineHasItsWebView) {
    struct Row {
        const char* name;
        HRESULT popup_controller;
        const char* refused;  // a call of the fake's that fails
        bool announced;
    };
    // The rows run through a pop-up that works and two ways to fail: the engine gives no
    // controller, or it gives one and then refuses the web view at put_NewWindow. In each the
    // opener's request must still be answered exactly once.
    for (const Row& row : {Row{"handed over", S_OK, nullptr, true},
                           Row{"no controller", E_FAIL, nullptr, false},
                           Row{"web view refused", S_OK, "put_NewWindow", false}}) {
        SCOPED_TRACE(row.name);
        // All rows share one journal, so the labels of the row before have to go; otherwise a
        // window-1 announced in the first row would count for the second.
        journal->created.clear();
        journal->destroyed.clear();
        // These flags start at the value that fails the test, so a row in which the pop-up handler
        // or the later steps are never reached cannot pass.
        bool announced_inside_request = true;
        bool popup_left = false;
        // Weak on purpose: the test watches the record without keeping it alive. Once the request
        // has been answered and its last owner is gone, expired() turns true.
        std::weak_ptr<void> opener_record;
        bool opener_record_kept = true;
        fake_webview2::WebView::NewWindowResult result;
        auto status = run_app([&](const App& app) -> Result<void> {
            WindowOptions options = main_options();
            options.on_popup = [&, app](const PopupRequest& request) {
                WindowOptions popup;
                popup.label = "window-1";
                popup.title = "Plenora";
                popup.first_page = "about:blank";
                popup.opener = request.opener;
                opener_record = request.opener.environment();
                // The failure is set only around the pop-up's build. The main window already has
                // its controller by then, and the result is put back to S_OK before the handler
                // returns.
                engine.controller_result = row.popup_controller;
                auto built = app.build_window(std::move(popup));
                engine.controller_result = S_OK;
                if (!built) return PopupResponse::refuse();
                // Read while the engine's new-window request is still being handled. The pop-up
                // exists as a window here, but must not be in the journal before the engine has
                // taken its web view.
                announced_inside_request = contains(journal->created, "window-1");
                return PopupResponse::target_window(*built);
            };
            auto window = app.build_window(std::move(options));
            if (!window) return plenora::unexpected(window.error());
            fake_webview2::WebView& main_view = *environment->controllers.at(0)->view();
            // Set after the main window is complete and cleared after settle(), so the refusal
            // covers both the request and the work that finishes it later in the loop.
            if (row.refused) engine.results[row.refused] = E_INVALIDARG;
            result = main_view.new_window_requested(L"https://agent.plenora.com/");
            settle();
            engine.results.clear();
            popup_left = app.window("window-1").has_value();
            opener_record_kept = !opener_record.expired();
            // Closes the opener and, in the row that worked, the pop-up too. Without this the loop
            // would still have windows and run_app would not return.
            for (const auto& open : app.windows()) (void)open.close();
            return {};
        });
        ASSERT_TRUE(status) << status.error().message;
        EXPECT_EQ(*status, 0);
        EXPECT_FALSE(announced_inside_request);
        EXPECT_EQ(contains(journal->created, "window-1"), row.announced);
        EXPECT_EQ(popup_left, row.announced) << "a pop-up without a web view goes";
        EXPECT_FALSE(opener_record_kept) << "the answered request's record, with its environment";
        ASSERT_TRUE(result.args && result.args->deferral);
        // The deferral is completed once in every row, failed ones included; an opener left
        // waiting would give 0 here and a doubled answer 2. The web view is put in place only in
        // the row that announces the pop-up.
        EXPECT_EQ(result.args->deferral->completed, 1);
        EXPECT_EQ(result.args->new_window_puts, row.announced ? 1 : 0);
        // Lets go of this row's engine objects before the next row starts, since that row reads
        // environment->controllers.at(0) and must find its own main window there.
        result = {};
        environment->forget();
    }
}

TEST_F(EngineApp, BrowserProcessExitGivesEachWindowAWebViewInOneNewEnvironmentOnItsPage) {
    std::vector<HWND> native;
    // Marks a place in the engine's call list. The pages are first visited before the exit, so a
    // search from the start would find those visits and prove nothing about the renewal.
    int renewed_from = 0;
    auto status = run_app(
        [&](const App& app) -> Result<void> {
            WindowOptions other = main_options();
            other.label = "other";
            for (auto options : {main_options(), other}) {
                auto window = app.build_window(std::move(options));
                if (!window) return plenora::unexpected(window.error());
                native.push_back(dynamic_cast<Win32WindowCore*>(window->core().get())->hwnd());
            }
            auto* core = dynamic_cast<Win32App*>(app.core().get());
            // Ends the run once both windows are back on their pages. The two Navigate calls made
            // by the test itself come while made holds one environment and are skipped; after the
            // renewal it holds two, so the calls count 1 and 2, and the second closes the windows.
            engine.sink = [this, core, back = 0](const std::string& call) mutable {
                // rfind with position 0 looks only at the start of the text, so it is a prefix
                // test.
                if (call.rfind("Navigate https://plenora.test/", 0) != 0 || made.size() != 2) return;
                if (++back == 2)
                    core->post([core] {
                        for (const auto& window : core->windows()) (void)window.close();
                    });
            };
            // Each page goes on to a page of its own.
            const wchar_t* pages[] = {L"https://plenora.test/inbox", L"https://plenora.test/other"};
            for (int i = 0; i < 2; ++i) made.at(0)->controllers.at(i)->view()->Navigate(pages[i]);
            settle();
            renewed_from = static_cast<int>(engine.calls.size());
            // The engine tells every web view of the browser that ended.
            for (int i = 0; i < 2; ++i)
                made[0]->controllers[i]->view()->process_failed(
                    COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
            return {};
        },
        3);
    engine.sink = nullptr;
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(*status, 0);
    ASSERT_EQ(made.size(), 2u) << "one new environment for both windows";
    ASSERT_EQ(made[1]->controllers.size(), 2u);
    std::vector<HWND> parents;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(made[0]->controllers[i]->closes, 1);
        parents.push_back(made[1]->controllers[i]->parent);
        EXPECT_EQ(made[1]->controllers[i]->view()->scripts,
                  (std::vector<std::wstring>{L"marker()"}));
    }
    // The order in which the windows get their new web views is not part of the check, so both
    // lists are sorted before they are compared.
    std::sort(parents.begin(), parents.end());
    std::sort(native.begin(), native.end());
    EXPECT_EQ(parents, native) << "each in its own window";
    EXPECT_GE(engine.find("Navigate https://plenora.test/inbox", renewed_from), 0);
    EXPECT_GE(engine.find("Navigate https://plenora.test/other", renewed_from), 0);
    // The same two entries as before the exit: a window that gets a new web view is not announced
    // a second time.
    EXPECT_EQ(journal->created, (std::vector<std::string>{"main", "other"}));
}

// What a user sees of the question, read from another thread while it is up.
struct SeenDialog {
    std::wstring title;
    std::vector<std::wstring> texts;  // of its controls
    // Both flags start at the wrong answer, so a dialog that never appeared fails the expectations
    // instead of passing with defaults.
    bool open_enabled_at_first = true;
    bool cancel_is_default = false;
};

// Returns the first visible top-level dialog of this process, or null when none is up at the
// moment. Callers that expect one have to ask repeatedly.
HWND find_dialog() {
    struct Search {
        HWND found = nullptr;
    } search;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            // EnumWindows goes through the windows of all programs on the desktop, so the process
            // is compared as well as the class. #32770 is the system's class name for dialogs.
            // Returning FALSE stops the enumeration at the first match.
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (process != GetCurrentProcessId() || std::wstring(name) != L"#32770" ||
                !IsWindowVisible(window))
                return TRUE;
            reinterpret_cast<Search*>(data)->found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND button_of(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// Plays the user: waits for the dialog, reads it, waits for its buttons to
// take input and clicks the button with the id.
SeenDialog answer_dialog(int id) {
    SeenDialog seen;
    HWND dialog = nullptr;
    // At most 1200 tries of 50 ms, about 60 seconds. The limit matters because the test joins this
    // thread: if no dialog comes, the function returns the untouched SeenDialog and the join still
    // ends.
    for (int i = 0; i < 1200 && !(dialog = find_dialog()); ++i) Sleep(50);
    if (!dialog) return seen;
    wchar_t text[512];
    GetWindowTextW(dialog, text, 512);
    seen.title = text;
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM data) -> BOOL {
            wchar_t words[512] = {};
            GetWindowTextW(child, words, 512);
            reinterpret_cast<SeenDialog*>(data)->texts.emplace_back(words);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    HWND open = button_of(dialog, win32::kOpenButton);
    HWND cancel = button_of(dialog, IDCANCEL);
    // Read directly after the dialog was found and before the wait below, since the buttons become
    // enabled on their own after a moment.
    seen.open_enabled_at_first = open && IsWindowEnabled(open);
    seen.cancel_is_default =
        cancel && (GetWindowLongW(cancel, GWL_STYLE) & BS_DEFPUSHBUTTON) == BS_DEFPUSHBUTTON;
    HWND target = button_of(dialog, id);
    // A disabled button ignores a click, so the click waits for it, again for up to 60 seconds.
    // SendMessageW returns only after the dialog's own thread has handled the click.
    for (int i = 0; i < 1200 && target && !IsWindowEnabled(target); ++i) Sleep(50);
    if (target) SendMessageW(target, BM_CLICK, 0, 0);
    return seen;
}

// The shell's execute call and the task dialog run message loops of their
// own: inside an engine callback they would run the program's posted work
// there. The decision is made in the callback, the rest comes after it.
TEST_F(EngineApp, HandOffsAndTheirQuestionsComeAfterTheEngineCallback) {
    struct Call {
        std::wstring file;
        bool inside;
    };
    std::vector<Call> shell;
    // Replaces the shell call with one that notes the file and whether an engine callback was on
    // the stack. The lambda refers to a local vector, so the real function has to be put back
    // before the test returns.
    win32::shell_execute_call() = [&shell](SHELLEXECUTEINFOW* info) {
        shell.push_back({info->lpFile, win32::in_engine_callback()});
        return TRUE;
    };
    std::vector<std::string> answers;
    // A value the test cannot reach by counting, so the check for 0 fails if the hook ends early.
    std::size_t shell_calls_in_callback = 99;
    SeenDialog opened, cancelled;
    // The dialog runs its own loop on the main thread and blocks it, so the answers must come from
    // a second thread: first Open, then Cancel.
    std::thread user([&] {
        opened = answer_dialog(win32::kOpenButton);
        cancelled = answer_dialog(IDCANCEL);
    });
    fake_webview2::WebView* view = nullptr;
    auto status = run_app([&](const App& app) -> Result<void> {
        const auto* system = app.module<SystemHandOff>();
        WindowOptions options = main_options();
        options.on_navigation = [&, app, system](const NavigationRequest& request) {
            // The window's ordinary first page passes here. Only the zoommtg links go on to the
            // hand-off, and those come after the build, when app.window("main") can find the
            // window.
            if (request.url.scheme() != "zoommtg") return NavigationDecision::Proceed;
            (void)system->pass("mailto:a@example.org?subject=x y");
            system->ask(*app.window("main"), {"example.org", "zoommtg"},
                            [&, app](HandOffAnswer answer) {
                                answers.push_back(
                                    std::string(answer == HandOffAnswer::Open ? "Open" : "Cancel") +
                                    (win32::in_engine_callback() ? " inside" : ""));
                                // The page asks again once it has its answer.
                                if (answers.size() == 1)
                                    view->navigation_starting(L"zoommtg://zoom.us/join?confno=2");
                                else
                                    for (const auto& window : app.windows()) (void)window.close();
                            });
            return NavigationDecision::Cancel;
        };
        auto window = app.build_window(std::move(options));
        if (!window) return plenora::unexpected(window.error());
        view = environment->controllers.at(0)->view().get();
        // True means the navigation was stopped. When the call returns, the decision has been made
        // but the shell has not been called yet, which the next line records.
        EXPECT_TRUE(view->navigation_starting(L"zoommtg://zoom.us/join?confno=1"));
        shell_calls_in_callback = shell.size();
        return {};
    });
    // Joined before the first ASSERT, which would return from the test: destroying a thread that
    // is still joinable ends the whole program. The real shell call is restored here for the same
    // reason.
    user.join();
    win32::shell_execute_call() = ShellExecuteExW;
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_EQ(shell_calls_in_callback, 0u) << "nothing reaches the shell inside the callback";
    ASSERT_EQ(shell.size(), 2u);
    for (const auto& call : shell) {
        // The space in the subject reaches the shell as %20, so the link is passed in its
        // normalised form rather than as it was written.
        EXPECT_EQ(call.file, L"mailto:a@example.org?subject=x%20y");
        EXPECT_FALSE(call.inside);
    }
    EXPECT_EQ(answers, (std::vector<std::string>{"Open", "Cancel"}));
    EXPECT_EQ(opened.title, L"Plenora");
    EXPECT_NE(std::find(opened.texts.begin(), opened.texts.end(),
                        L"example.org wants to open a zoommtg link"),
              opened.texts.end())
        << "the question is shown";
    EXPECT_NE(std::find(opened.texts.begin(), opened.texts.end(), L"&Open"), opened.texts.end());
    EXPECT_FALSE(opened.open_enabled_at_first) << "no input in the first half second";
    EXPECT_TRUE(opened.cancel_is_default);
    EXPECT_EQ(cancelled.title, L"Plenora");
}

TEST_F(EngineApp, WebViewThatCannotBeMadeAnewEndsTheProgramWithADiagnostic) {
    // The statement runs in a child process, because the program is expected to exit. The parent
    // compares the exit code and matches the child's standard error against the pattern, where the
    // parentheses are escaped as it is a regular expression.
    EXPECT_EXIT(
        {
            (void)run_app(
                [&](const App& app) -> Result<void> {
                    auto window = app.build_window(main_options());
                    if (!window) return plenora::unexpected(window.error());
                    // The application may make one environment, and the main window has used it.
                    // The request for another gets E_FAIL, which is the 0x80004005 in the expected
                    // message.
                    made.at(0)->controllers.at(0)->view()->process_failed(
                        COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED);
                    return {};
                },
                1);
            std::exit(0);  // not reached when the fault ends the program
        },
        ::testing::ExitedWithCode(1),
        "WebView2: the browser process ended and no new web view could be made: WebView2 could "
        "not start \\(0x80004005\\)");
}

// ---- Download progress on the taskbar ----

// Stands in for the shell's ITaskbarList3: records the progress calls.
class FakeTaskbar final : public ITaskbarList3 {
public:
    std::vector<std::string> calls;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        *out = nullptr;
        // Answers for IUnknown and the three interfaces of the inheritance chain, for which one
        // pointer serves. For anything else the out pointer stays null.
        if (!IsEqualGUID(riid, IID_IUnknown) && !IsEqualGUID(riid, __uuidof(ITaskbarList)) &&
            !IsEqualGUID(riid, __uuidof(ITaskbarList2)) &&
            !IsEqualGUID(riid, __uuidof(ITaskbarList3)))
            return E_NOINTERFACE;
        *out = static_cast<ITaskbarList3*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is copied first because the object, and its member with it, no longer exists
        // after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND window, ULONGLONG done,
                                               ULONGLONG total) override {
        calls.push_back(on(window) + "SetProgressValue " + std::to_string(done) + "/" +
                        std::to_string(total));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND window, TBPFLAG flags) override {
        static const std::map<int, std::string> names = {{TBPF_NOPROGRESS, "NOPROGRESS"},
                                                         {TBPF_INDETERMINATE, "INDETERMINATE"},
                                                         {TBPF_NORMAL, "NORMAL"},
                                                         {TBPF_ERROR, "ERROR"},
                                                         {TBPF_PAUSED, "PAUSED"}};
        // at throws for a value that is not in the table, such as a combination of flags, so an
        // unexpected state cannot pass unnoticed.
        calls.push_back(on(window) + "SetProgressState " + names.at(flags));
        return S_OK;
    }
    HWND main = nullptr;  // calls on another window say so

// Gives the methods these tests have no use for a body that answers E_NOTIMPL. The commas in a
// signature lie inside its own parentheses, so the macro still receives one argument.
#define FAKE_TASKBAR_UNUSED(signature) \
    HRESULT STDMETHODCALLTYPE signature override { return E_NOTIMPL; }
    FAKE_TASKBAR_UNUSED(HrInit())
    FAKE_TASKBAR_UNUSED(AddTab(HWND))
    FAKE_TASKBAR_UNUSED(DeleteTab(HWND))
    FAKE_TASKBAR_UNUSED(ActivateTab(HWND))
    FAKE_TASKBAR_UNUSED(SetActiveAlt(HWND))
    FAKE_TASKBAR_UNUSED(MarkFullscreenWindow(HWND, WINBOOL))
    FAKE_TASKBAR_UNUSED(RegisterTab(HWND, HWND))
    FAKE_TASKBAR_UNUSED(UnregisterTab(HWND))
    FAKE_TASKBAR_UNUSED(SetTabOrder(HWND, HWND))
    FAKE_TASKBAR_UNUSED(SetTabActive(HWND, HWND, DWORD))
    FAKE_TASKBAR_UNUSED(ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON))
    FAKE_TASKBAR_UNUSED(ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON))
    FAKE_TASKBAR_UNUSED(ThumbBarSetImageList(HWND, HIMAGELIST))
    FAKE_TASKBAR_UNUSED(SetOverlayIcon(HWND, HICON, LPCWSTR))
    FAKE_TASKBAR_UNUSED(SetThumbnailTooltip(HWND, LPCWSTR))
    FAKE_TASKBAR_UNUSED(SetThumbnailClip(HWND, RECT*))
#undef FAKE_TASKBAR_UNUSED

private:
    // Calls for the main window stay without a prefix and match the expected texts. Any other
    // handle gets the prefix, and so does every real window as long as main is still null.
    std::string on(HWND window) const { return window == main ? "" : "(other window) "; }
    // Starts at 1 for the creator; the fixture's deleter gives that reference back.
    ULONG references_ = 1;
};

// The taskbar's calls for what the download progress shows.
std::vector<std::string> taskbar_calls(const ProgressView& view) {
    // The value comes before the state, and the tests compare in that order. A view at 250
    // permille gives 250/1000 and then NORMAL; an error is a full bar, 1000/1000, in the error
    // state.
    switch (view.state) {
        case ProgressState::Hidden:
            return {"SetProgressState NOPROGRESS"};
        case ProgressState::Indeterminate:
            return {"SetProgressState INDETERMINATE"};
        case ProgressState::Normal:
            return {"SetProgressValue " + std::to_string(view.permille) + "/1000",
                    "SetProgressState NORMAL"};
        case ProgressState::Error:
            return {"SetProgressValue 1000/1000", "SetProgressState ERROR"};
    }
    return {};
}

// Adds to the engine fixture a taskbar that records, a clock that stands still until a test moves
// it, and a switch for whether the program is in front. Call use_seams before main_window, which
// sends the button message that makes the program draw its progress.
class TaskbarProgressTest : public EngineApp {
protected:
    // The seams over the fake taskbar (none when `with_taskbar` is false), a
    // clock the test moves and flashes it records.
    void use_seams(Win32App& core, bool with_taskbar = true) {
        win32::TaskbarSeams seams;
        seams.taskbar = [this, with_taskbar] {
            // Counts requests, not successes, so the test without a taskbar list can see how often
            // the program asked.
            ++taskbars_asked;
            return with_taskbar ? com_ptr<ITaskbarList3>::retain(taskbar.get())
                                : com_ptr<ITaskbarList3>();
        };
        seams.flash = [this](const FLASHWINFO& info) { flashes.push_back(info); };
        // Read through the fixture at each call, so a test can change active or now in the middle
        // of a run.
        seams.program_active = [this] { return active; };
        seams.now = [this] { return now; };
        seams.wake_after = [](std::chrono::milliseconds) {};  // the test ticks itself
        core.set_taskbar_seams(std::move(seams));
    }

    // Builds "main" and tells it that its taskbar button exists.
    HWND main_window(const App& app) {
        WindowOptions options = main_options();
        options.on_download = [](DownloadEvent&) { return DownloadDecision::Allow; };
        auto window = app.build_window(std::move(options));
        if (!window) return nullptr;
        const HWND hwnd = dynamic_cast<Win32WindowCore*>(window->core().get())->hwnd();
        // Must be set before the message is sent. SendMessageW runs the window's handler before it
        // returns, and progress calls made there would otherwise be noted as belonging to another
        // window.
        taskbar->main = hwnd;
        SendMessageW(hwnd, win32::taskbar_button_created_message(), 0, 0);
        return hwnd;
    }

    // A download of the main window, announced by the fake engine.
    com_ptr<DownloadOperation> download(std::optional<std::uint64_t> total) {
        com_ptr<DownloadOperation> operation;
        // The running number gives each download of a test a name of its own: progress-1.bin,
        // progress-2.bin and so on, in the temporary directory.
        const std::wstring name = L"progress-" + std::to_wstring(++downloads) + L".bin";
        // An unknown size is announced as -1. The call fills operation, through which the test
        // then plays the bytes and the end of the download.
        environment->controllers.at(0)->view()->download_starting(
            L"https://plenora.test/" + name,
            (std::filesystem::temp_directory_path() / name).wstring(), &operation,
            total ? static_cast<INT64>(*total) : -1);
        return operation;
    }

    void pass(std::chrono::milliseconds time, Win32App& core) {
        // Time moves first, so that the tick already sees the new time. No timer runs beside this,
        // because wake_after does nothing here.
        now += time;
        core.taskbar().tick();
    }

    // The deleter calls Release instead of delete, so the fake goes only when references taken
    // through the seam are gone too.
    std::unique_ptr<FakeTaskbar, void (*)(FakeTaskbar*)> taskbar{
        new FakeTaskbar, [](FakeTaskbar* t) { t->Release(); }};
    std::vector<FLASHWINFO> flashes;
    DownloadProgress::Clock::time_point now{};
    bool active = true;
    int taskbars_asked = 0;
    int downloads = 0;
};

TEST_F(TaskbarProgressTest, TheMainWindowsButtonShowsTheCombinedProgressOfItsDownloads) {
    const auto rows = plenora::testing::progress_cases();
    std::vector<std::vector<std::string>> shown;  // by row
    auto status = run_app([&](const App& app) -> Result<void> {
        auto& core = *dynamic_cast<Win32App*>(app.core().get());
        use_seams(core);
        if (!main_window(app)) return fail("no main window");
        for (const auto& row : rows) {
            taskbar->calls.clear();
            now += std::chrono::hours(1);  // long after anything the last row showed
            // Every download starts, then the bytes come, then they end.
            std::vector<com_ptr<DownloadOperation>> operations;
            // All downloads of a row start before any receives bytes or ends, so the row is shown
            // as one combined batch and not as several in succession.
            for (const auto& entry : row.batch) operations.push_back(download(entry.figures.total));
            for (std::size_t i = 0; i < row.batch.size(); ++i)
                operations[i]->receive(static_cast<INT64>(row.batch[i].figures.received));
            for (std::size_t i = 0; i < row.batch.size(); ++i) {
                if (row.batch[i].status == DownloadStatus::Completed)
                    operations[i]->change_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
                if (row.batch[i].status == DownloadStatus::Failed)
                    operations[i]->change_state(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
            }
            pass(DownloadProgress::kInterval, core);
            // Copied before the clean-up below, whose own calls must not count for this row. The
            // checks wait until after the run, as ASSERT macros return without a value and cannot
            // be used in a hook that returns a Result.
            shown.push_back(taskbar->calls);
            // The next row begins on a plain button.
            for (auto& operation : operations)
                operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
            pass(std::chrono::hours(1), core);
        }
        environment->controllers.at(0)->view()->window_close_requested();
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    ASSERT_EQ(shown.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE(rows[r].name);
        if (rows[r].batch.empty()) {
            EXPECT_TRUE(shown[r].empty()) << "nothing shown before any download";
            continue;
        }
        const auto expected = taskbar_calls(rows[r].view);
        ASSERT_GE(shown[r].size(), expected.size());
        // Only the last calls are compared, since the starts and the first bytes may have drawn
        // states in between. With two expected calls and five recorded, the last two count.
        EXPECT_EQ(std::vector<std::string>(shown[r].end() - expected.size(), shown[r].end()),
                  expected);
    }
}

TEST_F(TaskbarProgressTest, ALaterButtonShowsWhatRunsAndTheWindowFlashesUntilTheUserIsBack) {
    std::vector<std::string> before_button, on_button;
    HWND main = nullptr;
    auto status = run_app([&](const App& app) -> Result<void> {
        auto& core = *dynamic_cast<Win32App*>(app.core().get());
        use_seams(core);
        auto window = app.build_window(main_options());
        if (!window) return plenora::unexpected(window.error());
        main = dynamic_cast<Win32WindowCore*>(window->core().get())->hwnd();
        taskbar->main = main;
        // Announced before the window has heard of its taskbar button. The progress is followed
        // all the same, so the message sent later finds 250 of 1000 to show.
        auto operation = download(1000);
        operation->receive(250);
        pass(DownloadProgress::kInterval, core);
        before_button = taskbar->calls;
        SendMessageW(main, win32::taskbar_button_created_message(), 0, 0);
        on_button = taskbar->calls;
        // The program must be in the background when the download ends for the window to flash.
        // WM_ACTIVATE then plays the user's return, which is expected to stop the flashing: one
        // start and one stop, in that order.
        active = false;
        operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED);
        SendMessageW(main, WM_ACTIVATE, WA_ACTIVE, 0);
        environment->controllers.at(0)->view()->window_close_requested();
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    EXPECT_TRUE(before_button.empty()) << "no button, no taskbar asked for";
    EXPECT_EQ(on_button,
              (std::vector<std::string>{"SetProgressValue 250/1000", "SetProgressState NORMAL"}));
    ASSERT_EQ(flashes.size(), 2u);
    EXPECT_EQ(flashes[0].hwnd, main);
    EXPECT_EQ(flashes[0].dwFlags, static_cast<DWORD>(FLASHW_TRAY | FLASHW_TIMERNOFG));
    EXPECT_EQ(flashes[1].hwnd, main);
    EXPECT_EQ(flashes[1].dwFlags, static_cast<DWORD>(FLASHW_STOP));
}

TEST_F(TaskbarProgressTest, AShellWithoutATaskbarListGetsNoCalls) {
    auto status = run_app([&](const App& app) -> Result<void> {
        auto& core = *dynamic_cast<Win32App*>(app.core().get());
        use_seams(core, false);
        // This sends the button message, so the window does have a button; what is absent is the
        // list to draw on. The steps after it go through normal progress, an error and the end of
        // the error's time.
        if (!main_window(app)) return fail("no main window");
        auto operation = download(1000);
        operation->receive(500);
        pass(DownloadProgress::kInterval, core);
        operation->change_state(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED);
        pass(DownloadProgress::kErrorHold, core);
        environment->controllers.at(0)->view()->window_close_requested();
        return {};
    });
    ASSERT_TRUE(status) << status.error().message;
    // Asked once although several updates follow: the empty answer is remembered, not fetched anew
    // at each tick.
    EXPECT_EQ(taskbars_asked, 1);
    EXPECT_TRUE(taskbar->calls.empty());
}

}  // namespace
