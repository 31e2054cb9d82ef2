/*
 * Supplies the static words a brotli stream can refer to, and turns one of them into output bytes
 * by a numbered transform. A caller cuts a word out of the span from dictionary() and hands it to
 * transform_word() with an index into kTransforms. The entry found there gives a prefix, a change
 * to the word and a suffix, which are written in that order. Case changes are made by ferment() on
 * the copy in the output buffer, so the dictionary itself is only read. Nothing is kept between
 * calls; a valid index and enough room are up to the caller.
 */
#include "host/brotli/dictionary.hpp"

namespace plenora::brotli::detail {

// A const at namespace scope is local to its source file unless declared extern. The array has no
// length here, so its size has to come from a second symbol.
extern const std::uint8_t kDictionaryData[];
extern const std::size_t kDictionaryDataSize;

// A view of static data, not a copy, so it stays usable for the whole run of the program.
std::span<const std::uint8_t> dictionary() { return {kDictionaryData, kDictionaryDataSize}; }

namespace {

using namespace std::string_view_literals;

constexpr std::uint8_t kIdentity = static_cast<std::uint8_t>(Elementary::Identity);
constexpr std::uint8_t kFermentFirst = static_cast<std::uint8_t>(Elementary::FermentFirst);
constexpr std::uint8_t kFermentAll = static_cast<std::uint8_t>(Elementary::FermentAll);
// n is the number of bytes to drop, counted from 1. This needs the OmitFirst values to be
// consecutive in the enum: omit_first(3) is OmitFirst1 + 2, and transform_word() reverses the same
// sum.
constexpr std::uint8_t omit_first(unsigned n) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(Elementary::OmitFirst1) + n - 1);
}
// The same scheme from OmitLast1. An n of 0 would land on the value below it, which is a different
// operation.
constexpr std::uint8_t omit_last(unsigned n) {
    return static_cast<std::uint8_t>(static_cast<unsigned>(Elementary::OmitLast1) + n - 1);
}

// Upper-cases one UTF-8 character the way section 8's Ferment does; returns
// how many bytes it spans.
std::size_t ferment(std::uint8_t* word, std::size_t length, std::size_t at) {
    // Below 192 one byte is handled, and only a to z change: flipping the bit worth 32 turns 'a'
    // (97) into 'A' (65).
    if (word[at] < 192) {
        if (word[at] >= 'a' && word[at] <= 'z') word[at] ^= 32;
        return 1;
    }
    if (word[at] < 224) {
        // Lead bytes 192 to 223 take two bytes, and the second one changes: 195, 169 becomes 195,
        // 137, which is é to É. If the word ends after the lead byte nothing changes, but 2 is
        // still returned.
        if (at + 1 < length) word[at + 1] ^= 32;
        return 2;
    }
    // All higher lead bytes count as three bytes, even those from 240 up. Flipping these bits is
    // the format's own rule rather than real upper-casing, and has to match it exactly.
    if (at + 2 < length) word[at + 2] ^= 5;
    return 3;
}

}  // namespace

// Appendix B.
const std::array<Transform, kTransformCount> kTransforms = {{
    {""sv, kIdentity, ""sv},               // 0
    {""sv, kIdentity, " "sv},              // 1
    {" "sv, kIdentity, " "sv},             // 2
    {""sv, omit_first(1), ""sv},           // 3
    {""sv, kFermentFirst, " "sv},          // 4
    {""sv, kIdentity, " the "sv},          // 5
    {" "sv, kIdentity, ""sv},              // 6
    {"s "sv, kIdentity, " "sv},            // 7
    {""sv, kIdentity, " of "sv},           // 8
    {""sv, kFermentFirst, ""sv},           // 9
    {""sv, kIdentity, " and "sv},          // 10
    {""sv, omit_first(2), ""sv},           // 11
    {""sv, omit_last(1), ""sv},            // 12
    {", "sv, kIdentity, " "sv},            // 13
    {""sv, kIdentity, ", "sv},             // 14
    {" "sv, kFermentFirst, " "sv},         // 15
    {""sv, kIdentity, " in "sv},           // 16
    {""sv, kIdentity, " to "sv},           // 17
    {"e "sv, kIdentity, " "sv},            // 18
    {""sv, kIdentity, "\""sv},             // 19
    {""sv, kIdentity, "."sv},              // 20
    {""sv, kIdentity, "\">"sv},            // 21
    {""sv, kIdentity, "\n"sv},             // 22
    {""sv, omit_last(3), ""sv},            // 23
    {""sv, kIdentity, "]"sv},              // 24
    {""sv, kIdentity, " for "sv},          // 25
    {""sv, omit_first(3), ""sv},           // 26
    {""sv, omit_last(2), ""sv},            // 27
    {""sv, kIdentity, " a "sv},            // 28
    {""sv, kIdentity, " that "sv},         // 29
    {" "sv, kFermentFirst, ""sv},          // 30
    {""sv, kIdentity, ". "sv},             // 31
    {"."sv, kIdentity, ""sv},              // 32
    {" "sv, kIdentity, ", "sv},            // 33
    {""sv, omit_first(4), ""sv},           // 34
    {""sv, kIdentity, " with "sv},         // 35
    {""sv, kIdentity, "'"sv},              // 36
    {""sv, kIdentity, " from "sv},         // 37
    {""sv, kIdentity, " by "sv},           // 38
    {""sv, omit_first(5), ""sv},           // 39
    {""sv, omit_first(6), ""sv},           // 40
    {" the "sv, kIdentity, ""sv},          // 41
    {""sv, omit_last(4), ""sv},            // 42
    {""sv, kIdentity, ". The "sv},         // 43
    {""sv, kFermentAll, ""sv},             // 44
    {""sv, kIdentity, " on "sv},           // 45
    {""sv, kIdentity, " as "sv},           // 46
    {""sv, kIdentity, " is "sv},           // 47
    {""sv, omit_last(7), ""sv},            // 48
    {""sv, omit_last(1), "ing "sv},        // 49
    {""sv, kIdentity, "\n\t"sv},           // 50
    {""sv, kIdentity, ":"sv},              // 51
    {" "sv, kIdentity, ". "sv},            // 52
    {""sv, kIdentity, "ed "sv},            // 53
    {""sv, omit_first(9), ""sv},           // 54
    {""sv, omit_first(7), ""sv},           // 55
    {""sv, omit_last(6), ""sv},            // 56
    {""sv, kIdentity, "("sv},              // 57
    {""sv, kFermentFirst, ", "sv},         // 58
    {""sv, omit_last(8), ""sv},            // 59
    {""sv, kIdentity, " at "sv},           // 60
    {""sv, kIdentity, "ly "sv},            // 61
    {" the "sv, kIdentity, " of "sv},      // 62
    {""sv, omit_last(5), ""sv},            // 63
    {""sv, omit_last(9), ""sv},            // 64
    {" "sv, kFermentFirst, ", "sv},        // 65
    {""sv, kFermentFirst, "\""sv},         // 66
    {"."sv, kIdentity, "("sv},             // 67
    {""sv, kFermentAll, " "sv},            // 68
    {""sv, kFermentFirst, "\">"sv},        // 69
    {""sv, kIdentity, "=\""sv},            // 70
    {" "sv, kIdentity, "."sv},             // 71
    {".com/"sv, kIdentity, ""sv},          // 72
    {" the "sv, kIdentity, " of the "sv},  // 73
    {""sv, kFermentFirst, "'"sv},          // 74
    {""sv, kIdentity, ". This "sv},        // 75
    {""sv, kIdentity, ","sv},              // 76
    {"."sv, kIdentity, " "sv},             // 77
    {""sv, kFermentFirst, "("sv},          // 78
    {""sv, kFermentFirst, "."sv},          // 79
    {""sv, kIdentity, " not "sv},          // 80
    {" "sv, kIdentity, "=\""sv},           // 81
    {""sv, kIdentity, "er "sv},            // 82
    {" "sv, kFermentAll, " "sv},           // 83
    {""sv, kIdentity, "al "sv},            // 84
    {" "sv, kFermentAll, ""sv},            // 85
    {""sv, kIdentity, "='"sv},             // 86
    {""sv, kFermentAll, "\""sv},           // 87
    {""sv, kFermentFirst, ". "sv},         // 88
    {" "sv, kIdentity, "("sv},             // 89
    {""sv, kIdentity, "ful "sv},           // 90
    {" "sv, kFermentFirst, ". "sv},        // 91
    {""sv, kIdentity, "ive "sv},           // 92
    {""sv, kIdentity, "less "sv},          // 93
    {""sv, kFermentAll, "'"sv},            // 94
    {""sv, kIdentity, "est "sv},           // 95
    {" "sv, kFermentFirst, "."sv},         // 96
    {""sv, kFermentAll, "\">"sv},          // 97
    {" "sv, kIdentity, "='"sv},            // 98
    {""sv, kFermentFirst, ","sv},          // 99
    {""sv, kIdentity, "ize "sv},           // 100
    {""sv, kFermentAll, "."sv},            // 101
    {"\xc2\xa0"sv, kIdentity, ""sv},       // 102
    {" "sv, kIdentity, ","sv},             // 103
    {""sv, kFermentFirst, "=\""sv},        // 104
    {""sv, kFermentAll, "=\""sv},          // 105
    {""sv, kIdentity, "ous "sv},           // 106
    {""sv, kFermentAll, ", "sv},           // 107
    {""sv, kFermentFirst, "='"sv},         // 108
    {" "sv, kFermentFirst, ","sv},         // 109
    {" "sv, kFermentAll, "=\""sv},         // 110
    {" "sv, kFermentAll, ", "sv},          // 111
    {""sv, kFermentAll, ","sv},            // 112
    {""sv, kFermentAll, "("sv},            // 113
    {""sv, kFermentAll, ". "sv},           // 114
    {" "sv, kFermentAll, "."sv},           // 115
    {""sv, kFermentAll, "='"sv},           // 116
    {" "sv, kFermentAll, ". "sv},          // 117
    {" "sv, kFermentFirst, "=\""sv},       // 118
    {" "sv, kFermentAll, "='"sv},          // 119
    {" "sv, kFermentFirst, "='"sv},        // 120
}};

// Returns the number of bytes written, which can be 0: transform 64 drops nine bytes from the end,
// and a four-byte word has none left. Neither the id nor the room at `out` is checked here;
// commands() tests the id first and relies on its slack for the room.
std::size_t transform_word(std::uint8_t* out, std::span<const std::uint8_t> word, unsigned id) {
    const Transform& t = kTransforms[id];
    std::size_t n = 0;
    for (const char c : t.prefix) out[n++] = static_cast<std::uint8_t>(c);

    std::size_t begin = 0;
    std::size_t end = word.size();
    const unsigned kind = t.elementary;
    // The tests run from the highest values down, so they need the OmitLast values to lie above
    // the OmitFirst ones, and both above the rest. In the other order, OmitLast would be taken for
    // OmitFirst.
    if (kind >= static_cast<unsigned>(Elementary::OmitLast1)) {
        const std::size_t omit = kind - static_cast<unsigned>(Elementary::OmitLast1) + 1;
        // Dropping 3 of 8 bytes leaves 5. Dropping as many as the word has, or more, leaves an
        // empty body instead of wrapping the unsigned subtraction.
        end = omit < end ? end - omit : 0;
    } else if (kind >= static_cast<unsigned>(Elementary::OmitFirst1)) {
        const std::size_t omit = kind - static_cast<unsigned>(Elementary::OmitFirst1) + 1;
        // Stops at end for the same reason, so the length below is at least 0.
        begin = omit < end ? omit : end;
    }
    // Starts after the prefix, so that position 0 for ferment() is the word's first byte and not
    // the prefix's.
    std::uint8_t* body = out + n;
    const std::size_t length = end - begin;
    for (std::size_t i = 0; i < length; ++i) body[i] = word[begin + i];
    if (kind == static_cast<unsigned>(Elementary::FermentFirst)) {
        // ferment() reads the byte at its position without a check, so an empty body must not
        // reach it.
        if (length > 0) ferment(body, length, 0);
    } else if (kind == static_cast<unsigned>(Elementary::FermentAll)) {
        // Moves on by whole characters of 1 to 3 bytes. A character cut short at the end can carry
        // i past length, which ends the loop as well.
        for (std::size_t i = 0; i < length;) i += ferment(body, length, i);
    }
    // The suffix follows the body as shortened, not the full word: transform 49 makes an
    // eight-byte word 7 bytes plus "ing ", 11 in all.
    n += length;

    for (const char c : t.suffix) out[n++] = static_cast<std::uint8_t>(c);
    return n;
}

}  // namespace plenora::brotli::detail
