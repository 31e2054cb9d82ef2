/*
 * Checks the scheme before anything is built, then makes one pass that copies each byte or writes
 * it as "%XX". The length limit is applied last, to the encoded text, because encoding turns one
 * byte into three.
 */
#include "host/shell_escape.hpp"

namespace plenora::host {

namespace {

bool is_hex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// WHATWG URL: a scheme is an ASCII letter, then letters, digits, "+", "-", ".".
bool starts_with_scheme(std::string_view text) {
    if (text.empty() || !is_alpha(text.front())) return false;
    for (const char c : text.substr(1)) {
        if (c == ':') return true;
        if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.')
            return false;
    }
    return false;
}

// Takes unsigned char because a byte of 0x80 or above could be negative as plain char and would
// fail the 0x7F test.
bool needs_escape(unsigned char byte) {
    constexpr std::string_view special = "\"<>\\^`{|}";
    return byte <= 0x20 || byte >= 0x7F || special.find(static_cast<char>(byte)) != special.npos;
}

}  // namespace

std::optional<std::string> escape_for_shell(std::string_view url) {
    if (!starts_with_scheme(url)) return std::nullopt;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(url.size());
    for (std::size_t i = 0; i < url.size(); ++i) {
        const auto byte = static_cast<unsigned char>(url[i]);
        // The bound keeps both digit reads inside the view. "%41" passes unchanged, while "%4" has
        // too few bytes after the sign and becomes "%254".
        const bool escape_start =
            byte == '%' && i + 2 < url.size() && is_hex(url[i + 1]) && is_hex(url[i + 2]);
        if (needs_escape(byte) || (byte == '%' && !escape_start)) {
            text += '%';
            text += digits[byte >> 4];
            text += digits[byte & 0x0F];
        } else {
            text += static_cast<char>(byte);
        }
    }
    if (text.size() > kLongestShellUrl) return std::nullopt;
    return text;
}

}  // namespace plenora::host
