// Binds a window's view controller to its window and the application: the
// loop it waits in, where posted work and downloads go, and how a web view
// whose browser process ended is made anew.
#pragma once

#include <memory>

#include "host/error.hpp"
#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/view_controller.hpp"
#include "host/win32_webview2/window_view.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::host::win32 {

// Builds window's web view in environment (the application's one): waits for
// it in the application's loop unless the window is built for an opener, in
// which case the window is announced once the engine has taken its web view,
// or destroyed if it never gets one. When its browser process ends, the web
// view is made anew in the environment renew gives (by default the
// application's, made anew); when that fails, the program ends with a
// diagnostic on standard error.
Result<std::unique_ptr<WindowView>> bind_view_controller(
    Win32App& app, Win32WindowCore& window,
    com_ptr<webview2::ICoreWebView2Environment> environment, EnvironmentRenewal renew = {});

}  // namespace plenora::host::win32
