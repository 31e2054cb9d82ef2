#include "host/win32_webview2/web_view.hpp"

namespace plenora::host::win32 {

Result<std::unique_ptr<WebView>> create_web_view(Win32App&, Win32WindowCore&) {
    return fail("the WebView2 web view is not built yet");
}

}  // namespace plenora::host::win32
