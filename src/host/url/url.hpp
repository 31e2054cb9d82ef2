// A URL parser that follows the WHATWG URL Standard.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/expected.hpp"

namespace plenora::url {

enum class HostKind { None, Empty, Domain, IPv4, IPv6, Opaque };

enum class ParseError { Failure };

namespace detail {
class Parser;
}

class Url {
public:
    // The Standard's API getters (URL interface).
    std::string_view href() const;
    std::string origin() const;
    std::string_view protocol() const;  // "https:"
    std::string_view username() const;
    std::string_view password() const;
    std::string_view host() const;      // with ":port" when there is one
    std::string_view hostname() const;  // serialized host (IPv6 in brackets)
    std::string_view port() const;
    std::string_view pathname() const;
    std::string_view search() const;  // "" or "?..."
    std::string_view hash() const;    // "" or "#..."

    // The parsed parts.
    std::string_view scheme() const;  // "https", lower case, no colon
    HostKind host_kind() const;
    std::optional<std::uint16_t> port_number() const;
    bool has_opaque_path() const;
    std::vector<std::string_view> path_segments() const;  // empty for an opaque path

private:
    friend class detail::Parser;
    static constexpr std::uint32_t npos = UINT32_MAX;

    // The serialization; every component is a slice of it:
    //   scheme ":" ["//" [username [":" password] "@"] hostname [":" port]] ["/."] path
    //   ["?" query] ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;      // the ":" after the scheme
    std::uint32_t username_start_ = 0;  // username is [username_start_, username_end_)
    std::uint32_t username_end_ = 0;
    std::uint32_t password_start_ = 0;  // password is [password_start_, password_end_)
    std::uint32_t password_end_ = 0;
    std::uint32_t host_start_ = 0;  // hostname is [host_start_, host_end_)
    std::uint32_t host_end_ = 0;
    std::uint32_t authority_end_ = 0;  // after the port; where "/." or the path begins
    std::uint32_t path_start_ = 0;
    std::uint32_t query_start_ = npos;     // the "?", when there is a query
    std::uint32_t fragment_start_ = npos;  // the "#", when there is a fragment
    HostKind host_kind_ = HostKind::None;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
};

// The basic URL parser with an optional base URL. Never throws.
expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

// A domain as UTS #46 ToUnicode gives it ("xn--" labels decoded: the form a
// browser shows); none when processing reports an error.
std::optional<std::string> domain_to_unicode(std::string_view domain);

}  // namespace plenora::url
