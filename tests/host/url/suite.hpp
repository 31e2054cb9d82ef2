// Loading the URL conformance files, and exact-size copies of test inputs.
#pragma once

#include <cstring>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>

namespace plenora::url::test {

// JSON escapes of lone surrogates become U+FFFD, as a browser's USVString
// conversion does before the URL parser sees the text; nlohmann-json refuses them.
inline std::string replace_lone_surrogates(const std::string& text) {
    const auto escape_at = [&](std::size_t i, unsigned lo, unsigned hi) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return false;
        const unsigned v = static_cast<unsigned>(std::stoul(text.substr(i + 2, 4), nullptr, 16));
        return v >= lo && v <= hi;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out.push_back(text[i]);
            continue;
        }
        if (escape_at(i, 0xD800, 0xDBFF) && escape_at(i + 6, 0xDC00, 0xDFFF)) {
            out.append(text, i, 12);
            i += 11;
        } else if (escape_at(i, 0xD800, 0xDFFF)) {
            out.append("\\uFFFD");
            i += 5;
        } else {
            out.append(text, i, 2);  // any other escape, including "\\"
            i += 1;
        }
    }
    return out;
}

inline nlohmann::json load_suite(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return nlohmann::json::parse(replace_lone_surrogates(text.str()));
}

// A heap copy of exactly the text's size, so that a read past its end is an
// AddressSanitizer report rather than a silent look at a terminating NUL.
class ExactBuffer {
public:
    explicit ExactBuffer(std::string_view text)
        : size_(text.size()), data_(new char[text.size() == 0 ? 1 : text.size()]) {
        if (size_ != 0) std::memcpy(data_.get(), text.data(), size_);
    }
    std::string_view view() const { return {data_.get(), size_}; }

private:
    std::size_t size_;
    std::unique_ptr<char[]> data_;
};

}  // namespace plenora::url::test
