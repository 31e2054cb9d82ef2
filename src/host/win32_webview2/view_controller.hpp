// One window's web view in the engine (the engine's controller and web view):
// its settings, document-start scripts, the local origin, and the engine
// events that reach the window's handlers (navigation, pop-ups, downloads,
// title, window.close()), and its recovery when an engine process behind it
// fails.
#pragma once

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "host/assets.hpp"
#include "host/download_progress.hpp"
#include "host/error.hpp"
#include "host/win32_webview2/com_ptr.hpp"
#include "host/win32_webview2/webview2.hpp"
#include "host/window.hpp"

namespace plenora::host::win32 {

// The browser process behind `ended` exited: the environment to make web views
// in from now on, made anew once for all the windows of the old one.
using EnvironmentRenewal = std::function<Result<com_ptr<webview2::ICoreWebView2Environment>>(
    webview2::ICoreWebView2Environment* ended)>;

struct ViewControllerSetup {
    com_ptr<webview2::ICoreWebView2Environment> environment;  // the application's one
    HWND parent = nullptr;
    std::weak_ptr<WindowCore> window;  // handed to the title follower; closed by window.close()
    WindowOptions options;             // the first page, scripts, handlers and opener
    AssetTable assets;
    // Dispatches messages until done() holds; false when the loop is ending.
    std::function<bool(const std::function<bool()>& done)> pump;
    // Runs a job after the current message: nothing is destroyed inside an
    // engine callback.
    std::function<void(std::function<void()>)> post;
    // A pop-up's web view has been taken by the engine: the window may now be
    // announced and shown.
    std::function<void()> handed_over;
    // A pop-up got no web view after all: the window must go (called posted).
    std::function<void()> failed;
    // Where every window's downloads are counted for the taskbar.
    std::weak_ptr<DownloadProgress> download_progress;
    // Where a web view whose browser process ended is made anew.
    EnvironmentRenewal renew_environment;
    // The web view is gone and cannot be made anew: an internal fault, which
    // ends the program with this diagnostic.
    std::function<void(const std::string& diagnostic)> fault;
};

class ViewController {
public:
    // A window without an opener waits (in a nested loop) until its web view
    // is ready and has started on its first page, and fails if the engine
    // fails. One built for an opener returns at once; the pop-up request's
    // answer hands its web view over later.
    static Result<std::unique_ptr<ViewController>> create(ViewControllerSetup setup);
    ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    // What the window tells its web view.
    void resized(const RECT& client);
    void moved();
    void visibility_changed(bool visible);
    void focus();
    // WM_DESTROY: the controller is closed and every engine object released.
    void closing();

    struct State;

private:
    explicit ViewController(std::shared_ptr<State> state) : state_(std::move(state)) {}
    std::shared_ptr<State> state_;
};

}  // namespace plenora::host::win32
