// What a window's web view does when an engine process behind it fails: a
// page whose render process ended is reloaded, a web view whose browser
// process ended is made anew, and neither is repeated without end.
#pragma once

#include "host/crash_counter.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::host::win32 {

enum class ProcessFailureAction {
    None,            // the engine recovers by itself, or the page may still come back
    Reload,          // the engine shows its error page in place of the page; reload it
    KeepEnginePage,  // crashed too often: the engine's error page stays, with its own reload
    NewWebView,      // the web view is closed for good: a new one in the same window
    GiveUp,          // the browser keeps ending: an internal fault
};

// One window's recent failures.
class ProcessFailures {
public:
    using Clock = CrashCounter::Clock;

    ProcessFailureAction failed(webview2::COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                Clock::time_point now);

private:
    CrashCounter render_exits_;
    CrashCounter browser_exits_;
};

}  // namespace plenora::host::win32
