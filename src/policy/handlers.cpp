#include "policy/handlers.hpp"

namespace plenora::policy {

host::NavigationHandler navigation_handler(host::App) {
    return [](const url::Url&) { return host::NavigationDecision::Proceed; };
}

host::NewWindowHandler popup_handler(host::App, std::string) {
    return [](const host::NewWindowRequest&) { return host::NewWindowResponse::refuse(); };
}

host::DownloadHandler download_handler() {
    return [](host::DownloadEvent&) { return host::DownloadDecision::Allow; };
}

}  // namespace plenora::policy
