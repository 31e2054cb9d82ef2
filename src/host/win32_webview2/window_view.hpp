// What a window asks of the view inside it, and how a window gets one: the
// seam that keeps window.cpp free of the engine.
#pragma once

#include <windows.h>

#include <memory>

#include "host/error.hpp"

namespace plenora::host::win32 {

class Win32App;
class Win32WindowCore;

// What the window tells its web view; view_binding.cpp implements it over a
// ViewController.
class WindowView {
public:
    virtual ~WindowView() = default;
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
Result<std::unique_ptr<WindowView>> create_window_view(Win32App& app, Win32WindowCore& window);

}  // namespace plenora::host::win32
