#include "host/win32_webview2/web_view.hpp"

#include "host/win32_webview2/application.hpp"

namespace plenora::host::win32 {

Result<std::unique_ptr<WebView>> create_web_view(Win32App& app, Win32WindowCore&) {
    auto environment = app.browser_environment();
    if (!environment) return unexpected(environment.error());
    return fail("the WebView2 web view is not built yet");
}

}  // namespace plenora::host::win32
