/*
 * Picks the name a download is saved under, replaces what the name rules forbid and shortens it to
 * a length limit. The chosen name is raw text from the proposal or the URL, so it has to go
 * through plain_file_name before fitted_name, which cuts and numbers but replaces no separators.
 * Both take the same NameRules, which decide the forbidden characters as well as the unit that
 * lengths are counted in. Nothing is stored between calls, and the views handed around point into
 * the caller's text.
 */
#include "host/download_name.hpp"

#include <array>
#include <type_traits>
#include <vector>

#include "host/unicode.hpp"

namespace plenora::host {

namespace {

// Windows paths are UTF-16 that may hold unpaired surrogates; POSIX paths are
// bytes that need not be UTF-8.
template <class Char>
std::string native_to_utf8(const std::basic_string<Char>& native) {
    // path::native() holds wchar_t on Windows, where it is 16 bits wide, and char on POSIX. The
    // branch not taken is discarded at compile time, so each converter is only instantiated for
    // the character type it accepts.
    if constexpr (std::is_same_v<Char, wchar_t>)
        return unicode::utf8_from_utf16(std::u16string(native.begin(), native.end()));
    else
        return unicode::utf8_lossy(native);
}

// Covers NUL and the other C0 controls, DEL, and the C1 range up to 0x9F.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool is_windows_reserved_character(char32_t cp) {
    return std::u32string_view(U"<>:\"/\\|?*").find(cp) != std::u32string_view::npos;
}

char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (with superscript 1-3), CONIN$ and
// CONOUT$ name devices whatever extension follows, and with trailing spaces.
bool is_windows_device_name(std::string_view name) {
    // The base ends at the first dot, not the last, and then loses its trailing spaces: "nul
    // .tar.gz" is compared as "NUL".
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
    std::string upper;
    for (char c : base) upper += ascii_upper(c);

    constexpr std::array<std::string_view, 6> plain = {"CON", "PRN",    "AUX",
                                                       "NUL", "CONIN$", "CONOUT$"};
    for (std::string_view device : plain)
        if (upper == device) return true;
    if (upper.size() < 4 || (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0))
        return false;
    // A string rather than one char, because a superscript digit takes two bytes in UTF-8.
    const std::string_view digit = std::string_view(upper).substr(3);
    return (digit.size() == 1 && digit[0] >= '0' && digit[0] <= '9') || digit == "\u00B9" ||
           digit == "\u00B2" || digit == "\u00B3";
}

// Windows drops trailing dots and spaces, which would make the name another one.
void replace_trailing_dots_and_spaces(std::string& name) {
    // Stops at the first other character from the end, so "a.b. ." becomes "a.b___". Each
    // replacement is one byte for one, so the length stays the same.
    for (auto it = name.rbegin(); it != name.rend() && (*it == '.' || *it == ' '); ++it) *it = '_';
}

std::size_t units_of(char32_t cp, NameRules rules) {
    // Code points from 0x10000 up need a surrogate pair in UTF-16. An "é" costs 1 unit here but 2
    // bytes under POSIX rules.
    if (rules == NameRules::Windows) return cp >= 0x10000 ? 2 : 1;
    std::string utf8;
    unicode::append_utf8(utf8, cp);
    return utf8.size();
}

std::size_t units(std::string_view text, NameRules rules) {
    std::size_t total = 0;
    while (!text.empty()) {
        const unicode::Decoded d = unicode::decode_utf8(text);
        total += units_of(d.code_point, rules);
        text.remove_prefix(d.length);
    }
    return total;
}

// The longest front of the text, whole characters only, within the budget.
std::string_view front_within(std::string_view text, std::size_t budget, NameRules rules) {
    std::size_t bytes = 0;
    std::size_t used = 0;
    while (bytes < text.size()) {
        const unicode::Decoded d = unicode::decode_utf8(text.substr(bytes));
        const std::size_t cost = units_of(d.code_point, rules);
        // Stops before the character that would not fit instead of splitting it: "aé" with a POSIX
        // budget of 2 gives "a", since 1 + 2 is over.
        if (used + cost > budget) break;
        used += cost;
        bytes += d.length;
    }
    return text.substr(0, bytes);
}

}  // namespace

std::optional<std::string> name_from_proposal(const std::filesystem::path& proposed) {
    const std::filesystem::path name = proposed.filename();
    // filename() is empty for a root or for a path that ends in a separator, but it returns "."
    // and ".." as they are, so these need their own test.
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return native_to_utf8(name.native());
}

std::optional<std::string> name_from_url(const url::Url& url) {
    if (url.has_opaque_path()) return std::nullopt;
    const auto segments = url.path_segments();
    if (segments.empty()) return std::nullopt;
    const std::string_view last = segments.back();
    if (last.empty() || last.size() >= url_name_limit) return std::nullopt;
    return std::string(last);
}

std::string choose_download_name(const std::filesystem::path& proposed,
                                 const std::optional<url::Url>& url) {
    if (auto name = name_from_proposal(proposed)) return std::move(*name);
    if (url)
        if (auto name = name_from_url(*url)) return std::move(*name);
    return std::string(default_download_name);
}

NameParts split_name(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // ".profile" is all stem, while "a.tar.gz" splits into "a.tar" and ".gz". Both views point
    // into name and last no longer than its storage.
    if (dot == std::string_view::npos || dot == 0) return {name, {}};
    return {name.substr(0, dot), name.substr(dot)};
}

namespace {

// The stem's " (n)" at its end, n a number from 1 without leading zeros:
// where it starts, or npos.
std::size_t index_at_end(std::string_view stem) {
    // The shortest index, " (1)", has four characters.
    if (stem.size() < 4 || stem.back() != ')') return std::string_view::npos;
    std::size_t digits = stem.size() - 1;
    while (digits > 0 && stem[digits - 1] >= '0' && stem[digits - 1] <= '9') --digits;
    const std::size_t count = stem.size() - 1 - digits;
    // For "name (12)" the digits start at 6 and the count is 2; the two characters before them are
    // " (", so the result is 4. The digits < 2 test has to come before the substr, whose start
    // would otherwise wrap.
    if (count == 0 || stem[digits] == '0' || digits < 2 || stem.substr(digits - 2, 2) != " (")
        return std::string_view::npos;
    return digits - 2;
}

bool is_compression_extension(std::string_view extension) {
    std::string lower;
    for (char c : extension) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return lower == ".gz" || lower == ".xz" || lower == ".bz2" || lower == ".bz" || lower == ".z";
}

}  // namespace

std::optional<std::string> without_engine_index(std::string_view name) {
    const NameParts last = split_name(name);
    std::vector<NameParts> splits{last};
    // "archive (1).tar.gz": the engine keeps a compressed archive's two extensions together.
    if (!last.extension.empty() && is_compression_extension(last.extension)) {
        // The second split moves the inner extension over: stem "archive (1)" and extension
        // ".tar.gz", which gives "archive.tar.gz". The plain split is tried first.
        const NameParts inner = split_name(last.stem);
        if (!inner.extension.empty())
            splits.push_back({inner.stem, name.substr(inner.stem.size())});
    }
    for (const NameParts& parts : splits) {
        const std::size_t index = index_at_end(parts.stem);
        // An index at position 0 is not removed, as " (1).txt" would be left without a stem.
        if (index == std::string_view::npos || index == 0) continue;
        return std::string(parts.stem.substr(0, index)) + std::string(parts.extension);
    }
    return std::nullopt;
}

NameRules native_name_rules() {
#ifdef _WIN32
    return NameRules::Windows;
#else
    return NameRules::Posix;
#endif
}

std::string plain_file_name(std::string_view name, NameRules rules) {
    std::string out;
    out.reserve(name.size());
    while (!name.empty()) {
        const unicode::Decoded d = unicode::decode_utf8(name);
        const char32_t cp = d.code_point;
        const bool windows_only = rules == NameRules::Windows && is_windows_reserved_character(cp);
        // A slash is replaced under both rules, a backslash under Windows rules alone, since POSIX
        // allows it in a name.
        if (is_control(cp) || cp == '/' || windows_only)
            out += '_';
        else
            unicode::append_utf8(out, cp);
        name.remove_prefix(d.length);
    }

    if (out.empty()) return "_";
    if (out == "." || out == "..") return std::string(out.size(), '_');
    if (rules == NameRules::Windows) {
        // Trailing characters go first, so "CON." turns into "CON_" and is no longer a device
        // name, while "con.txt" still is one and becomes "_con.txt".
        replace_trailing_dots_and_spaces(out);
        if (is_windows_device_name(out)) out.insert(0, 1, '_');
    }
    return out;
}

std::string fitted_name(std::string_view name, std::optional<std::uint64_t> number,
                        NameRules rules, std::size_t limit) {
    const NameParts parts = split_name(name);
    const std::string tag = number ? " (" + std::to_string(*number) + ")" : "";
    std::string_view stem = parts.stem;
    std::string_view extension = parts.extension;
    const std::size_t tag_units = units(tag, rules);
    const bool fits = units(stem, rules) + tag_units + units(extension, rules) <= limit;
    if (!fits) {
        // Room for the stem's first character is set aside before the extension gets its share, so
        // a long extension cannot push the whole stem out.
        const std::size_t first =
            stem.empty() ? 0 : units_of(unicode::decode_utf8(stem).code_point, rules);
        // These subtractions are unsigned and would wrap if the limit did not hold the tag and
        // that first character.
        const std::size_t room_for_extension = limit - tag_units - first;
        if (units(extension, rules) > room_for_extension)
            extension = front_within(extension, room_for_extension, rules);
        // With a limit of 20, number 2 and thirty letters before ".txt", the tag and the extension
        // take 4 units each, so 12 letters of the stem remain.
        stem = front_within(stem, limit - tag_units - units(extension, rules), rules);
    }
    std::string out(stem);
    out += tag;
    out += extension;
    // Cutting can leave a dot or space at the end that was inside the name before.
    if (!fits && rules == NameRules::Windows) replace_trailing_dots_and_spaces(out);
    return out;
}

std::filesystem::path path_from_utf8(std::string_view name) {
    // The char8_t string tells path that the text is UTF-8. A plain char string would be read in
    // the active code page on Windows.
    return std::filesystem::path(std::u8string(name.begin(), name.end()));
}

}  // namespace plenora::host
