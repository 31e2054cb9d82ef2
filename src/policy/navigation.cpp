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

host::NavigationDecision decide_navigation(const url::Url& url, std::string_view local_origin_scheme,
                                           const SystemOpen& open) {
    if (stays_in_app(url.scheme(), local_origin_scheme)) return host::NavigationDecision::Proceed;
    hand_off(url, open);
    return host::NavigationDecision::Cancel;
}

host::NavigationHandler make_navigation_handler(std::string local_origin_scheme, SystemOpen open) {
    return [scheme = std::move(local_origin_scheme), open = std::move(open)](const url::Url& url) {
        return decide_navigation(url, scheme, open);
    };
}

}  // namespace plenora::policy
