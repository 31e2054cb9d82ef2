/*
 * Percent-encodes and decodes URL text and repairs malformed UTF-8 in it. utf8_sequence is the
 * shared scanner: it measures the sequence at the front of a text, or says how many bytes a single
 * replacement stands for. percent_encode and utf8_sanitize step through their input by that count,
 * while percent_decode works on plain bytes and does not check that its result is UTF-8.
 */
#include "host/url/chars.hpp"

namespace plenora::url::detail {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

void append_encoded(std::string& out, unsigned char b) {
    const char triple[3] = {'%', kHex[b >> 4], kHex[b & 15]};
    out.append(triple, 3);
}

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace

// Reads s[0] at once, so s must not be empty. On success skip stays 1 and the caller advances by
// the returned length instead.
std::size_t utf8_sequence(std::string_view s, std::size_t& skip) {
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = at(0);
    skip = 1;
    if (lead < 0x80) return 1;
    std::size_t needed;
    unsigned char lower = 0x80, upper = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0) lower = 0xA0;
        if (lead == 0xED) upper = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        if (i >= s.size()) {
            skip = i;
            return 0;
        }
        const unsigned char b = at(i);
        if (b < lower || b > upper) {
            // Counts the lead and the bytes accepted so far, but not the offending one, which the
            // caller scans again as a new start. For E2 82 41, skip is 2.
            skip = i;
            return 0;
        }
        lower = 0x80;
        upper = 0xBF;
    }
    return needed + 1;
}

void percent_encode(std::string& out, std::string_view in, const ByteSet& set) {
    std::size_t i = 0;
    while (i < in.size()) {
        std::size_t run = i;
        while (run < in.size() && !set.contains(in[run])) ++run;
        // Bytes outside the set are copied as one run. The percent-encode sets hold all bytes from
        // 0x80 up, so with them a run stops at the start of a multi-byte sequence, not inside it.
        out.append(in.data() + i, run - i);
        i = run;
        if (i == in.size()) break;
        const auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            append_encoded(out, b);
            ++i;
            continue;
        }
        std::size_t skip;
        const std::size_t length = utf8_sequence(in.substr(i), skip);
        if (length == 0) {
            for (char r : kReplacementCharacter) append_encoded(out, static_cast<unsigned char>(r));
            i += skip;
        } else {
            for (std::size_t k = 0; k < length; ++k)
                append_encoded(out, static_cast<unsigned char>(in[i + k]));
            i += length;
        }
    }
}

std::size_t percent_decode(char* out, std::string_view in) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A percent sign without two hex digits after it is kept as it stands. Output is not
        // decoded again: "%2541" becomes "%41".
        if (in[i] == '%' && i + 2 < in.size() && is_ascii_hex_digit(in[i + 1]) &&
            is_ascii_hex_digit(in[i + 2])) {
            out[length++] = static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2]));
            i += 2;
        } else {
            out[length++] = in[i];
        }
    }
    return length;
}

void utf8_sanitize(std::string& out, std::string_view in) {
    std::size_t i = 0;
    while (i < in.size()) {
        if (static_cast<unsigned char>(in[i]) < 0x80) {
            out.push_back(in[i++]);
            continue;
        }
        std::size_t skip;
        const std::size_t length = utf8_sequence(in.substr(i), skip);
        if (length == 0) {
            out.append(kReplacementCharacter);
            // skip is at least 1, so the loop advances on malformed input too.
            i += skip;
        } else {
            out.append(in.data() + i, length);
            i += length;
        }
    }
}

}  // namespace plenora::url::detail
