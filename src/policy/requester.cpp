/*
 * Decides from a document's origin whether the service or another site is asking, and how that
 * site is named. requester_of and site_of both pass the document through origin_url first, so a
 * blob: page is judged by the page that made it. Where no origin can be found, the answer falls to
 * the lesser side: OtherSite, or no Site.
 */
#include "policy/requester.hpp"

namespace plenora::policy {

namespace {

// The URL whose origin a document has: a blob: URL's is the one it was made in.
std::optional<url::Url> origin_url(const url::Url& document) {
    if (document.scheme() != "blob") return document;
    auto inner = url::parse(document.pathname());
    if (!inner || (inner->scheme() != "http" && inner->scheme() != "https")) return std::nullopt;
    return std::move(*inner);
}

bool same_host_and_port(const url::Url& a, const url::Url& b) {
    // The scheme counts too, so http and https on one host and port do not match.
    return a.scheme() == b.scheme() && a.host_kind() == b.host_kind() &&
           a.hostname() == b.hostname() && a.port_number() == b.port_number();
}

}  // namespace

TrustedHosts trusted_hosts(std::string_view service_domain) {
    const std::string domain(service_domain);
    return {domain, "www." + domain, "agent." + domain, "download." + domain};
}

bool is_trusted_https(const url::Url& url, const TrustedHosts& trusted) {
    if (url.scheme() != "https" || url.host_kind() != url::HostKind::Domain) return false;
    for (const std::string& host : trusted)
        if (url.hostname() == host) return true;
    return false;
}

ServiceOrigins service_origins(std::string_view service_domain, std::string_view local_origin_url) {
    ServiceOrigins origins{trusted_hosts(service_domain), std::nullopt};
    // An address that does not parse leaves local_origin empty; requester_of then knows the
    // service by its trusted hosts alone.
    if (auto local = url::parse(local_origin_url)) origins.local_origin = std::move(*local);
    return origins;
}

Requester requester_of(const std::optional<url::Url>& document, const ServiceOrigins& service) {
    if (!document) return Requester::OtherSite;
    const auto origin = origin_url(*document);
    if (!origin) return Requester::OtherSite;
    if (service.local_origin && same_host_and_port(*origin, *service.local_origin))
        return Requester::Service;
    return is_trusted_https(*origin, service.hosts) ? Requester::Service : Requester::OtherSite;
}

std::optional<Site> site_of(const std::optional<url::Url>& document) {
    if (!document) return std::nullopt;
    const auto origin = origin_url(*document);
    if (!origin) return std::nullopt;
    std::string serialized = origin->origin();
    // Opaque origins all serialize to "null", so answers kept under it would be shared by
    // unrelated documents.
    if (serialized == "null") return std::nullopt;
    return Site{std::move(serialized), std::string(origin->host())};
}

}  // namespace plenora::policy
