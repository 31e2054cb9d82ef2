#include "host/command_line.hpp"

#include <gtest/gtest.h>

namespace plenora::host {
namespace {

using Args = std::vector<std::u16string>;

struct Case {
    std::u16string_view line;
    Args argv;
};

void check(const Case& c) {
    const Args got = split_command_line(c.line);
    std::string printable;
    for (const char16_t u : c.line) printable += u < 0x80 ? static_cast<char>(u) : '?';
    EXPECT_EQ(got, c.argv) << printable;
}

// The examples Microsoft documents for its C runtime's argv, behind a
// program name.
TEST(CommandLine, DocumentedExamples) {
    const Case cases[] = {
        {uR"(p "a b c" d e)", {u"p", u"a b c", u"d", u"e"}},
        {uR"(p "ab\"c" "\\" d)", {u"p", uR"(ab"c)", uR"(\)", u"d"}},
        {uR"(p a\\\b d"e f"g h)", {u"p", uR"(a\\\b)", u"de fg", u"h"}},
        {uR"(p a\\\"b c d)", {u"p", uR"(a\"b)", u"c", u"d"}},
        {uR"(p a\\\\"b c" d e)", {u"p", uR"(a\\b c)", u"d", u"e"}},
        // A doubled quote inside quotes is a literal quote and the block goes on.
        {uR"(p a"b"" c d)", {u"p", uR"(ab" c d)"}},
    };
    for (const auto& c : cases) check(c);
}

TEST(CommandLine, ProgramNameOnlyGroupsWithQuotes) {
    const Case cases[] = {
        {uR"("C:\Program Files\Plenora\plenora.exe" --x)",
         {uR"(C:\Program Files\Plenora\plenora.exe)", u"--x"}},
        {uR"(C:\Apps\plenora.exe)", {uR"(C:\Apps\plenora.exe)"}},
        {uR"("C:\dir\"x y)", {uR"(C:\dir\x)", u"y"}},  // no backslash escape here
        {uR"(C:\"Program Files"\p.exe a)", {uR"(C:\Program Files\p.exe)", u"a"}},
        {uR"("a""b" c)", {u"ab", u"c"}},  // no doubled-quote rule either
        {u"p\ta", {u"p", u"a"}},
        {u"", {u""}},
        {u" a", {u"", u"a"}},
    };
    for (const auto& c : cases) check(c);
}

TEST(CommandLine, ArgumentRules) {
    const Case cases[] = {
        {u"p  a \t b   ", {u"p", u"a", u"b"}},  // runs of blanks, trailing blanks
        {uR"(p "" "")", {u"p", u"", u""}},      // empty arguments survive
        {uR"(p a|b "x|y")", {u"p", u"a|b", u"x|y"}},
        {uR"(p "unterminated  rest)", {u"p", u"unterminated  rest"}},
        {uR"(p a\ b\\)", {u"p", uR"(a\)", uR"(b\\)"}},  // backslashes before no quote stay
        {uR"(p \\\\\" x)", {u"p", uR"(\\")", u"x"}},
        {uR"(p "a\\" b)", {u"p", uR"(a\)", u"b"}},
        {uR"(p "a""b""c" d)", {u"p", uR"(a"b"c)", u"d"}},
        {uR"(p "a"""b)", {u"p", uR"(a"b)"}},
        {uR"(p x"y z"w)", {u"p", u"xy zw"}},
        {u"p \xD800z", {u"p", u"\xD800z"}},  // code units pass through untouched
    };
    for (const auto& c : cases) check(c);
}

}  // namespace
}  // namespace plenora::host
