/*
 * Turns the raw strings and COM getters of the WebView2 engine into the host's own types.
 * requested_features first asks whether a position or size was given, then reads the two values
 * through helpers that take the getter as a member pointer. A getter that fails counts as a value
 * not given, so no error reaches the caller.
 */
#include "host/win32_webview2/navigation.hpp"

#include <cstdint>
#include <limits>

#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

using namespace webview2;

std::optional<url::Url> parse_engine_url(const wchar_t* uri) {
    if (!uri) return std::nullopt;
    auto parsed = url::parse(narrow(uri));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

namespace {

// The largest value that still fits a signed coordinate, 2147483647; value_of drops anything above
// it, so the casts to int32_t cannot turn negative.
constexpr UINT32 kLargest = static_cast<UINT32>(std::numeric_limits<std::int32_t>::max());

bool asked(ICoreWebView2WindowFeatures* features,
           HRESULT (STDMETHODCALLTYPE ICoreWebView2WindowFeatures::*get)(BOOL*)) {
    BOOL value = FALSE;
    return SUCCEEDED((features->*get)(&value)) && value;
}

std::optional<UINT32> value_of(
    ICoreWebView2WindowFeatures* features,
    HRESULT (STDMETHODCALLTYPE ICoreWebView2WindowFeatures::*get)(UINT32*)) {
    UINT32 value = 0;
    if (FAILED((features->*get)(&value)) || value > kLargest) return std::nullopt;
    return value;
}

}  // namespace

RequestedFeatures requested_features(ICoreWebView2WindowFeatures* features) {
    RequestedFeatures requested;
    if (!features) return requested;
    if (asked(features, &ICoreWebView2WindowFeatures::get_HasPosition)) {
        const auto left = value_of(features, &ICoreWebView2WindowFeatures::get_Left);
        const auto top = value_of(features, &ICoreWebView2WindowFeatures::get_Top);
        // Half a position is no position: a left of 100 with an unreadable top leaves it unset.
        if (left && top)
            requested.position =
                LogicalPosition{static_cast<std::int32_t>(*left), static_cast<std::int32_t>(*top)};
    }
    if (asked(features, &ICoreWebView2WindowFeatures::get_HasSize)) {
        const auto height = value_of(features, &ICoreWebView2WindowFeatures::get_Height);
        const auto width = value_of(features, &ICoreWebView2WindowFeatures::get_Width);
        if (width && height && *width > 0 && *height > 0)
            requested.size = LogicalSize{*width, *height};
    }
    return requested;
}

}  // namespace plenora::host::win32
