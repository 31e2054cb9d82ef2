/*
 * Obtains the app's browser environment and moves it into the view binding; if there is none, its
 * error is returned and nothing is bound.
 */
#include "host/win32_webview2/window_view.hpp"

#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/view_binding.hpp"

namespace plenora::host::win32 {

Result<std::unique_ptr<WindowView>> create_window_view(Win32App& app, Win32WindowCore& window) {
    auto environment = app.browser_environment();
    if (!environment) return unexpected(environment.error());
    return bind_view_controller(app, window, std::move(*environment));
}

}  // namespace plenora::host::win32
