// UTF-8 written from code points and from UTF-16, and read from untrusted bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace plenora::host::unicode {

inline constexpr char32_t replacement_character = 0xFFFD;

// Appends a Unicode scalar value as UTF-8.
void append_utf8(std::string& out, char32_t code_point);

// UTF-16 to UTF-8; every unpaired surrogate becomes U+FFFD.
std::string utf8_from_utf16(std::u16string_view text);

// Bytes read as UTF-8, every invalid sequence replaced by U+FFFD (one per
// maximal subpart, as the WHATWG Encoding Standard's decoder does).
std::string utf8_lossy(std::string_view bytes);

struct Decoded {
    char32_t code_point;
    std::size_t length;  // bytes consumed, at least 1
};

// The code point at the front of a non-empty text (RFC 3629; overlong forms,
// surrogates and values past U+10FFFF are malformed and read as U+FFFD, one
// byte at a time).
Decoded decode_utf8(std::string_view text);

}  // namespace plenora::host::unicode
