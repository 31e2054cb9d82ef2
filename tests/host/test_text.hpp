// Test helpers for text: URLs known to parse, and bytes printable in test names.
#pragma once

#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "host/url/url.hpp"

namespace plenora::testing {

// Printable form of test text for test names: every byte outside printable ASCII as \xNN.
inline std::string escaped(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            out += c;
        } else {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
    return out + "\"";
}

inline url::Url parse_url(std::string_view text) {
    auto parsed = url::parse(text);
    if (!parsed) std::abort();
    return std::move(*parsed);
}

}  // namespace plenora::testing
