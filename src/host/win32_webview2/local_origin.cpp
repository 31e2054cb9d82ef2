#include "host/win32_webview2/local_origin.hpp"

#include "host/platform.hpp"
#include "host/url/url.hpp"

namespace plenora::host {

// On Windows the embedded pages have an http origin, so no scheme of our own
// occurs; "http" is what the navigation policy lets stay in the app anyway.
std::string_view local_origin_scheme() { return "http"; }

std::string local_origin_url(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    std::string url = win32::kLocalOrigin;
    url.append(path);
    return url;
}

}  // namespace plenora::host

namespace plenora::host::win32 {

std::optional<LocalAnswer> answer_local_request(const AssetTable& assets, std::string_view uri) {
    auto parsed = url::parse(uri);
    if (!parsed) return std::nullopt;
    // The origin exactly: http, our host, the default port.
    if (parsed->origin() + "/" != kLocalOrigin) return std::nullopt;
    auto found = assets.lookup(parsed->pathname());
    if (!found) return LocalAnswer{404, "Not Found", "", {}};
    LocalAnswer answer{200, "OK", "Content-Type: ", std::move(found->bytes)};
    answer.headers.append(found->mime_type);
    return answer;
}

}  // namespace plenora::host::win32
