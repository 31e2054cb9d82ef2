/*
 * Turns the host text of a URL into its canonical form and says which kind of host it was.
 * parse_host picks the path: a bracketed input goes through the IPv6 parser and serializer, an
 * opaque host is only percent-encoded, and anything else is percent-decoded if needed, converted
 * to an ASCII domain and then tested for being an IPv4 address. Results are appended to a string
 * that may already hold the start of a URL, so the domain path remembers the old length and
 * examines only what follows it. The address parsers return an empty optional on bad input, which
 * parse_host turns into a ParseError.
 */
#include "host/url/host.hpp"

#include <array>
#include <cstdint>
#include <optional>

#include "host/url/chars.hpp"
#include "host/url/idna.hpp"

namespace plenora::url::detail {
namespace {

using Failure = unexpected<ParseError>;
constexpr Failure kFailure{ParseError::Failure};

// URL Standard, #ipv4-number-parser; values are capped just
// above 2^32, which is enough to tell every outcome apart.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
    if (input.empty()) return std::nullopt;
    // The prefix picks the radix and is stripped before the digits are read. A bare "0x" leaves no
    // digits and yields 0, "010" yields 8, and "08" fails because 8 is no octal digit.
    unsigned radix = 10;
    if (input.size() >= 2 && input[0] == '0' && (input[1] | 0x20) == 'x') {
        input.remove_prefix(2);
        radix = 16;
    } else if (input.size() >= 2 && input[0] == '0') {
        input.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (char c : input) {
        unsigned digit;
        if (radix == 16 && is_ascii_hex_digit(c)) {
            digit = static_cast<unsigned>(hex_value(c));
        } else if (is_ascii_digit(c) && static_cast<unsigned>(c - '0') < radix) {
            digit = static_cast<unsigned>(c - '0');
        } else {
            return std::nullopt;
        }
        value = value * radix + digit;
        // Capping after each digit keeps the next step, at most 2^33 * 16 + 15, well inside 64
        // bits however long the input is.
        if (value > (std::uint64_t{1} << 33)) value = std::uint64_t{1} << 33;
    }
    return value;
}

// URL Standard, #ends-in-a-number-checker
bool ends_in_a_number(std::string_view input) {
    if (!input.empty() && input.back() == '.') {
        input.remove_suffix(1);
        if (input.empty()) return false;  // "." alone: one empty part
    }
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (last.empty()) return false;
    bool digits = true;
    for (char c : last) digits = digits && is_ascii_digit(c);
    // The digits test stands apart because "09" is all digits yet fails as octal. It must still
    // count as a number, so that parse_host rejects the host instead of keeping it as a domain.
    return digits || parse_ipv4_number(last).has_value();
}

// URL Standard, #concept-ipv4-parser
std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::array<std::uint64_t, 4> numbers{};
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // With four numbers stored, this point is reached only when a fifth part follows, so the
        // array is not written past its end.
        if (count == 4) return std::nullopt;
        const auto number = parse_ipv4_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i)
        if (numbers[i] > 255) return std::nullopt;
    const std::uint64_t last = numbers[count - 1];
    // The last number fills all the bytes that the others leave: with two parts the limit is 2^24,
    // with four it is 256. The cap of 2^33 is above even the 2^32 limit for a single number.
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    // "127.1" gives 1 + (127 << 24), which is 127.0.0.1.
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

void serialize_ipv4(std::uint32_t address, std::string& out) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
}

// URL Standard, #concept-ipv6-parser
std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
    std::array<std::uint16_t, 8> address{};
    std::size_t piece = 0;
    // Index of the first piece after "::", with one zero piece already counted for the "::"
    // itself; empty until a "::" is seen.
    std::optional<std::size_t> compress;
    std::size_t p = 0;
    const std::size_t n = input.size();
    // Reads past the end give '\0', but the input may hold a real '\0' as well, so only comparing
    // p with n tells the end.
    const auto at = [&](std::size_t i) { return i < n ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':') return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < n) {
        if (piece == 8) return std::nullopt;
        // The separator after a piece is consumed further down, so a colon here is the second one
        // of a "::", which may occur once.
        if (input[p] == ':') {
            if (compress) return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0, length = 0;
        while (length < 4 && p < n && is_ascii_hex_digit(input[p])) {
            value = value * 16 + static_cast<unsigned>(hex_value(input[p]));
            ++p;
            ++length;
        }
        // A dot means the digits just read began an embedded IPv4 address, so p steps back and
        // they are read again in base 10.
        if (at(p) == '.' && p < n) {
            if (length == 0) return std::nullopt;
            p -= length;
            // The IPv4 tail fills two pieces, so it can start at index 6 at the latest.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (p < n) {
                std::optional<unsigned> ipv4_piece;
                if (numbers_seen > 0) {
                    if (input[p] == '.' && numbers_seen < 4) {
                        ++p;
                    } else {
                        return std::nullopt;
                    }
                }
                if (!is_ascii_digit(at(p)) || p >= n) return std::nullopt;
                while (p < n && is_ascii_digit(input[p])) {
                    const unsigned number = static_cast<unsigned>(input[p] - '0');
                    if (!ipv4_piece) {
                        ipv4_piece = number;
                    } else if (*ipv4_piece == 0) {
                        // A digit after a leading zero, as in "01", is refused.
                        return std::nullopt;
                    } else {
                        ipv4_piece = *ipv4_piece * 10 + number;
                    }
                    if (*ipv4_piece > 255) return std::nullopt;
                    ++p;
                }
                // Two numbers share a piece: 1 and then 2 make 1 * 0x100 + 2 = 0x0102. The index
                // moves on after the second and the fourth.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + *ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        } else if (p < n && input[p] == ':') {
            ++p;
            // A single colon must be followed by another piece or by the second colon of a "::".
            if (p == n) return std::nullopt;
        } else if (p < n) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // The pieces after "::" move to the end, last one first. For "::1", compress is 1 and
        // piece is 2, so one swap exchanges address[1] with address[7] and leaves zeros before it.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

// URL Standard, #concept-ipv6-serializer
void serialize_ipv6(const std::array<std::uint16_t, 8>& address, std::string& out) {
    // The first longest run of two or more zero pieces is compressed.
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char kHexLower[] = "0123456789abcdef";
    out.push_back('[');
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // The piece before the run has already written its own colon, so one more completes
            // the "::"; at index 0 there is no such colon.
            out.append(i == 0 ? "::" : ":");
            i += best_length - 1;
            continue;
        }
        const unsigned v = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (v >> shift) & 15;
            // Leading zeros are skipped, but the lowest digit is written regardless, so a zero
            // piece prints as "0".
            if (digit != 0 || started || shift == 0) {
                out.push_back(kHexLower[digit]);
                started = true;
            }
        }
        if (i != 7) out.push_back(':');
    }
    out.push_back(']');
}

// Labels that start with "xn--" need ToASCII's Punycode checks even when ASCII.
bool has_ace_label(std::string_view domain) {
    // start may equal the size, which gives the empty label after a trailing dot. After the last
    // label it becomes size + 1 and the loop ends.
    for (std::size_t start = 0; start <= domain.size();) {
        std::size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos) dot = domain.size();
        const std::string_view label = domain.substr(start, dot - start);
        if (label.size() >= 4 && (label[0] | 0x20) == 'x' && (label[1] | 0x20) == 'n' &&
            label[2] == '-' && label[3] == '-')
            return true;
        start = dot + 1;
    }
    return false;
}

bool is_ascii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// URL Standard, #concept-domain-to-ascii, appending to `out`.
expected<void, ParseError> domain_to_ascii(std::string_view domain, std::string& out) {
    const std::size_t start = out.size();
    if (is_ascii(domain) && !has_ace_label(domain)) {
        // ToASCII of such a domain is its ASCII lower-casing.
        for (char c : domain) out.push_back(to_lower(c));
    } else if (uts46_to_ascii(domain, out) == IdnaOutcome::Failure) {
        return kFailure;
    }
    // Both tests look at the output, because mapping can remove everything, as with a lone soft
    // hyphen, or produce a forbidden ASCII character from a non-ASCII one.
    if (out.size() == start) return kFailure;
    for (std::size_t i = start; i < out.size(); ++i)
        if (kForbiddenDomain.contains(out[i])) return kFailure;
    return {};
}

}  // namespace

expected<HostKind, ParseError> parse_host(std::string_view input, HostSyntax syntax,
                                          std::string& out) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return kFailure;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return kFailure;
        serialize_ipv6(*address, out);
        return HostKind::IPv6;
    }
    if (syntax == HostSyntax::Opaque) {
        // URL Standard, #concept-opaque-host-parser
        for (char c : input)
            if (kForbiddenHost.contains(c)) return kFailure;
        percent_encode(out, input, kC0ControlSet);
        return input.empty() ? HostKind::Empty : HostKind::Opaque;
    }
    const std::size_t start = out.size();
    if (input.find('%') == std::string_view::npos && is_ascii(input)) {
        if (auto done = domain_to_ascii(input, out); !done) return kFailure;
    } else {
        // Percent-decoding may leave ill-formed UTF-8: "UTF-8 decode without BOM"
        // turns it into U+FFFD, which ToASCII then refuses.
        char small[256];
        std::string large;
        char* buffer = small;
        // Percent-decoding turns three bytes into one and never lengthens the text, so a buffer of
        // the input's size is enough.
        if (input.size() > sizeof small) {
            large.resize(input.size());
            buffer = large.data();
        }
        const std::string_view decoded(buffer, percent_decode(buffer, input));
        if (is_ascii(decoded)) {
            if (auto done = domain_to_ascii(decoded, out); !done) return kFailure;
        } else {
            std::string domain;
            utf8_sanitize(domain, decoded);
            if (auto done = domain_to_ascii(domain, out); !done) return kFailure;
        }
    }
    const std::string_view ascii(out.data() + start, out.size() - start);
    // The test runs on the converted text, where escaped and full-width digits have become plain
    // ones. From here a failed IPv4 parse is an error: "example.1" is refused.
    if (!ends_in_a_number(ascii)) return HostKind::Domain;
    const auto address = parse_ipv4(ascii);
    if (!address) return kFailure;
    out.resize(start);
    serialize_ipv4(*address, out);
    return HostKind::IPv4;
}

}  // namespace plenora::url::detail
