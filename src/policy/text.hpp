// UTF-8 and UTF-16 walking for names and titles. Malformed input never stops
// a walk: each bad unit reads as U+FFFD.
#pragma once

#include <cstddef>
#include <string>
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

void append_utf8(std::string& out, char32_t code_point);

// Well-formed UTF-8 of the text, with every malformed sequence as U+FFFD.
std::string repair_utf8(std::string_view text);

// UTF-8 of UTF-16 units, with every unpaired surrogate as U+FFFD.
std::string utf16_to_utf8(std::u16string_view units);

// The Unicode White_Space property.
bool is_white_space(char32_t code_point);

}  // namespace plenora::policy::text
