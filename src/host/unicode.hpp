// UTF-8 written from code points and from UTF-16, and read from untrusted bytes.
#pragma once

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

}  // namespace plenora::host::unicode
