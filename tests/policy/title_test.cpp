#include "policy/title.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "fakes.hpp"

namespace plenora::policy {
namespace {

struct TitleCase {
    std::string_view page_title;
    std::string_view window_title;
};

void PrintTo(const TitleCase& c, std::ostream* os) { *os << testing::escaped(c.page_title); }

class TitleTable : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTable, KeepsThePageTitleUnlessItIsBlank) {
    EXPECT_EQ(window_title_for(GetParam().page_title), GetParam().window_title);
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleTable,
    ::testing::Values(
        TitleCase{"", "Plenora"}, TitleCase{" ", "Plenora"}, TitleCase{"\t\n\v\f\r ", "Plenora"},
        // Next line, no-break space, ogham space, en quad .. hair space, line and
        // paragraph separators, narrow no-break, medium mathematical, ideographic.
        TitleCase{"\u0085\u00A0\u1680\u2000\u2005\u200A\u2028\u2029\u202F\u205F\u3000", "Plenora"},
        TitleCase{"Inbox", "Inbox"}, TitleCase{" Inbox", " Inbox"},
        TitleCase{"\u3000Inbox\u00A0", "\u3000Inbox\u00A0"},
        // Not White_Space: zero-width space, Mongolian vowel separator, BOM.
        TitleCase{"\u200B", "\u200B"}, TitleCase{"\u180E", "\u180E"}, TitleCase{"\uFEFF", "\uFEFF"},
        // Malformed UTF-8 is not white space: a lone continuation byte, and an
        // overlong encoding of a space.
        TitleCase{"\x80", "\x80"}, TitleCase{"\xC0\xA0", "\xC0\xA0"}));

TEST(TitleFollower, SetsTheTitleAndIgnoresFailures) {
    auto core = std::make_shared<testing::FakeWindowCore>("window-1");
    const host::Window window(core);
    const auto follow = title_follower();

    follow(window, " Chat");
    EXPECT_EQ(core->title_, " Chat");
    follow(window, "\u2003");
    EXPECT_EQ(core->title_, "Plenora");

    core->title_fails = true;
    follow(window, "Lost");
    EXPECT_EQ(core->title_, "Plenora");
    EXPECT_EQ(core->set_title_calls, 3);
}

}  // namespace
}  // namespace plenora::policy
