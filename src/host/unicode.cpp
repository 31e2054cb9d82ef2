/*
 * Converts between UTF-8, UTF-16 and code points, putting U+FFFD where the input is malformed.
 * Both whole-string converters write their code points through append_utf8. The two UTF-8 readers
 * differ on bad input: utf8_lossy replaces a broken sequence as a unit, while decode_utf8 gives up
 * one byte per call.
 */
#include "host/unicode.hpp"

namespace plenora::host::unicode {

namespace {

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

}  // namespace

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // Four bits go in the lead byte and six in each of the others: U+20AC becomes E2 82 AC.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string utf8_from_utf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // The bounds test must come before text[i + 1] is read; a high surrogate at the very end
        // falls through to the replacement branch.
        if (is_high_surrogate(unit) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) {
            // Each half carries ten bits above 0x10000: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
            // 0x1F600.
            append_utf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) +
                                 (char32_t(text[i + 1]) - 0xDC00));
            ++i;
        } else if (is_high_surrogate(unit) || is_low_surrogate(unit)) {
            append_utf8(out, replacement_character);
        } else {
            append_utf8(out, unit);
        }
    }
    return out;
}

// The UTF-8 decoder of the WHATWG Encoding Standard, section 9.1.1: a byte
// that cannot continue the sequence ends it with one U+FFFD and is then
// looked at again as the start of the next one.
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    char32_t code_point = 0;
    int needed = 0;
    int seen = 0;
    // The range allowed for the next continuation byte. Some lead bytes narrow it for the second
    // byte, and it must go back to 80..BF after that.
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const unsigned byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte <= 0x7F) {
                out += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                // E0 followed by less than A0 would be an overlong form, and ED followed by more
                // than 9F a surrogate.
                if (byte == 0xE0) lower = 0xA0;
                if (byte == 0xED) upper = 0x9F;
                needed = 2;
                code_point = byte & 0x0F;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                // F0 followed by less than 90 would be an overlong form, and F4 followed by more
                // than 8F would pass U+10FFFF.
                if (byte == 0xF0) lower = 0x90;
                if (byte == 0xF4) upper = 0x8F;
                needed = 3;
                code_point = byte & 0x07;
            } else {
                append_utf8(out, replacement_character);
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            code_point = 0;
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            append_utf8(out, replacement_character);
            // A lead byte came before this one, so i is at least 1 and cannot wrap. With needed
            // back at 0 the byte is now read as a start, so the loop still advances: E2 82 41
            // gives one U+FFFD and then "A".
            --i;  // prepend the byte to the stream
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            append_utf8(out, code_point);
            code_point = 0;
            needed = seen = 0;
        }
    }
    // Input that ends inside a sequence gives a single U+FFFD, however many of its bytes were
    // seen.
    if (needed != 0) append_utf8(out, replacement_character);
    return out;
}

Decoded decode_utf8(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) return {lead, 1};

    std::size_t length = 0;
    char32_t value = 0;
    // The least value that needs this length, used below to refuse overlong forms: C0 80 decodes
    // to 0, which is under 0x80.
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
        // Only the lead byte is consumed, so the caller meets the remaining bytes on their own: E2
        // 82 41 reads as U+FFFD, U+FFFD, "A".
        if (!is_continuation(byte)) return {replacement_character, 1};
        value = (value << 6) | (byte & 0x3F);
    }
    if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return {replacement_character, 1};
    return {value, length};
}

}  // namespace plenora::host::unicode
