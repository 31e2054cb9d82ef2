// What the engine reports about navigations and pop-ups, in our terms.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "host/geometry.hpp"
#include "host/url/url.hpp"
#include "host/win32_webview2/webview2.hpp"

namespace plenora::host::win32 {

// An address as the engine reports it, parsed; none when it is missing or the
// parser rejects it.
std::optional<url::Url> parse_engine_url(const wchar_t* uri);

// Whether a document title the engine reported stands for no title: for a
// page without one the engine reports its address, as given or as shown (no
// scheme, no trailing "/", the host alone, the host in Unicode).
bool is_address_title(std::string_view title, std::string_view address);

// The position and size a page asked for in window.open's features, in CSS
// (logical) pixels. The engine reports a value it cannot represent as
// UINT32_MAX, so a position beyond the signed range, or an empty or
// unrepresentable size, counts as not asked for.
struct RequestedFeatures {
    std::optional<LogicalPosition> position;
    std::optional<LogicalSize> size;
};
RequestedFeatures requested_features(webview2::ICoreWebView2WindowFeatures* features);

}  // namespace plenora::host::win32
