/*
 * Binds the policy functions to the running app: its external opener, the local origin's scheme
 * and the native download placement. The handlers returned own what they capture, so they can
 * outlive the call that made them.
 */
#include "policy/handlers.hpp"

#include <utility>

#include "host/opener.hpp"
#include "host/platform.hpp"
#include "policy/download.hpp"
#include "policy/handoff.hpp"
#include "policy/navigation.hpp"
#include "policy/popup.hpp"

namespace plenora::policy {

namespace {

// The external-opener module's open; its outcome changes no answer.
SystemOpen system_open(host::App app) {
    // The module is looked up on each call; if it is not registered, the URL is dropped without an
    // error.
    return [app = std::move(app)](std::string_view href) {
        if (const auto* opener = app.module<host::ExternalOpener>()) (void)opener->open(href);
    };
}

}  // namespace

host::NavigationHandler navigation_handler(host::App app) {
    return make_navigation_handler(std::string(host::local_origin_scheme()),
                                   system_open(std::move(app)));
}

host::NewWindowHandler popup_handler(host::App app, std::string service_domain) {
    // Must copy app before the next statement moves it away.
    SystemOpen open = system_open(app);
    return make_popup_handler(std::move(app), service_domain, std::move(open));
}

host::DownloadHandler download_handler() {
    return make_download_handler(host::native_placement());
}

}  // namespace plenora::policy
