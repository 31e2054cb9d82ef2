// Which top-level navigations of the main window stay in the app.
#pragma once

#include <string>
#include <string_view>

#include "host/url/url.hpp"
#include "host/window.hpp"
#include "policy/handoff.hpp"
#include "policy/requester.hpp"

namespace plenora::policy {

// Web, blank, blob and data documents, the host's asset scheme and the
// local origin's scheme stay in the app. Exact on the parser's lower-case scheme.
bool stays_in_app(std::string_view scheme, std::string_view local_origin_scheme);

struct NavigationRules {
    std::string local_origin_scheme;
    ServiceOrigins service;
};

// Proceed for a scheme that stays in the app; anything else is cancelled, and
// offered to the system as request_hand_off says for the document that asked.
host::NavigationDecision decide_navigation(const host::NavigationRequest& request,
                                           const NavigationRules& rules, const HandOffSeams& seams);

host::NavigationHandler make_navigation_handler(NavigationRules rules, HandOffSeams seams);

}  // namespace plenora::policy
