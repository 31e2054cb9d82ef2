#include "host/win32_webview2/recovery.hpp"

namespace plenora::host::win32 {

using namespace webview2;

ProcessFailureAction ProcessFailures::failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                             Clock::time_point now) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            // Whatever the reason, one the engine ended as unresponsive too.
            return render_exits_.too_often(now) ? ProcessFailureAction::KeepEnginePage
                                                : ProcessFailureAction::Reload;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return browser_exits_.too_often(now) ? ProcessFailureAction::GiveUp
                                                 : ProcessFailureAction::NewWebView;
        default:
            // A page that is only unresponsive may answer again, and the engine
            // reports it every few seconds meanwhile; a frame's, the GPU's or a
            // utility's process is the engine's to restart.
            return ProcessFailureAction::None;
    }
}

}  // namespace plenora::host::win32
