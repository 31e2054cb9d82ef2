// Deterministic inputs of several kinds for the differential tests and the
// benchmark: no fixture files needed.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plenora::brotli::test {

// Small xorshift generator: the same seed gives the same sequence, so an input below can be
// rebuilt from its size and seed. The order and number of draws are part of that: one extra call
// changes what follows.
class Rng {
public:
    // The state must not be zero, since the shifts and xors would then give zero for ever. The + 1
    // keeps seed 0 away from that.
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ull + 1) {}
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    // Gives 0 to n - 1; n must not be zero.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }

private:
    std::uint64_t state_;
};

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// English-like prose: common words, capitals, punctuation, line breaks.
inline std::vector<std::uint8_t> make_text(std::size_t size, std::uint64_t seed = 1) {
    static constexpr std::array<std::string_view, 48> words = {
        "the",     "of",     "and",    "to",      "in",       "is",      "that",    "for",
        "it",      "as",     "was",    "with",    "be",       "by",      "on",      "not",
        "window",  "page",   "home",   "service", "download", "folder",  "desktop", "program",
        "running", "copy",   "first",  "second",  "network",  "offline", "online",  "system",
        "user",    "screen", "links",  "open",    "browser",  "engine",  "state",   "position",
        "size",    "saved",  "brings", "front",   "launch",   "mark",    "script",  "version"};
    Rng rng(seed);
    std::string out;
    bool sentence_start = true;
    while (out.size() < size) {
        std::string word(words[rng.below(words.size())]);
        // Relies on each word in the list starting with a lower-case ASCII letter: 't' becomes
        // 'T'.
        if (sentence_start) word[0] = static_cast<char>(word[0] - 'a' + 'A');
        out += word;
        sentence_start = false;
        // Of 20 values, 0 ends the sentence and the line, 1 and 2 end the sentence, 3 adds a comma
        // and the other 16 a plain space.
        const std::size_t r = rng.below(20);
        if (r == 0) {
            out += ".\n";
            sentence_start = true;
        } else if (r < 3) {
            out += ". ";
            sentence_start = true;
        } else if (r == 3) {
            out += ", ";
        } else {
            out += ' ';
        }
    }
    // The loop stops at or past size, so this can only cut, perhaps inside a word.
    out.resize(size);
    return bytes_of(out);
}

// Markup with nested elements, attributes and text.
inline std::vector<std::uint8_t> make_html(std::size_t size, std::uint64_t seed = 2) {
    static constexpr std::array<std::string_view, 8> tags = {"div", "span",    "p",  "a",
                                                             "li",  "section", "h2", "button"};
    static constexpr std::array<std::string_view, 6> classes = {"card",    "title", "nav-item",
                                                                "offline", "mark",  "hidden"};
    Rng rng(seed);
    std::string out =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<title>Plenora</title>\n<link rel=\"stylesheet\" href=\"/style.css\">\n</head>\n<body>\n";
    // The text has its own generator, so it takes no draws from this one. It is at least 64 bytes
    // long and is reused when it runs low.
    const auto text = make_text(size / 2 + 64, seed + 7);
    std::size_t cursor = 0;
    while (out.size() < size) {
        const auto tag = tags[rng.below(tags.size())];
        out += "<";
        out += tag;
        out += " class=\"";
        out += classes[rng.below(classes.size())];
        out += "\"";
        if (tag == "a")
            out += " href=\"https://plenora.com/page/" + std::to_string(rng.below(500)) + "\"";
        out += ">";
        const std::size_t n = 8 + rng.below(60);
        for (std::size_t i = 0; i < n && cursor < text.size(); ++i)
            out += static_cast<char>(text[cursor++]);
        // Goes back to the start when 64 or fewer bytes are left, so no element starts with the
        // text used up. One can ask for up to 67, which is why the copy loop also checks the end.
        if (cursor + 64 >= text.size()) cursor = 0;
        out += "</";
        out += tag;
        out += ">\n";
    }
    // The fixed head is cut too if size is smaller than it.
    out.resize(size);
    return bytes_of(out);
}

inline std::vector<std::uint8_t> make_random(std::size_t size, std::uint64_t seed = 3) {
    Rng rng(seed);
    std::vector<std::uint8_t> out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(rng.next() >> 56);
    return out;
}

// Long runs of one byte and of short patterns: distances 1 to 15 and beyond.
inline std::vector<std::uint8_t> make_runs(std::size_t size, std::uint64_t seed = 4) {
    Rng rng(seed);
    std::vector<std::uint8_t> out;
    while (out.size() < size) {
        // Roughly one pattern in four may be up to 40 bytes long, the rest up to 6; about one run
        // in eight may reach 20000 bytes, the rest 300.
        const std::size_t period = 1 + rng.below(rng.below(4) == 0 ? 40 : 6);
        const std::size_t length = 1 + rng.below(rng.below(8) == 0 ? 20000 : 300);
        // Holds the longest period, 1 + 39 = 40. The shift by 60 below keeps its bytes to 0 to 15.
        std::array<std::uint8_t, 40> pattern{};
        for (std::size_t i = 0; i < period; ++i)
            pattern[i] = static_cast<std::uint8_t>(rng.next() >> 60);
        for (std::size_t i = 0; i < length; ++i) out.push_back(pattern[i % period]);
    }
    out.resize(size);
    return out;
}

// Multi-byte UTF-8 prose: exercises the UTF8 context mode and the
// upper-casing transforms on non-ASCII words.
inline std::vector<std::uint8_t> make_utf8(std::size_t size, std::uint64_t seed = 5) {
    static constexpr std::array<std::string_view, 12> words = {
        "время", "человек", "жизнь",  "Москва", "desktop", "Fenster",
        "größe", "español", "número", "日本語", "文字",    "página"};
    Rng rng(seed);
    std::string out;
    while (out.size() < size) {
        out += words[rng.below(words.size())];
        out += rng.below(9) == 0 ? ". " : " ";
    }
    // The cut counts bytes, so the last character can be left incomplete.
    out.resize(size);
    return bytes_of(out);
}

// 16-bit little-endian samples of a noisy wave: fodder for the signed mode.
inline std::vector<std::uint8_t> make_samples(std::size_t size, std::uint64_t seed = 6) {
    Rng rng(seed);
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; out.size() < size; ++i) {
        const double wave = 9000.0 * std::sin(static_cast<double>(i) / 37.0);
        // The wave plus noise of -100 to 99 stays within about 9100 either way, so the cast to 16
        // bits cannot overflow.
        const auto sample =
            static_cast<std::int16_t>(wave + static_cast<double>(rng.below(200)) - 100.0);
        // Low byte first: -2 is 0xfffe, stored as 0xfe, 0xff. An odd size loses the last high byte
        // at the resize.
        out.push_back(static_cast<std::uint8_t>(sample & 0xff));
        out.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
    }
    out.resize(size);
    return out;
}

}  // namespace plenora::brotli::test
