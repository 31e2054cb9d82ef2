#include "policy/navigation.hpp"

#include <array>
#include <utility>

namespace plenora::policy {

namespace {

// "asset" is the scheme web-view hosts use for files on disk. This host serves
// nothing on it, so such a load just fails in the window; it stays allowed so
// that it never reaches a system handler for the scheme with a path a page chose.
constexpr std::array<std::string_view, 6> allowed_schemes = {"https", "http", "about",
                                                             "blob",  "data", "asset"};

}  // namespace

bool stays_in_app(std::string_view scheme, std::string_view local_origin_scheme) {
    for (std::string_view allowed : allowed_schemes)
        if (scheme == allowed) return true;
    return !local_origin_scheme.empty() && scheme == local_origin_scheme;
}

host::NavigationDecision decide_navigation(const host::NavigationRequest& request,
                                           const NavigationRules& rules,
                                           const HandOffSeams& seams) {
    if (stays_in_app(request.url.scheme(), rules.local_origin_scheme))
        return host::NavigationDecision::Proceed;
    const Asker asker{requester_of(request.initiator, rules.service), site_of(request.initiator),
                      request.gesture};
    request_hand_off(request.url, asker, seams);
    return host::NavigationDecision::Cancel;
}

host::NavigationHandler make_navigation_handler(NavigationRules rules, HandOffSeams seams) {
    return [rules = std::move(rules),
            seams = std::move(seams)](const host::NavigationRequest& request) {
        return decide_navigation(request, rules, seams);
    };
}

}  // namespace plenora::policy
