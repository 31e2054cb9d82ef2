// The application on Win32: the message loop on the main (STA) thread,
// posted work on a message-only window, the live windows and the modules.
#pragma once

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/app.hpp"
#include "host/win32_webview2/download_progress.hpp"
#include "host/win32_webview2/environment.hpp"
#include "host/win32_webview2/window_view.hpp"

namespace plenora::host::win32 {

class Win32WindowCore;

// How a window gets its web view (create_window_view); tests that need only
// the native window replace it.
using WindowViewFactory =
    std::function<Result<std::unique_ptr<WindowView>>(Win32App&, Win32WindowCore&)>;

inline constexpr wchar_t kWindowClass[] = L"PlenoraWindow";

class Win32App final : public AppCore, public std::enable_shared_from_this<Win32App> {
public:
    Win32App(Config config, std::vector<std::unique_ptr<Module>> modules, SetupHook setup);
    ~Win32App() override;
    Win32App(const Win32App&) = delete;
    Win32App& operator=(const Win32App&) = delete;

    // The message-only window for posted work; fails without one.
    Result<void> start();

    const Config& config() const override { return config_; }
    std::optional<Window> window(std::string_view label) const override;
    std::vector<Window> windows() const override;
    Result<std::vector<Monitor>> monitors() const override;
    Result<Window> build_window(WindowOptions options) override;
    ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int status) override;

    Result<int> run();

    App handle() { return App(shared_from_this()); }
    HICON icon() const { return icon_; }
    bool dark() const { return dark_; }
    void set_web_view_factory(WindowViewFactory factory) { web_view_factory_ = std::move(factory); }
    // Where the engine comes from; tests give it a fake one.
    BrowserEnvironment& environment() { return environment_; }
    // The one environment of the application, created by the first window
    // that asks (waiting in a nested loop); the missing-runtime notice has
    // been shown when it fails for want of a runtime.
    Result<com_ptr<webview2::ICoreWebView2Environment>> browser_environment();

    const std::vector<std::shared_ptr<Win32WindowCore>>& window_cores() const { return windows_; }
    // Download progress on the taskbar; tests give it their own seams
    // before the first window.
    TaskbarProgress& taskbar() { return *taskbar_; }
    void set_taskbar_seams(TaskbarSeams seams);

    // Runs job on the loop thread after the current message, also inside
    // a modal or nested loop.
    void post(std::function<void()> job);
    // Dispatches messages until done() holds. A WM_QUIT met on the way is
    // posted again for the outer loop, and the wait ends with false.
    bool pump_until(const std::function<bool()>& done);

    // Called by the windows.
    void window_event(Win32WindowCore& window, const WindowEvent& event);
    void window_destroyed(Win32WindowCore& window);
    void window_activated() { taskbar_->window_activated(); }
    void color_setting_changed();
    // WM_ENDSESSION (the session is ending): Windows ends the process after
    // the message without WM_CLOSE or WM_DESTROY, so the normal end's work
    // is done now, once.
    void session_ending();

private:
    enum class Phase { Built, Starting, Running, Ended };
    static LRESULT CALLBACK host_proc(HWND, UINT, WPARAM, LPARAM) noexcept;
    void on_ready();
    void run_posted();
    // The modules' exit event, then the tracked resources; at most once.
    void finish();

    Config config_;
    std::vector<std::unique_ptr<Module>> modules_;
    SetupHook setup_;
    WindowViewFactory web_view_factory_ = create_window_view;
    BrowserEnvironment environment_;
    HWND host_ = nullptr;
    HICON icon_ = nullptr;
    bool dark_ = false;
    std::deque<std::function<void()>> posted_;
    std::vector<std::shared_ptr<Win32WindowCore>> windows_;
    std::unique_ptr<TaskbarProgress> taskbar_;
    ResourceTable resources_;
    Phase phase_ = Phase::Built;
    bool finished_ = false;
    std::optional<Error> setup_error_;
};

}  // namespace plenora::host::win32
