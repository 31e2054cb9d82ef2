#include "host/win32_webview2/navigation.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

using namespace webview2;

std::optional<url::Url> parse_engine_url(const wchar_t* uri) {
    if (!uri) return std::nullopt;
    auto parsed = url::parse(narrow(uri));
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

bool is_address_title(std::string_view title, std::string_view address) {
    if (title.empty()) return false;
    std::vector<std::string> forms{std::string(address)};
    if (auto parsed = url::parse(address); parsed && parsed->host_kind() == url::HostKind::Domain) {
        const std::string_view href = parsed->href();
        const std::string_view host = parsed->hostname();
        forms.emplace_back(host);
        if (auto unicode = url::domain_to_unicode(host); unicode && *unicode != host) {
            forms.push_back(*unicode);
            const auto at = static_cast<std::size_t>(host.data() - href.data());
            forms.push_back(std::string(href.substr(0, at)) + *unicode +
                            std::string(href.substr(at + host.size())));
        }
    }
    // Each address form also without its scheme, and each without a trailing "/".
    for (std::size_t i = 0, n = forms.size(); i < n; ++i)
        if (const auto scheme_end = forms[i].find("://"); scheme_end != std::string::npos)
            forms.push_back(forms[i].substr(scheme_end + 3));
    for (std::size_t i = 0, n = forms.size(); i < n; ++i)
        if (forms[i].size() > 1 && forms[i].back() == '/')
            forms.push_back(forms[i].substr(0, forms[i].size() - 1));
    return std::find(forms.begin(), forms.end(), title) != forms.end();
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
