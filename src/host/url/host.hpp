// The host parser and serializer (URL Standard, #hosts-(domains-and-ip-addresses)).
#pragma once

#include <string>
#include <string_view>

#include "host/expected.hpp"
#include "host/url/url.hpp"

namespace plenora::url::detail {

enum class HostSyntax { Special, Opaque };  // Opaque: the URL is not special

// Parses `input` and appends the serialized host to `out`. On failure `out`
// may hold a partial host; the caller discards it.
expected<HostKind, ParseError> parse_host(std::string_view input, HostSyntax syntax,
                                          std::string& out);

}  // namespace plenora::url::detail
