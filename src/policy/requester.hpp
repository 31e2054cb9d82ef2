// Whose document asks for a hand-off, a pop-up or a download: the service's
// own pages keep every behaviour of the app; any other site's get less.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "host/url/url.hpp"

namespace plenora::policy {

// The service domain and its www, agent and download subdomains.
using TrustedHosts = std::array<std::string, 4>;
TrustedHosts trusted_hosts(std::string_view service_domain);

// https on one of the trusted hosts, any port.
bool is_trusted_https(const url::Url& url, const TrustedHosts& trusted);

// The service's pages: https on a trusted host (any port, as for pop-ups),
// and the local origin, which serves the launch screen.
struct ServiceOrigins {
    TrustedHosts hosts;
    std::optional<url::Url> local_origin;
};
ServiceOrigins service_origins(std::string_view service_domain, std::string_view local_origin_url);

enum class Requester { Service, OtherSite };

// A blob: address counts as the document that made it; a document the engine
// does not name counts as another site's.
Requester requester_of(const std::optional<url::Url>& document, const ServiceOrigins& service);

// Another site as its answers are kept (its origin) and as the user is shown
// it (host, and port when there is one). None for an opaque origin (data:,
// about:, sandboxed documents) or an unnamed document: nothing to show or keep.
struct Site {
    std::string origin;
    std::string name;
};
std::optional<Site> site_of(const std::optional<url::Url>& document);

}  // namespace plenora::policy
