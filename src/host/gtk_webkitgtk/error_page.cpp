/*
 * Sorts load errors into network reasons, words an error page for them and fills the embedded HTML
 * template with it. network_failure() decides whether a failure belongs to the network at all; its
 * result, with the name from page_subject(), goes into unreachable_page(), which also sets the
 * automatic retry. crashed_page() builds the same structure for a page that keeps failing. Texts
 * stay plain in ErrorPage and are escaped only in render(), so escaping them earlier would show
 * the entities to the user.
 */
#include "host/gtk_webkitgtk/error_page.hpp"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <utility>

#include "host/url/url.hpp"

namespace plenora::host::gtk {

namespace {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds kFirstRetry = 3s;
constexpr std::chrono::milliseconds kLongestRetry = 60s;

bool is_service_host(std::string_view host, std::string_view domain) {
    if (host == domain) return true;
    for (std::string_view label : {"www.", "agent.", "download."})
        if (host.size() == label.size() + domain.size() && host.starts_with(label) &&
            host.ends_with(domain))
            return true;
    return false;
}

std::string_view reason_text(NetworkFailure failure) {
    switch (failure) {
        case NetworkFailure::NameNotFound:
            return "The address could not be found.";
        case NetworkFailure::Refused:
            return "The server is not accepting connections right now.";
        case NetworkFailure::Interrupted:
            return "The connection was interrupted.";
        case NetworkFailure::TimedOut:
            return "The server took too long to answer.";
        case NetworkFailure::Certificate:
            return "The connection is not secure: the site's certificate could not be verified.";
        case NetworkFailure::Offline:
            return "The network cannot be reached. Check that this computer is online.";
        case NetworkFailure::Other:
            break;
    }
    return "The connection failed.";
}

// Both kinds of quote are escaped as well, so the text fits inside an attribute as well as between
// tags. Each input character is looked at once, so the ampersand of an entity added here is not
// escaped again: "a<b" becomes "a&lt;b".
void append_escaped(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
}

}  // namespace

// The domain is compared before the code, because GError codes have a meaning only within their
// own domain.
std::optional<NetworkFailure> network_failure(const GError* error) {
    if (!error) return std::nullopt;
    if (error->domain == G_RESOLVER_ERROR) return NetworkFailure::NameNotFound;
    if (error->domain == G_TLS_ERROR) {
        // TLS errors other than a bad certificate count as an interruption, which
        // unreachable_page() retries; a bad certificate is not retried.
        return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? NetworkFailure::Certificate
                                                          : NetworkFailure::Interrupted;
    }
    if (error->domain == G_IO_ERROR) {
        switch (error->code) {
            // A cancelled load was stopped on purpose, so it gets no error page, whereas unlisted
            // I/O errors below still count as network failures.
            case G_IO_ERROR_CANCELLED:
                return std::nullopt;
            case G_IO_ERROR_HOST_NOT_FOUND:
                return NetworkFailure::NameNotFound;
            case G_IO_ERROR_CONNECTION_REFUSED:
                return NetworkFailure::Refused;
            case G_IO_ERROR_CONNECTION_CLOSED:
            case G_IO_ERROR_PARTIAL_INPUT:
                return NetworkFailure::Interrupted;
            case G_IO_ERROR_TIMED_OUT:
                return NetworkFailure::TimedOut;
            case G_IO_ERROR_NETWORK_UNREACHABLE:
            case G_IO_ERROR_HOST_UNREACHABLE:
                return NetworkFailure::Offline;
            default:
                return NetworkFailure::Other;
        }
    }
    if (error->domain == WEBKIT_NETWORK_ERROR) {
        if (error->code == WEBKIT_NETWORK_ERROR_FAILED ||
            error->code == WEBKIT_NETWORK_ERROR_TRANSPORT)
            return NetworkFailure::Other;
        return std::nullopt;  // cancelled, or an address the network has no part in
    }
    return std::nullopt;  // policy, plug-in and download errors are the engine's own business
}

// Doubles from the first pause up to the cap: 1 failure gives 3 s, 2 give 6 s, 5 give 48 s, and 6
// reach 96 s, cut to 60 s. A count of 0 also gives 3 s. The loop ends once the cap is passed, so a
// large count cannot overflow the delay.
std::chrono::milliseconds retry_delay(unsigned failures) {
    std::chrono::milliseconds delay = kFirstRetry;
    for (unsigned i = 1; i < failures && delay < kLongestRetry; ++i) delay *= 2;
    return std::min(delay, kLongestRetry);
}

std::string page_subject(std::string_view address, std::string_view service_domain,
                         std::string_view product, std::string_view local_scheme) {
    // An address that does not parse still gets a usable name, since the result goes straight into
    // a heading.
    const auto parsed = url::parse(address);
    if (!parsed) return "this page";
    if (parsed->scheme() == local_scheme) return std::string(product);
    // The product's name stands for the service only where the service is:
    // another scheme or port on its hosts is some other server.
    if (parsed->scheme() == "https" && !parsed->port_number() &&
        is_service_host(parsed->hostname(), service_domain))
        return std::string(product);
    if (parsed->hostname().empty()) return "this page";
    return std::string(parsed->host());
}

ErrorPage unreachable_page(std::string_view subject, NetworkFailure failure,
                           std::string_view detail, unsigned failures) {
    ErrorPage page;
    page.heading = "Can't reach " + std::string(subject);
    page.reason = reason_text(failure);
    page.detail = detail;
    // A certificate does not mend itself; trying again is the user's decision.
    if (failure != NetworkFailure::Certificate) {
        page.reason += " This window tries again by itself.";
        page.retry_after = retry_delay(failures);
    }
    // From the second failure in a row the page is a repeat, and its button is no longer described
    // by the heading and reason.
    if (failures > 1) page.description = ButtonDescription::None;
    return page;
}

// Leaves retry_after unset, so a page that keeps crashing is not reloaded by itself.
ErrorPage crashed_page(std::string_view subject) {
    ErrorPage page;
    page.heading = "Can't show " + std::string(subject);
    page.reason = "The page stopped working several times in a row.";
    return page;
}

// Walks the template once from front to back, copying it and replacing placeholders as they come.
// Inserted values are not scanned again, so an engine message that happens to contain "__REASON__"
// appears as written.
std::string render(const ErrorPage& page) {
    const auto bytes = embedded::error_html();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The delay is written in milliseconds, "3000" for the first retry, and "0" stands for no
    // automatic retry.
    const std::string retry =
        page.retry_after ? std::to_string(page.retry_after->count()) : std::string("0");
    const std::string_view described_by =
        page.description == ButtonDescription::HeadingAndReason ? "heading reason" : "";
    // The entries are views into page, retry and the literals, which all outlive the loop. No
    // placeholder is the start of another, so their order does not matter.
    const std::array<std::pair<std::string_view, std::string_view>, 5> fills{{
        {"__HEADING__", page.heading},
        {"__REASON__", page.reason},
        {"__DETAIL__", page.detail},
        {"__RETRY_AFTER__", retry},
        {"__DESCRIBED_BY__", described_by},
    }};
    std::string out;
    out.reserve(text.size() + 256);
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t mark = text.find("__", at);
        if (mark == std::string_view::npos) break;
        const auto fill = std::find_if(fills.begin(), fills.end(), [&](const auto& f) {
            return text.substr(mark).starts_with(f.first);
        });
        // A double underscore that starts no known placeholder is ordinary template text: it is
        // copied and the search goes on behind it, which also keeps the loop advancing.
        if (fill == fills.end()) {
            out.append(text.substr(at, mark + 2 - at));
            at = mark + 2;
            continue;
        }
        out.append(text.substr(at, mark - at));
        append_escaped(out, fill->second);
        at = mark + fill->first.size();
    }
    // Copies what follows the last placeholder, or the whole template when it has none; at never
    // passes the end, so substr() cannot throw.
    out.append(text.substr(at));
    return out;
}

}  // namespace plenora::host::gtk
