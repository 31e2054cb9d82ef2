/*
 * Runs a table of document URLs through requester_of and, where the result is another site,
 * through site_of. Both take an optional parsed URL, so a null row stands for a document with no
 * known URL. Each row is judged against the same ServiceOrigins value, built from one domain and
 * one local origin.
 */
#include "policy/requester.hpp"

#include <gtest/gtest.h>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

using testing::parse_url;

TEST(Requester, TheServiceIsHttpsOnATrustedHostOrTheLocalOrigin) {
    // Being a subdomain is not enough: www, agent and download count as the service, while mail
    // does not. A port such as 8443 makes no difference on a listed host, but plain http or a
    // trailing dot does.
    const ServiceOrigins service = service_origins("plenora.com", "plenora-app://localhost/");
    const struct {
        std::optional<std::string_view> document;
        Requester requester;
        std::optional<std::string_view> origin;  // the site kept for another site
        std::string_view name;
    } cases[] = {
        {"https://plenora.com/", Requester::Service, {}, ""},
        {"https://www.plenora.com/a?b#c", Requester::Service, {}, ""},
        {"https://agent.plenora.com:8443/", Requester::Service, {}, ""},
        {"https://user@download.plenora.com/", Requester::Service, {}, ""},
        {"blob:https://plenora.com/0b5e", Requester::Service, {}, ""},
        {"plenora-app://localhost/index.html", Requester::Service, {}, ""},
        {"http://plenora.com/", Requester::OtherSite, "http://plenora.com", "plenora.com"},
        {"https://plenora.com./", Requester::OtherSite, "https://plenora.com.", "plenora.com."},
        {"https://mail.plenora.com/", Requester::OtherSite, "https://mail.plenora.com",
         "mail.plenora.com"},
        {"https://example.org:8443/x", Requester::OtherSite, "https://example.org:8443",
         "example.org:8443"},
        {"blob:https://example.org/0b5e", Requester::OtherSite, "https://example.org",
         "example.org"},
        {"https://[::1]/", Requester::OtherSite, "https://[::1]", "[::1]"},
        // Opaque origins: another site's, with nothing to name or remember.
        {"plenora-app://elsewhere/", Requester::OtherSite, {}, ""},
        {"data:text/html,x", Requester::OtherSite, {}, ""},
        {"about:blank", Requester::OtherSite, {}, ""},
        {"blob:null/0b5e", Requester::OtherSite, {}, ""},
        {std::nullopt, Requester::OtherSite, {}, ""},
    };
    for (const auto& c : cases) {
        const std::optional<url::Url> document =
            c.document ? std::optional<url::Url>(parse_url(*c.document)) : std::nullopt;
        SCOPED_TRACE(std::string(c.document.value_or("(unknown)")));
        EXPECT_EQ(requester_of(document, service), c.requester);
        // Service rows leave origin empty only because site_of is not checked for them.
        if (c.requester == Requester::Service) continue;
        const auto site = site_of(document);
        // Must be an ASSERT: it ends the test before *c.origin could be read from an empty
        // optional.
        ASSERT_EQ(site.has_value(), c.origin.has_value());
        if (!site) continue;
        EXPECT_EQ(site->origin, *c.origin);
        EXPECT_EQ(site->name, c.name);
    }
}

}  // namespace
}  // namespace plenora::policy
