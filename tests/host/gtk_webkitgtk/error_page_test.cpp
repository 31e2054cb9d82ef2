/*
 * Pins down how load failures become error pages. GLib and WebKit errors go through
 * network_failure, which yields a failure kind or nothing; page_subject picks the name to show for
 * an address; unreachable_page and crashed_page build an ErrorPage from such a name; and render
 * turns that page into HTML. The failure count passed to unreachable_page drives both the retry
 * delay and whether the button carries a description. The tests need no display or web view, since
 * they compare plain values and search the rendered string.
 */
#include "host/gtk_webkitgtk/error_page.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <vector>

namespace plenora::host::gtk {
namespace {

using namespace std::chrono_literals;

struct FailureCase {
    GQuark domain;
    int code;
    // Empty means the error must not replace the current page; a value is the kind of failure the
    // page reports.
    std::optional<NetworkFailure> failure;
};

TEST(ErrorPage, OnlyNetworkFailuresGetThePage) {
    const std::vector<FailureCase> cases{
        {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, NetworkFailure::NameNotFound},
        {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, NetworkFailure::Refused},
        {G_IO_ERROR, G_IO_ERROR_PARTIAL_INPUT, NetworkFailure::Interrupted},  // reset mid-answer
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, NetworkFailure::TimedOut},
        {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, NetworkFailure::Offline},
        {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, NetworkFailure::Certificate},
        {G_TLS_ERROR, G_TLS_ERROR_EOF, NetworkFailure::Interrupted},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, NetworkFailure::Other},
        // Cancelled, or handed to a download or another application: the page stays as it is.
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, std::nullopt},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, std::nullopt},
        {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, std::nullopt},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE,
         std::nullopt},
        {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, std::nullopt},
        {WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_NETWORK, std::nullopt},
    };
    // Codes are only unique within their domain, so a failed comparison prints both. EXPECT_EQ
    // does not end the test, so the error is still freed and the remaining cases still run.
    for (const auto& c : cases) {
        GError* error = g_error_new_literal(c.domain, c.code, "message");
        EXPECT_EQ(network_failure(error), c.failure)
            << g_quark_to_string(c.domain) << " " << c.code;
        g_error_free(error);
    }
    // A null error is accepted and counts as no network failure.
    EXPECT_EQ(network_failure(nullptr), std::nullopt);
}

// The product's name stands for the service's exact origins only; any other
// address, such as https://<service>:1/, is named by its own host.
TEST(ErrorPage, OnlyTheServicesOwnOriginsAreNamedByTheProduct) {
    const std::vector<std::pair<std::string_view, std::string>> cases{
        {"https://plenora.com/", "Plenora"},
        {"https://www.plenora.com/a?b#c", "Plenora"},
        {"https://agent.plenora.com/", "Plenora"},
        {"https://download.plenora.com/", "Plenora"},
        {"https://PLENORA.com:443/", "Plenora"},  // the default port, written out
        {"plenora://localhost/index.html", "Plenora"},
        {"https://plenora.com:1/", "plenora.com:1"},
        {"https://plenora.com:8443/", "plenora.com:8443"},
        {"http://plenora.com/", "plenora.com"},
        {"http://plenora.com:443/", "plenora.com:443"},
        {"https://mail.plenora.com/", "mail.plenora.com"},
        {"https://plenora.com./", "plenora.com."},
        {"https://wwwxplenora.com/", "wwwxplenora.com"},
        {"https://user@example.org/", "example.org"},
        {"https://[::1]:8080/", "[::1]:8080"},
        {"about:blank", "this page"},
        {"", "this page"},
    };
    // The scheme, host and port all matter: https with port 443 written out gives the product's
    // name, while http with the same port gives plenora.com:443. User info is dropped from the
    // name, but a trailing dot and IPv6 brackets are kept.
    for (const auto& [address, subject] : cases) {
        EXPECT_EQ(page_subject(address, "plenora.com", "Plenora", "plenora"), subject) << address;
    }
    EXPECT_EQ(unreachable_page("plenora.com:1", NetworkFailure::Refused, "", 1).heading,
              "Can't reach plenora.com:1");
    EXPECT_EQ(crashed_page("Plenora").heading, "Can't show Plenora");
}

TEST(ErrorPage, RetriesGrowToAMinuteExceptAfterACertificateFailure) {
    std::vector<std::chrono::milliseconds> delays;
    // Failures are counted from 1, the first failed load. The delay is dereferenced directly, so
    // this loop needs a failure kind that is retried; Certificate would leave the optional empty.
    for (unsigned failures = 1; failures <= 8; ++failures)
        delays.push_back(
            *unreachable_page("Plenora", NetworkFailure::TimedOut, "", failures).retry_after);
    // The delay is 3s doubled for each earlier failure: the fifth gives 3 * 16 = 48s, and the
    // sixth would give 96s but is held at 60s.
    EXPECT_EQ(delays,
              (std::vector<std::chrono::milliseconds>{3s, 6s, 12s, 24s, 48s, 60s, 60s, 60s}));
    // Doubling 999 times would overflow any integer type, so the cap has to hold for huge counts
    // too.
    EXPECT_EQ(retry_delay(1000), 60s);
    EXPECT_FALSE(unreachable_page("Plenora", NetworkFailure::Certificate, "", 1).retry_after);
    EXPECT_FALSE(crashed_page("Plenora").retry_after);
}

// Read with the button when the page first shows, not at each retry after.
TEST(ErrorPage, TheButtonIsDescribedByTheHeadingAndReasonAtTheFirstFailureOnly) {
    // The search string runs from the attribute through to the label, so a match proves that the
    // description belongs to this button and not to another element.
    const auto described = [](const ErrorPage& page) {
        const std::string html = render(page);
        return html.find("aria-describedby=\"heading reason\">Try again</button>") !=
               std::string::npos;
    };
    EXPECT_TRUE(described(unreachable_page("Plenora", NetworkFailure::Refused, "", 1)));
    EXPECT_FALSE(described(unreachable_page("Plenora", NetworkFailure::Refused, "", 2)));
    // From the second failure on, the attribute is still written but is empty.
    EXPECT_NE(render(unreachable_page("Plenora", NetworkFailure::Refused, "", 2))
                  .find("aria-describedby=\"\">Try again</button>"),
              std::string::npos);
    EXPECT_TRUE(described(crashed_page("Plenora")));
    // aria-describedby refers to elements by id, so without these two ids the button's description
    // would resolve to nothing.
    const std::string html = render(crashed_page("Plenora"));
    EXPECT_NE(html.find("<h1 id=\"heading\">"), std::string::npos);
    EXPECT_NE(html.find("<p id=\"reason\">"), std::string::npos);
}

TEST(ErrorPage, RendersEveryTextEscapedWithTheMarkAndTheButton) {
    // Each text holds characters that are special in HTML, so a field inserted raw would show up.
    // The heading is used twice, in the title and in the h1, and both places are checked.
    ErrorPage page{"Can't reach <b>x</b>", "Why & how", "\"quoted\" <script>alert(1)</script>",
                   6000ms};
    const std::string html = render(page);
    EXPECT_NE(html.find("<title>Can&#39;t reach &lt;b&gt;x&lt;/b&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("<h1 id=\"heading\">Can&#39;t reach &lt;b&gt;x&lt;/b&gt;</h1>"),
              std::string::npos);
    EXPECT_NE(html.find("<p id=\"reason\">Why &amp; how</p>"), std::string::npos);
    EXPECT_NE(html.find("&quot;quoted&quot; &lt;script&gt;alert(1)&lt;/script&gt;"),
              std::string::npos);
    // The check above finds one escaped copy; this one rules out a raw copy anywhere else in the
    // page.
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("data-retry-after=\"6000\""), std::string::npos);
    EXPECT_NE(html.find(">Try again</button>"), std::string::npos);
    EXPECT_NE(html.find("<svg viewBox=\"-6 -4 92 108\""), std::string::npos);
    // Any double underscore in the output fails here, so the texts given to this page must not
    // contain one themselves.
    EXPECT_EQ(html.find("__"), std::string::npos) << "a placeholder left unfilled";

    // With no delay the attribute is written as 0, not left out, so 0 is the value that stands for
    // no automatic retry.
    page.retry_after.reset();
    EXPECT_NE(render(page).find("data-retry-after=\"0\""), std::string::npos);
}

}  // namespace
}  // namespace plenora::host::gtk
