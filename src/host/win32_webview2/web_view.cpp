/*
 * Gets the app's browser environment first, handing back its error if that fails, then moves the
 * environment into a new engine web view for the window.
 */
#include "host/win32_webview2/web_view.hpp"

#include "host/win32_webview2/application.hpp"
#include "host/win32_webview2/engine_web_view.hpp"

namespace plenora::host::win32 {

Result<std::unique_ptr<WebView>> create_web_view(Win32App& app, Win32WindowCore& window) {
    auto environment = app.browser_environment();
    if (!environment) return unexpected(environment.error());
    return make_engine_web_view(app, window, std::move(*environment));
}

}  // namespace plenora::host::win32
