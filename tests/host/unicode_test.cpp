#include "host/unicode.hpp"

#include <gtest/gtest.h>

namespace plenora::host::unicode {
namespace {

using namespace std::string_literals;

TEST(Unicode, Utf16ToUtf8ReplacesEveryUnpairedSurrogate) {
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

TEST(Unicode, LossyUtf8ReplacesEachMaximalInvalidSubpart) {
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

}  // namespace
}  // namespace plenora::host::unicode
