/*
 * Reads the components of a parsed URL back out of one serialized string. Offsets stored beside
 * that string mark where each part begins and ends, so the view getters cut slices and copy no
 * characters. Their results point into the Url's own string and must not outlive it. origin() is
 * the exception: it builds a new string, and for a blob URL it parses the path as a second URL.
 */
#include "host/url/url.hpp"

namespace plenora::url {

namespace {
// Needs begin <= end: the unsigned subtraction would otherwise wrap and return everything up to
// the end of the string.
std::string_view slice(const std::string& s, std::uint32_t begin, std::uint32_t end) {
    return std::string_view(s).substr(begin, end - begin);
}
}  // namespace

std::string_view Url::href() const { return href_; }

// URL Standard, #concept-url-origin
std::string Url::origin() const {
    const std::string_view s = scheme();
    if (s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp") {
        std::string origin;
        origin.reserve(s.size() + 3 + host().size());
        origin.append(protocol()).append("//").append(host());
        return origin;
    }
    if (s == "blob") {
        const auto inner = parse(pathname());
        // Only http and https are accepted inside a blob, so the recursion goes one level deep.
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https"))
            return inner->origin();
    }
    return "null";  // an opaque origin
}

std::string_view Url::protocol() const { return slice(href_, 0, scheme_end_ + 1); }
std::string_view Url::username() const { return slice(href_, username_start_, username_end_); }
std::string_view Url::password() const { return slice(href_, password_start_, password_end_); }

std::string_view Url::host() const {
    return slice(href_, host_start_, port_ ? authority_end_ : host_end_);
}

std::string_view Url::hostname() const { return slice(href_, host_start_, host_end_); }

std::string_view Url::port() const {
    return port_ ? slice(href_, host_end_ + 1, authority_end_) : std::string_view();
}

std::string_view Url::pathname() const {
    std::uint32_t end = static_cast<std::uint32_t>(href_.size());
    // The query comes before the fragment, so its offset wins when both exist.
    if (query_start_ != npos) {
        end = query_start_;
    } else if (fragment_start_ != npos) {
        end = fragment_start_;
    }
    return slice(href_, path_start_, end);
}

std::string_view Url::search() const {
    if (query_start_ == npos) return {};
    const auto end =
        fragment_start_ != npos ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
    // A lone "?" yields an empty string, though href() still shows it.
    return end - query_start_ > 1 ? slice(href_, query_start_, end) : std::string_view();
}

std::string_view Url::hash() const {
    if (fragment_start_ == npos || href_.size() - fragment_start_ <= 1) return {};
    return std::string_view(href_).substr(fragment_start_);
}

std::string_view Url::scheme() const { return slice(href_, 0, scheme_end_); }
HostKind Url::host_kind() const { return host_kind_; }
std::optional<std::uint16_t> Url::port_number() const { return port_; }
bool Url::has_opaque_path() const { return opaque_path_; }

std::vector<std::string_view> Url::path_segments() const {
    std::vector<std::string_view> segments;
    if (opaque_path_) return segments;
    std::string_view path = pathname();
    while (!path.empty()) {
        path.remove_prefix(1);  // every segment follows a "/"
        const std::size_t slash = path.find('/');
        segments.push_back(path.substr(0, slash));
        if (slash == std::string_view::npos) break;
        // Leaves the slash in front for the next pass, so "/a/" gives "a" and then an empty
        // segment.
        path.remove_prefix(slash);
    }
    return segments;
}

}  // namespace plenora::url
