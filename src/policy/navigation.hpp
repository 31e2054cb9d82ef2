// Which top-level navigations of the main window stay in the app.
#pragma once

#include <string>
#include <string_view>

#include "host/url/url.hpp"
#include "host/window.hpp"
#include "policy/handoff.hpp"

namespace plenora::policy {

// Web, blank, blob and data documents, the host's asset scheme and the
// local origin's scheme stay in the app. Exact on the parser's lower-case scheme.
bool stays_in_app(std::string_view scheme, std::string_view local_origin_scheme);

// Proceed for a scheme that stays in the app; otherwise the URL goes to the
// system and the navigation is cancelled.
host::NavigationDecision decide_navigation(const url::Url& url, std::string_view local_origin_scheme,
                                           const SystemOpen& open);

host::NavigationHandler make_navigation_handler(std::string local_origin_scheme, SystemOpen open);

}  // namespace plenora::policy
