// Code point classes, percent-encode sets and UTF-8 helpers of the URL Standard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace plenora::url::detail {

constexpr bool is_ascii_alpha(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }
constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_hex_digit(char c) {
    return is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f');
}
constexpr char to_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c; }
constexpr int hex_value(char c) { return is_ascii_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// A set of bytes; bytes 0x80 and above are in every percent-encode set.
class ByteSet {
public:
    constexpr bool contains(unsigned char b) const { return (bits_[b >> 6] >> (b & 63)) & 1; }
    constexpr bool contains(char c) const { return contains(static_cast<unsigned char>(c)); }
    constexpr ByteSet with(std::string_view chars) const {
        ByteSet s = *this;
        for (char c : chars) s.add(static_cast<unsigned char>(c));
        return s;
    }
    constexpr ByteSet with_range(unsigned lo, unsigned hi) const {
        ByteSet s = *this;
        for (unsigned b = lo; b <= hi; ++b) s.add(static_cast<unsigned char>(b));
        return s;
    }

private:
    constexpr void add(unsigned char b) { bits_[b >> 6] |= std::uint64_t{1} << (b & 63); }
    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// URL Standard, #percent-encoded-bytes
inline constexpr ByteSet kC0ControlSet = ByteSet{}.with_range(0x00, 0x1F).with_range(0x7F, 0xFF);
inline constexpr ByteSet kFragmentSet = kC0ControlSet.with(" \"<>`");
inline constexpr ByteSet kQuerySet = kC0ControlSet.with(" \"#<>");
inline constexpr ByteSet kSpecialQuerySet = kQuerySet.with("'");
inline constexpr ByteSet kPathSet = kQuerySet.with("?^`{}");
inline constexpr ByteSet kUserinfoSet = kPathSet.with("/:;=@[\\]|");

// URL Standard, #forbidden-host-code-point
inline constexpr ByteSet kForbiddenHost =
    ByteSet{}.with(std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17));
inline constexpr ByteSet kForbiddenDomain =
    kForbiddenHost.with_range(0x00, 0x1F).with("%").with_range(0x7F, 0x7F);

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when it is
// ill-formed; then `skip` is how many bytes one U+FFFD replaces (the Encoding
// Standard's UTF-8 decoder: the maximal subpart).
std::size_t utf8_sequence(std::string_view s, std::size_t& skip);

// Appends `in` to `out`, percent-encoding the bytes in `set`; ill-formed UTF-8
// becomes the encoded U+FFFD, as if the input had been a string of scalar values.
void percent_encode(std::string& out, std::string_view in, const ByteSet& set);

// Writes the bytes of `in` with each %XX (two hex digits) decoded to `out`,
// which has room for in.size() bytes; returns how many it wrote.
std::size_t percent_decode(char* out, std::string_view in);

// Appends `in` with every ill-formed UTF-8 sequence replaced by U+FFFD.
void utf8_sanitize(std::string& out, std::string_view in);

}  // namespace plenora::url::detail
