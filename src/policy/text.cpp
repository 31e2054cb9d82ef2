#include "policy/text.hpp"

namespace plenora::policy::text {

namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

Decoded decode_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t value = 0;
    char32_t smallest = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, smallest = 0x10000;
    } else {
        return {replacement_character, 1};
    }
    if (text.size() < length) return {replacement_character, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (!is_continuation(byte)) return {replacement_character, 1};
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {replacement_character, 1};
    return {value, length};
}

bool is_white_space(char32_t cp) {
    // UCD PropList.txt, White_Space: the runs U+0009..U+000D and U+2000..U+200A, and these.
    constexpr std::u32string_view singles =
        U"\u0020\u0085\u00A0\u1680\u2028\u2029\u202F\u205F\u3000";
    return (cp >= 0x0009 && cp <= 0x000D) || (cp >= 0x2000 && cp <= 0x200A) ||
           singles.find(cp) != std::u32string_view::npos;
}

}  // namespace plenora::policy::text
