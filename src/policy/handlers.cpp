/*
 * Binds the policy rules to the running host. The navigation and pop-up handlers each get their
 * own hand-off seams, which look up the system module and the window when called, not when built.
 * Both point at one process-wide consent record, so an Open given through one also counts for the
 * other.
 */
#include "policy/handlers.hpp"

#include <utility>

#include "host/hand_off.hpp"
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

// The system hand-off module: what the system makes of a URL changes no
// answer, and its question goes over the window, or is answered Cancel once
// that is gone.
HandOffSeams system_seams(const host::App& app, std::string label) {
    PassToSystem pass = [app](std::string_view href) {
        if (const auto* system = app.module<host::SystemHandOff>()) (void)system->pass(href);
    };
    AskUser ask = [app, label = std::move(label)](host::HandOffQuestion question,
                                                  std::function<void(host::HandOffAnswer)> answer) {
        const auto* system = app.module<host::SystemHandOff>();
        const auto window = app.window(label);
        // Cancel must be reported, not skipped: request_hand_off marks a question as open before
        // calling this, and only the answer clears that mark. Without it every later question
        // would be dropped.
        if (!system || !window) return answer(host::HandOffAnswer::Cancel);
        system->ask(*window, std::move(question), std::move(answer));
    };
    return {std::move(pass), std::move(ask), &process_hand_off_consent()};
}

}  // namespace

host::NavigationHandler navigation_handler(host::App app, std::string label,
                                           std::string_view service_domain) {
    NavigationRules rules{std::string(host::local_origin_scheme()), service_of(service_domain)};
    return make_navigation_handler(std::move(rules), system_seams(app, std::move(label)));
}

host::PopupHandler popup_handler(host::App app, std::string label,
                                     std::string_view service_domain) {
    // Built first because the seams copy app, which the next line moves away.
    HandOffSeams seams = system_seams(app, std::move(label));
    return make_popup_handler(std::move(app), service_of(service_domain), std::move(seams));
}

host::DownloadHandler download_handler(std::string_view service_domain) {
    // The clock is left at its default, the steady clock that the allowance measures its minute
    // with.
    return make_download_handler(host::native_placement(),
                                 {service_of(service_domain), &process_download_allowance()});
}

}  // namespace plenora::policy
