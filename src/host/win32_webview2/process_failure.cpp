#include "host/win32_webview2/process_failure.hpp"

namespace plenora::host::win32 {

using namespace webview2;

bool ProcessFailures::too_often(std::deque<Clock::time_point>& recent, Clock::time_point now) {
    while (!recent.empty() && now - recent.front() >= kSpan) recent.pop_front();
    recent.push_back(now);
    return recent.size() >= static_cast<std::size_t>(kLimit);
}

ProcessFailureAction ProcessFailures::failed(COREWEBVIEW2_PROCESS_FAILED_KIND kind,
                                             Clock::time_point now) {
    switch (kind) {
        case COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED:
            // Whatever the reason, one the engine ended as unresponsive too.
            return too_often(render_exits_, now) ? ProcessFailureAction::KeepEnginePage
                                                 : ProcessFailureAction::Reload;
        case COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED:
            return too_often(browser_exits_, now) ? ProcessFailureAction::GiveUp
                                                  : ProcessFailureAction::NewWebView;
        default:
            // A page that is only unresponsive may answer again, and the engine
            // reports it every few seconds meanwhile; a frame's, the GPU's or a
            // utility's process is the engine's to restart.
            return ProcessFailureAction::None;
    }
}

}  // namespace plenora::host::win32
