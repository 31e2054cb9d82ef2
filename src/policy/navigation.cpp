#include "policy/navigation.hpp"

#include <array>
#include <utility>

namespace plenora::policy {

namespace {

constexpr std::array<std::string_view, 6> allowed_schemes = {"https", "http", "about",
                                                             "blob",  "data", "asset"};

}  // namespace

bool stays_in_app(std::string_view scheme, std::string_view app_content_scheme) {
    for (std::string_view allowed : allowed_schemes)
        if (scheme == allowed) return true;
    return !app_content_scheme.empty() && scheme == app_content_scheme;
}

host::NavigationDecision decide_navigation(const url::Url& url, std::string_view app_content_scheme,
                                           const SystemOpen& open) {
    if (stays_in_app(url.scheme(), app_content_scheme)) return host::NavigationDecision::Proceed;
    hand_off(url, open);
    return host::NavigationDecision::Cancel;
}

host::NavigationHandler make_navigation_handler(std::string app_content_scheme, SystemOpen open) {
    return [scheme = std::move(app_content_scheme), open = std::move(open)](const url::Url& url) {
        return decide_navigation(url, scheme, open);
    };
}

}  // namespace plenora::policy
