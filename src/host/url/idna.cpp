// ToASCII: the Processing steps (ICU), then Punycode (RFC 3492) for each label
// that is not ASCII. ToUnicode: the Processing steps alone.
#include "host/url/idna.hpp"

#include <cstdint>
#include <vector>

#include "host/url/chars.hpp"
#include "host/url/url.hpp"

namespace plenora::url::detail {
namespace {

// Each distinct non-ASCII code point costs a pass over the label; a label
// that would need more work than this (thousands of distinct characters in a
// label thousands long) is refused rather than left to stall the caller.
constexpr std::uint64_t kMaxEncodingWork = std::uint64_t{1} << 27;

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;

std::uint32_t adapt(std::uint64_t delta, std::uint64_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    while (delta > ((kBase - kTMin) * kTMax) / 2) {
        delta /= kBase - kTMin;
        k += kBase;
    }
    return static_cast<std::uint32_t>(k + (kBase - kTMin + 1) * delta / (delta + kSkew));
}

char digit(std::uint64_t d) { return static_cast<char>(d < 26 ? 'a' + d : '0' + (d - 26)); }

// RFC 3492, 6.3: the encoding procedure, appending to `out`.
IdnaOutcome punycode_encode(const std::vector<std::uint32_t>& input, std::string& out) {
    std::uint64_t basic = 0;
    for (std::uint32_t c : input) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++basic;
        }
    }
    if (basic > 0) out.push_back('-');
    std::uint32_t n = 0x80, bias = 72;
    std::uint64_t delta = 0, handled = basic, work = 0;
    while (handled < input.size()) {
        work += input.size();
        if (work > kMaxEncodingWork) return IdnaOutcome::Failure;
        std::uint32_t m = UINT32_MAX;
        for (std::uint32_t c : input)
            if (c >= n && c < m) m = c;
        delta += std::uint64_t{m - n} * (handled + 1);
        if (delta > UINT32_MAX) return IdnaOutcome::Failure;  // RFC 3492's overflow
        n = m;
        for (std::uint32_t c : input) {
            if (c < n) ++delta;
            if (c != n) continue;
            std::uint64_t q = delta;
            for (std::uint32_t k = kBase;; k += kBase) {
                const std::uint32_t t = k <= bias ? kTMin : k >= bias + kTMax ? kTMax : k - bias;
                if (q < t) break;
                out.push_back(digit(t + (q - t) % (kBase - t)));
                q = (q - t) / (kBase - t);
            }
            out.push_back(digit(q));
            bias = adapt(delta, handled + 1, handled == basic);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return IdnaOutcome::Ok;
}

// Code points of well-formed UTF-8.
void decode_utf8(std::string_view s, std::vector<std::uint32_t>& out) {
    out.clear();
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t cp = length == 1   ? b
                           : length == 2 ? b & 0x1F
                           : length == 3 ? b & 0x0F
                                         : b & 0x07;
        for (std::size_t k = 1; k < length && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += length;
    }
}

}  // namespace

IdnaOutcome uts46_to_ascii(std::string_view domain, std::string& out) {
    std::string unicode;
    if (uts46_process(domain, unicode) == IdnaOutcome::Failure) return IdnaOutcome::Failure;
    // ICU's output is well-formed UTF-8; ASCII labels pass through as they are.
    std::vector<std::uint32_t> code_points;
    const std::size_t start = out.size();
    for (std::size_t begin = 0; begin <= unicode.size();) {
        std::size_t dot = unicode.find('.', begin);
        if (dot == std::string::npos) dot = unicode.size();
        const std::string_view label = std::string_view(unicode).substr(begin, dot - begin);
        bool ascii = true;
        for (char c : label) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii) {
            out.append(label);
        } else {
            decode_utf8(label, code_points);
            out.append("xn--");
            if (punycode_encode(code_points, out) == IdnaOutcome::Failure) {
                out.resize(start);
                return IdnaOutcome::Failure;
            }
        }
        if (dot == unicode.size()) break;
        out.push_back('.');
        begin = dot + 1;
    }
    return IdnaOutcome::Ok;
}

}  // namespace plenora::url::detail

namespace plenora::url {

std::optional<std::string> domain_to_unicode(std::string_view domain) {
    std::string unicode;
    if (detail::uts46_process(domain, unicode) == detail::IdnaOutcome::Failure) return std::nullopt;
    return unicode;
}

}  // namespace plenora::url
