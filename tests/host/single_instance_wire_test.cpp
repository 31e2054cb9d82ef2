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

TEST(HandoverText, SplitKeepsEveryEmptyPiece) {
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
    const SecondLaunch launch{{"C:\\App\\plenora.exe", "a|b", "", "x\xEF\xBF\xBDy"},
                              "C:\\Users\\me"};
    const std::string bytes = encode(launch);
    EXPECT_EQ(bytes, "C:\\Users\\me\0C:\\App\\plenora.exe\0a|b\0\0x\xEF\xBF\xBDy"s);
    EXPECT_EQ(decode(kind_arguments, bytes), launch);

    EXPECT_EQ(encode({{}, "D"}), "D");
    EXPECT_EQ(encode({{""}, ""}), "\0"s);
}

TEST(HandoverPayload, DecodesEachKindAsItsLayoutSays) {
    const struct {
        std::uint64_t kind;
        std::string bytes;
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
