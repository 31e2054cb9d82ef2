// A URL parser that follows the WHATWG URL Standard (https://url.spec.whatwg.org/).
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

    // Private layout: filled by the parser.
    std::string href_;
    // offsets into href_: see url.cpp
    std::uint32_t protocol_end = 0, username_end = 0, host_start = 0, host_end = 0, port_end = 0,
                  pathname_end = 0, search_end = 0;
    HostKind host_kind_ = HostKind::None;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
};

// The basic URL parser with an optional base URL. Never throws.
expected<Url, ParseError> parse(std::string_view input, const Url* base = nullptr);

}  // namespace plenora::url
