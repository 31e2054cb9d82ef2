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

struct ErrorPage {
    std::string heading;
    std::string reason;
    std::string detail;                                    // the engine's own words, in small print
    std::optional<std::chrono::milliseconds> retry_after;  // none: only the button retries
};

// The pause before the automatic retry after `failures` failures in a row.
std::chrono::milliseconds retry_delay(unsigned failures);

// `host` cannot be reached. The service's own hosts are named by the product.
ErrorPage unreachable_page(std::string_view host, std::string_view service_domain,
                           std::string_view product, NetworkFailure failure,
                           std::string_view detail, unsigned failures);
// The page at `host` kept taking its web process down.
ErrorPage crashed_page(std::string_view host, std::string_view service_domain,
                       std::string_view product);

// The document, with every text escaped for HTML.
std::string render(const ErrorPage& page);

}  // namespace plenora::host::gtk
