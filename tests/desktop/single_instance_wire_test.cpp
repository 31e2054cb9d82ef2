/*
 * Pins the format in which a second launch is handed to the first copy: the names derived from the
 * identifier, the text conversions, and the payload that encode writes and decode reads. Tables
 * pair inputs with exact expected bytes, so a change in any layout rule shows up as a failed row.
 */
#include "host/single_instance_wire.hpp"

#include <gtest/gtest.h>

namespace plenora::host::handover {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

TEST(HandoverNames, AreTheIdentifierWithFixedSuffixes) {
    const Names n = names("com.plenora.desktop");
    EXPECT_EQ(n.mutex, "com.plenora.desktop-sim");
    EXPECT_EQ(n.window_class, "com.plenora.desktop-sic");
    EXPECT_EQ(n.window_title, "com.plenora.desktop-siw");
}

TEST(HandoverText, Utf16ToUtf8ReplacesEveryUnpairedSurrogate) {
    // The replacement character U+FFFD is EF BF BD in UTF-8. In the last row the first D83D has no
    // low half after it and is replaced, while the second joins DE00 to give U+1F600.
    const struct {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"C:\\Users\\Zoë", "C:\\Users\\Zo\xC3\xAB"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},                       // a pair
        {u"x\xD800y"s, "x\xEF\xBF\xBDy"},                          // lone high
        {u"x\xDC00y"s, "x\xEF\xBF\xBDy"},                          // lone low
        {u"x\xD83D"s, "x\xEF\xBF\xBD"},                            // high at the end
        {u"\xDE00\xD83D"s, "\xEF\xBF\xBD\xEF\xBF\xBD"},            // reversed pair
        {u"\xD83D\xD83D\xDE00"s, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},  // high, then a pair
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8_from_utf16(c.in), c.out) << testing::PrintToString(c.out);
}

TEST(HandoverText, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
    // One of these stands for each rejected subpart. F0 9F 98 is a good start of a four-byte
    // sequence and costs one, while in ED A0 80 no byte can continue the one before it, which
    // costs three.
    const std::string fffd = "\xEF\xBF\xBD";
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain | text", "plain | text"},
        {"Zo\xC3\xAB \xF0\x9F\x98\x80", "Zo\xC3\xAB \xF0\x9F\x98\x80"},
        {"a\0b"s, "a\0b"s},
        {"\xFF", fffd},
        {"\xC3(", fffd + "("},                            // the bad byte starts anew
        {"\xC0\x80", fffd + fffd},                        // overlong NUL
        {"\xE0\x80\x80", fffd + fffd + fffd},             // overlong, three subparts
        {"\xED\xA0\x80", fffd + fffd + fffd},             // encoded surrogate
        {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
        {"\xF0\x9F\x98", fffd},                           // truncated at the end: one
        {"\xF0\x9F\x98z", fffd + "z"},
        {"\xE2\x82\0x"s, fffd + "\0x"s},  // cut by a NUL
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_lossy(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(HandoverText, SplitKeepsEveryEmptyPiece) {
    // A text with n bars gives n + 1 pieces, so an empty text gives one empty piece and a||b|
    // gives four.
    const struct {
        std::string_view in;
        std::vector<std::string> out;
    } cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a|b", {"a", "b"}},
        {"|", {"", ""}},
        {"a||b|", {"a", "", "b", ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(split_keeping_empty(c.in, '|'), c.out) << c.in;
}

TEST(HandoverPayload, ArgumentsKindIsDirectoryThenNulBeforeEachArgument) {
    // The bar in the second argument and the empty third one would be lost in a layout that splits
    // at bars or skips empty pieces.
    const SecondLaunch launch{{"C:\\App\\plenora.exe", "a|b", "", "x\xEF\xBF\xBDy"},
                              "C:\\Users\\me"};
    const std::string bytes = encode(launch);
    // Of the two NULs in a row, the first introduces the empty argument and the second the
    // argument after it.
    EXPECT_EQ(bytes, "C:\\Users\\me\0C:\\App\\plenora.exe\0a|b\0\0x\xEF\xBF\xBDy"s);
    EXPECT_EQ(decode(kind_arguments, bytes), launch);

    // No arguments means no NUL at all, while one empty argument leaves a single NUL, so the two
    // cases stay distinct.
    EXPECT_EQ(encode({{}, "D"}), "D");
    EXPECT_EQ(encode({{""}, ""}), "\0"s);
}

TEST(HandoverPayload, DecodesEachKindAsItsLayoutSays) {
    const struct {
        std::uint64_t kind;
        // In the bar-separated kind the first NUL ends the text and the bytes after it are
        // dropped, whereas in the arguments kind a bar is plain data.
        std::string bytes;
        // An unknown kind gives nullopt even when its bytes would decode under a known one.
        std::optional<SecondLaunch> out;
    } cases[] = {
        {kind_arguments, "", SecondLaunch{{}, ""}},
        {kind_arguments, "C:\\dir", SecondLaunch{{}, "C:\\dir"}},
        {kind_arguments, "d\0a\0"s, SecondLaunch{{"a", ""}, "d"}},
        {kind_arguments, "\0"s, SecondLaunch{{""}, ""}},
        {kind_arguments, "d|x\0a"s, SecondLaunch{{"a"}, "d|x"}},
        {kind_arguments, "d\0\xFF"s, SecondLaunch{{"\xEF\xBF\xBD"}, "d"}},
        {kind_bar_separated, "C:\\dir|one|two", SecondLaunch{{"one", "two"}, "C:\\dir"}},
        {kind_bar_separated, "C:\\dir|one|two\0|three\xFF"s,
         SecondLaunch{{"one", "two"}, "C:\\dir"}},
        {kind_bar_separated, "d||", SecondLaunch{{"", ""}, "d"}},
        {kind_bar_separated, "\0d|a"s, SecondLaunch{{}, ""}},
        {kind_bar_separated, "", SecondLaunch{{}, ""}},
        {0x605, "d\0a"s, std::nullopt},
        {0, "", std::nullopt},
        {0x10000000607, "d\0a"s, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decode(c.kind, c.bytes), c.out)
            << c.kind << " " << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace plenora::host::handover
