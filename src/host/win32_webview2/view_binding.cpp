/*
 * Connects one window to its web view: it fills a setup with the window's handle and options and
 * with callbacks into the application, has the controller created from it, and wraps the result in
 * the interface the window calls. The callbacks hold weak references and lock them at each call,
 * so a view keeps neither its window nor the application alive. For a window without an opener,
 * creation runs the application's loop through pump before it returns.
 */
#include "host/win32_webview2/view_binding.hpp"

#include <cstdio>
#include <cstdlib>

#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/view_controller.hpp"
#include "host/win32_webview2/window.hpp"

namespace plenora::host::win32 {

namespace {

class BoundViewController final : public WindowView {
public:
    BoundViewController(std::unique_ptr<ViewController> view, bool for_opener)
        : view_(std::move(view)), for_opener_(for_opener) {}
    void resized(const RECT& client) override { view_->resized(client); }
    void moved() override { view_->moved(); }
    void visibility_changed(bool visible) override { view_->visibility_changed(visible); }
    void focus() override { view_->focus(); }
    void closing() override { view_->closing(); }
    bool announces_window() const override { return for_opener_; }

private:
    std::unique_ptr<ViewController> view_;
    bool for_opener_;
};

}  // namespace

Result<std::unique_ptr<WindowView>> bind_view_controller(
    Win32App& app, Win32WindowCore& window,
    com_ptr<webview2::ICoreWebView2Environment> environment, EnvironmentRenewal renew) {
    ViewControllerSetup setup;
    setup.environment = std::move(environment);
    setup.parent = window.hwnd();
    setup.window = window.weak_from_this();
    setup.options = window.options();
    setup.assets = app.config().assets;
    setup.download_progress = app.taskbar().progress();
    const std::weak_ptr<Win32App> weak_app = app.weak_from_this();
    // With the application gone this returns false, which ViewController::create reports as the
    // program having ended before the web view was ready.
    setup.pump = [weak_app](const std::function<bool()>& done) {
        auto strong = weak_app.lock();
        return strong && strong->pump_until(done);
    };
    setup.post = [weak_app](std::function<void()> job) {
        if (auto strong = weak_app.lock()) strong->post(std::move(job));
    };
    const std::weak_ptr<Win32WindowCore> weak_window = window.weak_from_this();
    setup.handed_over = [weak_window] {
        if (auto strong = weak_window.lock()) strong->announce();
    };
    setup.failed = [weak_window] {
        if (auto strong = weak_window.lock()) strong->destroy();
    };
    // The ended environment is forgotten before a new one is asked for, so that the request is not
    // answered with the one whose browser is gone.
    if (!renew) {
        renew = [weak_app](webview2::ICoreWebView2Environment* ended)
            -> Result<com_ptr<webview2::ICoreWebView2Environment>> {
            auto strong = weak_app.lock();
            if (!strong) return fail("the application has ended");
            strong->environment().forget(ended);
            return strong->browser_environment();
        };
    }
    setup.renew_environment = std::move(renew);
    // Does not return. If the application is gone, or exit_process comes back, _Exit ends the
    // process; it flushes no streams and runs no destructors, hence the fflush before it.
    setup.fault = [weak_app](const std::string& diagnostic) {
        std::fprintf(stderr, "%s\n", diagnostic.c_str());
        if (auto strong = weak_app.lock()) strong->exit_process(EXIT_FAILURE);
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    };
    const bool for_opener = window.options().opener.has_value();
    auto view = ViewController::create(std::move(setup));
    if (!view) return unexpected(view.error());
    return std::unique_ptr<WindowView>(new BoundViewController(std::move(*view), for_opener));
}

}  // namespace plenora::host::win32
