/*
 * Turns one line of JSON, an array of strings and nulls, into C++ strings, and writes strings back
 * as JSON literals. Parsing moves a single cursor through the text from left to right, decoding
 * escapes to UTF-8 on the way; the first step that does not fit rejects the whole line. Writing is
 * independent of the reader and keeps no state beyond the output string.
 */
#include "json_line.hpp"

#include <cstdint>

namespace plenora::url::probe {
namespace {

// Views the text without owning it, so the text must outlive the reader. p_ never passes
// text_.size(), which substr relies on, as it throws for a start beyond the end.
class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    // A line feed is not skipped, so the line must arrive without one; the '\r' left over from a
    // CRLF ending is accepted.
    void skip_space() {
        while (p_ < text_.size() && (text_[p_] == ' ' || text_[p_] == '\t' || text_[p_] == '\r'))
            ++p_;
    }
    bool take(char c) {
        skip_space();
        if (p_ < text_.size() && text_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    // Matches a prefix, not a whole word: "nullx" passes here, and the caller then fails on the
    // "x", which is neither a comma nor a bracket.
    bool take_word(std::string_view word) {
        skip_space();
        if (text_.substr(p_, word.size()) != word) return false;
        p_ += word.size();
        return true;
    }
    bool done() {
        skip_space();
        return p_ == text_.size();
    }

    // On failure the cursor stays where reading stopped, so a caller has to give up rather than
    // try another token.
    std::optional<std::string> string() {
        if (!take('"')) return std::nullopt;
        std::string out;
        while (p_ < text_.size()) {
            const char c = text_[p_++];
            if (c == '"') return out;
            // Where char is signed, UTF-8 bytes from 0x80 up are negative and would be refused as
            // control characters without the cast.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (p_ >= text_.size()) return std::nullopt;
            const char e = text_[p_++];
            switch (e) {
                case '"':
                    out.push_back('"');
                    break;
                case '\\':
                    out.push_back('\\');
                    break;
                case '/':
                    out.push_back('/');
                    break;
                case 'b':
                    out.push_back('\b');
                    break;
                case 'f':
                    out.push_back('\f');
                    break;
                case 'n':
                    out.push_back('\n');
                    break;
                case 'r':
                    out.push_back('\r');
                    break;
                case 't':
                    out.push_back('\t');
                    break;
                case 'u': {
                    auto unit = hex4();
                    if (!unit) return std::nullopt;
                    std::uint32_t cp = *unit;
                    if (cp >= 0xD800 && cp <= 0xDBFF && text_.substr(p_, 2) == "\\u") {
                        const std::size_t mark = p_;
                        p_ += 2;
                        const auto low = hex4();
                        if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
                            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 +
                            // 0x200 = 0x1F600.
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
                        } else {
                            p_ = mark;
                        }
                    }
                    // Joined pairs are already at 0x10000 or above, so only unpaired halves are
                    // caught here.
                    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
                    append_utf8(out, cp);
                    break;
                }
                default:
                    return std::nullopt;
            }
        }
        return std::nullopt;
    }

private:
    // May stop partway through on a bad digit; string() then either fails or rewinds.
    std::optional<std::uint32_t> hex4() {
        if (p_ + 4 > text_.size()) return std::nullopt;
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[p_++];
            v <<= 4;
            if (c >= '0' && c <= '9') {
                // Setting bit 0x20 folds upper-case letters to lower case, so one range covers
                // both.
                v |= static_cast<std::uint32_t>(c - '0');
            } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
                v |= static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
            } else {
                return std::nullopt;
            }
        }
        return v;
    }

    // Expects a code point up to 0x10FFFF that is not a surrogate, which string() ensures. U+00E9
    // takes the two-byte branch and becomes C3 A9.
    static void append_utf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    std::string_view text_;
    std::size_t p_ = 0;
};

}  // namespace

std::optional<std::vector<std::optional<std::string>>> parse_string_array(std::string_view line) {
    Reader reader(line);
    std::vector<std::optional<std::string>> items;
    if (!reader.take('[')) return std::nullopt;
    // The empty array is handled apart because the loop needs an item on each pass. That is also
    // why a trailing comma, as in ["a",], is refused.
    if (!reader.take(']')) {
        do {
            if (reader.take_word("null")) {
                items.emplace_back();
                // In a do-while loop, continue jumps to the condition, so the comma after a null
                // is still consumed.
                continue;
            }
            auto item = reader.string();
            if (!item) return std::nullopt;
            items.emplace_back(std::move(*item));
        } while (reader.take(','));
        if (!reader.take(']')) return std::nullopt;
    }
    if (!reader.done()) return std::nullopt;
    return items;
}

// Bytes from 0x80 up are copied unchanged, so the result is valid UTF-8 only if `text` is.
void append_json_string(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20) {
            out.append("\\u00");
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

}  // namespace plenora::url::probe
