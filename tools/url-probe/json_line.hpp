// The probe's line format: a JSON array of strings (or null) in, a flat JSON
// object of strings out (RFC 8259).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plenora::url::probe {

// The items of a JSON array of strings and nulls; nullopt when the line is not one.
// Escaped lone surrogates become U+FFFD, as in a USVString.
std::optional<std::vector<std::optional<std::string>>> parse_string_array(std::string_view line);

// Appends `text` as a JSON string literal.
void append_json_string(std::string& out, std::string_view text);

}  // namespace plenora::url::probe
