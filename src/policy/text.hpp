// Walking UTF-8 by code point for names and titles. Malformed input never
// stops a walk: each bad byte reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string_view>

namespace plenora::policy::text {

inline constexpr char32_t replacement_character = 0xFFFD;

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed, at least 1
};

// The code point at the front of a non-empty text (RFC 3629; overlong forms,
// surrogates and values past U+10FFFF are malformed).
Decoded decode_utf8(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace plenora::policy::text
