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

ServiceOrigins service_of(std::string_view service_domain) {
    return service_origins(service_domain, host::local_origin_url(""));
}

// The external-opener module: its open's outcome changes no answer, and its
// question goes over the window, or is answered Cancel once that is gone.
HandOffSeams opener_seams(const host::App& app, std::string label) {
    SystemOpen open = [app](std::string_view href) {
        if (const auto* opener = app.module<host::ExternalOpener>()) (void)opener->open(href);
    };
    AskUser ask = [app, label = std::move(label)](host::HandOffQuestion question,
                                                  std::function<void(host::HandOffAnswer)> answer) {
        const auto* opener = app.module<host::ExternalOpener>();
        const auto window = app.window(label);
        if (!opener || !window) return answer(host::HandOffAnswer::Cancel);
        opener->confirm(*window, std::move(question), std::move(answer));
    };
    return {std::move(open), std::move(ask), &process_hand_off_consent()};
}

}  // namespace

host::NavigationHandler navigation_handler(host::App app, std::string label,
                                           std::string_view service_domain) {
    NavigationRules rules{std::string(host::local_origin_scheme()), service_of(service_domain)};
    return make_navigation_handler(std::move(rules), opener_seams(app, std::move(label)));
}

host::PopupHandler popup_handler(host::App app, std::string label,
                                     std::string_view service_domain) {
    HandOffSeams seams = opener_seams(app, std::move(label));
    return make_popup_handler(std::move(app), service_of(service_domain), std::move(seams));
}

host::DownloadHandler download_handler(std::string_view service_domain) {
    return make_download_handler(host::native_placement(),
                                 {service_of(service_domain), &process_download_allowance()});
}

}  // namespace plenora::policy
