#include "shell/placeholder.hpp"

#include <gtest/gtest.h>

namespace plenora::shell {
namespace {

TEST(ReplacePlaceholder, ReplacesEveryOccurrenceOnceWithoutRescanning) {
    struct Case {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* expected;
    };
    const Case cases[] = {
        {R"(version: "__VERSION__")", "__VERSION__", "1.0.0", R"(version: "1.0.0")"},
        {"__VERSION__", "__VERSION__", "2.1.0-beta.2+build.7", "2.1.0-beta.2+build.7"},
        {"a __VERSION__ b __VERSION__", "__VERSION__", "1", "a 1 b 1"},
        {"no placeholder here", "__VERSION__", "1.0.0", "no placeholder here"},
        {"", "__VERSION__", "1.0.0", ""},
        // Non-overlapping, left to right: the second "aa" starts after the first.
        {"aaa", "aa", "b", "ba"},
        // The inserted text is not scanned again, even when it holds the placeholder.
        {"__VERSION__", "__VERSION__", "x__VERSION__", "x__VERSION__"},
        {"__VERSION____VERSION__", "__VERSION__", "_", "__"},
        // Part of a placeholder is not a placeholder.
        {"__VERSION_ _VERSION__", "__VERSION__", "1.0.0", "__VERSION_ _VERSION__"},
        {"abc", "", "x", "abc"},
        {"__VERSION__", "__VERSION__", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(replace_placeholder(c.text, c.placeholder, c.value), c.expected) << c.text;
}

}  // namespace
}  // namespace plenora::shell
