// The backend's page for a main-window load that failed on the network, and for
// a window whose web process keeps dying: in the launch screen's look, with
// "Try again", where WebKitGTK would show its bare error text.
#pragma once

#include <glib.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace plenora::host::gtk {

namespace embedded {
std::span<const std::uint8_t> error_html();
}

enum class NetworkFailure {
    NameNotFound,
    Refused,
    Interrupted,
    TimedOut,
    Certificate,
    Offline,
    Other
};

// The network reason of a failed load; none when the failure is not the
// network's (a cancelled load, one handed to a download or another application).
std::optional<NetworkFailure> network_failure(const GError* error);

// What "Try again" is read with when the page takes the focus: the heading and
// reason the first time, nothing at the page's retries, which would repeat them.
enum class ButtonDescription { HeadingAndReason, None };

struct ErrorPage {
    std::string heading;
    std::string reason;
    std::string detail;                                    // the engine's own words, in small print
    std::optional<std::chrono::milliseconds> retry_after;  // none: only the button retries
    ButtonDescription description = ButtonDescription::HeadingAndReason;
};

// The pause before the automatic retry after `failures` failures in a row.
std::chrono::milliseconds retry_delay(unsigned failures);

// What the page calls `address`: the product for the service's own origins
// (https on one of its four hosts, default port) and the program's own pages
// (local_scheme); any other address by its host, with the port when not the
// default (the URL Standard's host), and "this page" when it has none.
std::string page_subject(std::string_view address, std::string_view service_domain,
                         std::string_view product, std::string_view local_scheme);

// `subject` cannot be reached, after `failures` failures in a row.
ErrorPage unreachable_page(std::string_view subject, NetworkFailure failure,
                           std::string_view detail, unsigned failures);
// `subject` kept taking its web process down.
ErrorPage crashed_page(std::string_view subject);

// The document, with every text escaped for HTML.
std::string render(const ErrorPage& page);

}  // namespace plenora::host::gtk
