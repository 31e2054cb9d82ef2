// The seam between a window and the engine's web view inside it.
#pragma once

#include <windows.h>

#include <memory>

#include "host/error.hpp"

namespace plenora::host::win32 {

class Win32App;
class Win32WindowCore;

// What the window tells its web view; the engine glue implements it.
class WebView {
public:
    virtual ~WebView() = default;
    virtual void resized(const RECT& /*client*/) {}
    virtual void moved() {}
    virtual void visibility_changed(bool /*visible*/) {}
    virtual void focus() {}
    // WM_DESTROY: the window goes; release the engine's objects.
    virtual void closing() {}
    // A pop-up's web view announces its window itself, once the engine has
    // taken it (or destroys the window unannounced).
    virtual bool announces_window() const { return false; }
};

// Gives a freshly created (hidden) window its web view: ensures the app's
// browser environment first, which shows the missing-runtime dialog and
// fails when there is no runtime. The window is not yet findable by label.
Result<std::unique_ptr<WebView>> create_web_view(Win32App& app, Win32WindowCore& window);

}  // namespace plenora::host::win32
