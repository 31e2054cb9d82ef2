/*
 * Parses a version by peeling it from the right: the build part goes at the first plus, the
 * pre-release part at the first dash of what remains, and the three numbers are read last. Writing
 * a version joins the same fields in reading order, so a parsed version gives back the text it
 * came from.
 */
#include "shell/version.hpp"

#include <charconv>
#include <cstdint>
#include <limits>

namespace plenora::shell {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric field: digits only, no leading zero, fits in 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
    // A lone 0 passes, while 01 is refused here because from_chars would read it as 1.
    if (text.empty() || (text.size() > 1 && text.front() == '0')) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // Digits alone can still overflow: 18446744073709551616 is one past the limit, so ec is set
    // and the field is refused.
    return ec == std::errc() && end == text.data() + text.size();
}

enum class Numeric { LeadingZeroAllowed, NoLeadingZero };

// Dot-separated, non-empty identifiers of [0-9A-Za-z-]. Pre-release
// identifiers that are all digits may not start with a zero; build ones may.
bool valid_identifiers(std::string_view text, Numeric numeric) {
    if (text.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view id =
            text.substr(start, dot == std::string_view::npos ? dot : dot - start);
        // Catches a..b and also a trailing dot: for "a." start equals the text's size, and substr
        // gives an empty piece there.
        if (id.empty()) return false;
        bool all_digits = true;
        for (char c : id) {
            if (!is_identifier_char(c)) return false;
            all_digits = all_digits && is_digit(c);
        }
        if (numeric == Numeric::NoLeadingZero && all_digits && id.size() > 1 && id.front() == '0')
            return false;
        if (dot == std::string_view::npos) return true;
        start = dot + 1;
    }
}

}  // namespace

expected<host::SemVer, VersionError> parse_version(std::string_view text) {
    host::SemVer version;

    // The build part is cut off first because it may hold dashes: 1.0.0+a-b has no pre-release
    // part.
    const std::size_t plus = text.find('+');
    if (plus != std::string_view::npos) {
        const std::string_view build = text.substr(plus + 1);
        if (!valid_identifiers(build, Numeric::LeadingZeroAllowed))
            return unexpected(VersionError::Malformed);
        version.build_metadata = std::string(build);
        text = text.substr(0, plus);
    }
    // The first dash is the separator, so later ones belong to the identifiers: 1.0.0-x-y gives
    // x-y.
    const std::size_t dash = text.find('-');
    if (dash != std::string_view::npos) {
        const std::string_view pre = text.substr(dash + 1);
        if (!valid_identifiers(pre, Numeric::NoLeadingZero))
            return unexpected(VersionError::Malformed);
        version.pre_release = std::string(pre);
        text = text.substr(0, dash);
    }

    std::uint64_t* const fields[] = {&version.major, &version.minor, &version.patch};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t dot = text.find('.');
        const bool last = i == 2;
        if (last != (dot == std::string_view::npos)) return unexpected(VersionError::Malformed);
        if (!parse_number(text.substr(0, dot), *fields[i]))
            return unexpected(VersionError::Malformed);
        if (!last) text = text.substr(dot + 1);
    }
    return version;
}

std::string version_text(const host::SemVer& version) {
    std::string text = std::to_string(version.major) + '.' + std::to_string(version.minor) + '.' +
                       std::to_string(version.patch);
    if (!version.pre_release.empty()) text += '-' + version.pre_release;
    if (!version.build_metadata.empty()) text += '+' + version.build_metadata;
    return text;
}

}  // namespace plenora::shell
