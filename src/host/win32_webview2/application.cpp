/*
 * Takes an application from start-up to exit on one Win32 event-loop thread. AppBuilder::build
 * prepares the process, creates the core and sets up the modules; run() then posts a ready message
 * and pumps until a quit message arrives. phase_ goes from Built through Starting and Running to
 * Ended and decides which calls still act. A message-only window brings the ready signal, posted
 * jobs and the taskbar timer into host_proc. windows_ holds the windows whose build is complete,
 * and losing the last one while running ends the loop.
 */
#include "host/win32_webview2/application.hpp"

#include <objbase.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdio>

#include "host/win32_webview2/dpi.hpp"
#include "host/win32_webview2/icon.hpp"
#include "host/win32_webview2/message_loop.hpp"
#include "host/win32_webview2/theme.hpp"
#include "host/win32_webview2/wide.hpp"
#include "host/win32_webview2/window.hpp"

namespace plenora::host::win32 {

namespace {

constexpr wchar_t kHostClass[] = L"PlenoraHost";
constexpr UINT kReadyMessage = WM_APP + 1;
constexpr UINT kWorkMessage = WM_APP + 2;
constexpr UINT_PTR kProgressTimer = 1;

std::string error_text(const char* what, DWORD code) {
    return std::string(what) + " (error " + std::to_string(code) + ")";
}

Result<void> register_classes() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof(window_class);
    window_class.style = CS_HREDRAW | CS_VREDRAW;
    window_class.lpfnWndProc = Win32WindowCore::window_proc;
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour given in place of a brush must be raised by one, so that colour index 0 is
    // not taken for a null brush.
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    window_class.lpszClassName = kWindowClass;
    // A class stays registered for the life of the process, so a second build in the same process
    // finds it there and carries on.
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(error_text("cannot register the window class", GetLastError()));
    return {};
}

}  // namespace

Win32App::Win32App(Config config, std::vector<std::unique_ptr<Module>> modules, SetupHook setup)
    : config_(std::move(config)), modules_(std::move(modules)), setup_(std::move(setup)) {
    if (config_.default_icon) icon_ = icon_handle(*config_.default_icon);
    dark_ = system_prefers_dark();
    set_taskbar_seams(native_taskbar_seams());
}

void Win32App::set_taskbar_seams(TaskbarSeams seams) {
    // Only a missing wake_after is filled in; one supplied by the caller is kept. SetTimer with
    // the same ID replaces a pending timer, so at most one wake-up is outstanding. Until start()
    // has created host_, a request does nothing.
    if (!seams.wake_after)
        seams.wake_after = [this](std::chrono::milliseconds delay) {
            if (host_) SetTimer(host_, kProgressTimer, static_cast<UINT>(delay.count()), nullptr);
        };
    taskbar_ = std::make_unique<TaskbarProgress>(*this, std::move(seams));
}

Win32App::~Win32App() {
    // Windows still open when the last handle goes (run() never called).
    auto remaining = std::move(windows_);
    // windows_ was emptied by the move, so a window_destroyed call made during this loop erases
    // nothing and returns early, and the list being walked stays unchanged.
    for (auto& window : remaining) window->destroy();
    remaining.clear();
    if (host_) {
        // DestroyWindow sends messages to host_proc synchronously. With the pointer cleared they
        // go to DefWindowProcW instead of an object whose destructor is already running, where
        // shared_from_this would throw.
        SetWindowLongPtrW(host_, GWLP_USERDATA, 0);
        DestroyWindow(host_);
    }
    if (icon_) DestroyIcon(icon_);
}

Result<void> Win32App::start() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW host_class{};
    host_class.cbSize = sizeof(host_class);
    host_class.lpfnWndProc = host_proc;
    host_class.hInstance = instance;
    host_class.lpszClassName = kHostClass;
    if (!RegisterClassExW(&host_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return fail(error_text("cannot register the host window class", GetLastError()));
    // Posted work goes to a window, not the thread: thread messages are lost
    // while a modal loop (a dialog, a window move) runs.
    host_ = CreateWindowExW(0, kHostClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance,
                            nullptr);
    if (!host_) return fail(error_text("cannot create the host window", GetLastError()));
    // Messages sent while CreateWindowExW runs arrive before this pointer is set; host_proc finds
    // null and leaves them to the default procedure.
    SetWindowLongPtrW(host_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return {};
}

std::optional<Window> Win32App::window(std::string_view label) const {
    for (const auto& window : windows_)
        if (window->label() == label) return Window(window);
    return std::nullopt;
}

std::vector<Window> Win32App::windows() const {
    std::vector<Window> all;
    all.reserve(windows_.size());
    for (const auto& window : windows_) all.emplace_back(window);
    return all;
}

Result<std::vector<Monitor>> Win32App::monitors() const {
    std::vector<Monitor> all;
    // The lambda captures nothing so that it converts to the plain callback pointer, and the
    // result list travels through the LPARAM instead. A monitor whose details cannot be read is
    // left out, and returning TRUE continues with the next. Positions may be negative: left -1920
    // and right 0 give x -1920 and width 1920.
    auto collect = [](HMONITOR monitor, HDC, RECT*, LPARAM data) -> BOOL {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (GetMonitorInfoW(monitor, &info)) {
            const RECT& r = info.rcMonitor;  // the whole area, not the work area
            reinterpret_cast<std::vector<Monitor>*>(data)->push_back(
                Monitor{{r.left, r.top},
                        {static_cast<std::uint32_t>(std::max<LONG>(0, r.right - r.left)),
                         static_cast<std::uint32_t>(std::max<LONG>(0, r.bottom - r.top))}});
        }
        return TRUE;
    };
    if (!EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&all)))
        return fail("cannot list the monitors");
    return all;
}

Result<Window> Win32App::build_window(WindowOptions options) {
    if (phase_ == Phase::Ended) return fail("the application has ended");
    if (window(options.label))
        return fail("a window labelled \"" + options.label + "\" already exists");
    // Messages may be dispatched while the window and its view are being made, and a handler could
    // drop the last outside handle to the application.
    const auto keep = shared_from_this();
    auto core = Win32WindowCore::create(*this, std::move(options));
    if (!core) return unexpected(core.error());
    auto view = web_view_factory_(*this, **core);
    (*core)->forget_opener();
    // The window is not in windows_ yet, so it is destroyed explicitly here, and window_destroyed
    // ignores it rather than counting it as the last window closed.
    if (!view) {
        (*core)->destroy();
        return unexpected(view.error());
    }
    if (*view) (*core)->set_web_view(std::move(*view));
    // Findable by label only now that its build is complete: a second launch
    // handled meanwhile (the guard's message reaches nested loops too) finds
    // no window and does nothing.
    windows_.push_back(*core);
    // A web view that announces the window itself is left to do so; with no view, or one that does
    // not, the announcement is made here, after the window can be found by label.
    if (!(*core)->web_view() || !(*core)->web_view()->announces_window()) (*core)->announce();
    return Window(*core);
}

Result<com_ptr<webview2::ICoreWebView2Environment>> Win32App::browser_environment() {
    return environment_.ensure(config_, [this](const std::function<bool()>& done) {
        return pump_until(done);
    });
}

void Win32App::exit_process(int status) {
    resources_.clear();
    // TerminateProcess does not flush the C runtime's buffers, so pending output would be lost
    // without this.
    std::fflush(nullptr);
    // Like _exit: no static destructors, no DLL's detach code, which an
    // engine's threads might still be using.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    ExitProcess(static_cast<UINT>(status));
}

void Win32App::post(std::function<void()> job) {
    // Queued before the message is posted, and each message runs one job, so jobs run in the order
    // they were posted.
    posted_.push_back(std::move(job));
    PostMessageW(host_, kWorkMessage, 0, 0);
}

bool Win32App::pump_until(const std::function<bool()>& done) {
    while (!done()) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            // GetMessageW has taken WM_QUIT off the queue. Posting it again with the same exit
            // code lets the enclosing loop stop too, while false tells the caller that the wait
            // was cut short.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        if (got < 0) return false;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

void Win32App::run_posted() {
    if (posted_.empty()) return;
    // The job is moved out and removed before it runs, so a job that posts more work or pumps
    // messages itself finds the queue consistent and cannot be started twice.
    auto job = std::move(posted_.front());
    posted_.pop_front();
    if (job) job();
}

LRESULT CALLBACK Win32App::host_proc(HWND window, UINT message, WPARAM wparam,
                                     LPARAM lparam) noexcept {
    auto* app = reinterpret_cast<Win32App*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (app && message == kReadyMessage) {
        app->on_ready();
        return 0;
    }
    if (app && message == kWorkMessage) {
        // The job may release the last handle to the application; this reference keeps the object
        // alive until run_posted has returned.
        const auto keep = app->shared_from_this();
        app->run_posted();
        return 0;
    }
    if (app && message == WM_TIMER && wparam == kProgressTimer) {
        // Windows timers repeat until killed, so this makes the wake-up a single shot. Killing it
        // before tick() preserves any new timer that tick() arms through wake_after.
        KillTimer(window, kProgressTimer);
        const auto keep = app->shared_from_this();
        app->taskbar_->tick();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

void Win32App::window_event(Win32WindowCore& window, const WindowEvent& event) {
    const App app = handle();
    const Window target = window.handle();
    for (const auto& module : modules_) module->on_window_event(app, target, event);
}

void Win32App::window_destroyed(Win32WindowCore& window) {
    // Erasing the entry may drop the list's reference to the window, which is still used below for
    // its handle.
    const auto keep = window.shared_from_this();
    if (std::erase(windows_, keep) == 0) return;  // a window whose build failed
    taskbar_->window_gone(window.hwnd());
    // Before the loop is running, closing the last window posts nothing; on_ready makes the same
    // check once set-up is done.
    if (phase_ == Phase::Running && windows_.empty()) PostQuitMessage(0);
}

void Win32App::color_setting_changed() {
    dark_ = system_prefers_dark();
    for (const auto& window : windows_)
        if (window->alive()) apply_title_bar_theme(window->hwnd(), dark_);
}

void Win32App::session_ending() {
    // After this has called finish(), the loop may still end normally and run() call it again;
    // finished_ makes that second call do nothing.
    if (phase_ != Phase::Running) return;
    const auto keep = shared_from_this();
    finish();
}

void Win32App::finish() {
    if (finished_) return;
    // Set before the modules are called, so a module whose on_exit leads back here does not start
    // a second round. Resources are released after that, leaving them available to on_exit.
    finished_ = true;
    const App app = handle();
    for (const auto& module : modules_) module->on_exit(app);
    resources_.clear();
}

void Win32App::on_ready() {
    if (phase_ != Phase::Starting) return;
    const auto keep = shared_from_this();
    // Set before the set-up hook runs, so a session end or a last window closing during the hook
    // is handled as in a running application.
    phase_ = Phase::Running;
    if (setup_) {
        auto done = setup_(handle());
        if (!done) {
            // The error cannot be returned through the window procedure, so it is stored for run()
            // to return after the quit message has ended the loop. In that case run() does not
            // reach finish().
            setup_error_ = done.error();
            PostQuitMessage(1);
            return;
        }
    }
    // Nothing can open a window any more once none is left.
    if (windows_.empty()) PostQuitMessage(0);
}

Result<int> Win32App::run() {
    // An application runs once: phase_ does not return to Built, so a second or nested call is
    // refused.
    if (phase_ != Phase::Built) return fail("the application has already run");
    phase_ = Phase::Starting;
    const auto keep = shared_from_this();
    if (!PostMessageW(host_, kReadyMessage, 0, 0))
        return fail(error_text("cannot start the event loop", GetLastError()));
    run_message_loop();
    phase_ = Phase::Ended;
    if (setup_error_) return unexpected(*setup_error_);
    finish();
    return 0;
}

}  // namespace plenora::host::win32

namespace plenora::host {

Result<App> AppBuilder::build(Config config) && {
    using namespace win32;
    // Before any window: the guard's hidden window included.
    become_dpi_aware(start_up_dpi_awareness_calls());
    allow_dark_mode_for_process();
    // The shell's execute operation and the engine want a single-threaded
    // apartment on this, the loop's, thread.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // RPC_E_CHANGED_MODE means this thread already has COM initialised with another threading
    // model, so start-up continues; other failures end it.
    if (FAILED(com) && com != RPC_E_CHANGED_MODE) {
        char text[64];
        std::snprintf(text, sizeof(text), "cannot initialise COM (0x%08lX)",
                      static_cast<unsigned long>(com));
        return fail(text);
    }
    // Every copy groups with the installer's shortcut on the taskbar.
    SetCurrentProcessExplicitAppUserModelID(wide(config.identifier).c_str());
    if (auto registered = register_classes(); !registered) return unexpected(registered.error());

    auto core = std::make_shared<Win32App>(std::move(config), std::move(modules_),
                                           std::move(setup_));
    if (auto started = core->start(); !started) return unexpected(started.error());
    App app(core);
    // Modules are set up in list order, with the host window in place but the event loop not yet
    // running. The first failure abandons the build, and later modules are not set up.
    for (const auto& module : core->modules()) {
        auto ready = module->setup(app);
        if (!ready) return unexpected(ready.error());
    }
    return app;
}

Result<int> run(const App& app) {
    // The cast gives null both for an empty core and for one of another type, so the two cases
    // share the error below.
    auto* core = dynamic_cast<win32::Win32App*>(app.core().get());
    if (!core) return fail("not an application of this host");
    return core->run();
}

}  // namespace plenora::host
