/*
 * Checks version_text and parse_version as two directions of one mapping. The parser test also
 * writes each parsed version back and expects the original text. The last test lists strings that
 * must yield no version at all.
 */
#include "shell/version.hpp"

#include <gtest/gtest.h>

namespace plenora::shell {
namespace {

struct TextCase {
    host::SemVer version;
    const char* text;
};

// An empty part must leave out its mark too: with only build metadata, 1.2.3 is followed directly
// by "+". The last case is the largest 64-bit unsigned number.
TEST(VersionText, WritesCoreThenPreReleaseThenBuild) {
    const TextCase cases[] = {
        {{1, 0, 0, "", ""}, "1.0.0"},
        {{2, 1, 0, "beta.2", "build.7"}, "2.1.0-beta.2+build.7"},
        {{0, 0, 0, "", ""}, "0.0.0"},
        {{10, 20, 30, "rc.1", ""}, "10.20.30-rc.1"},
        {{1, 2, 3, "", "sha.5114f85"}, "1.2.3+sha.5114f85"},
        {{18446744073709551615u, 0, 1, "", ""}, "18446744073709551615.0.1"},
    };
    for (const auto& c : cases) EXPECT_EQ(version_text(c.version), c.text);
}

TEST(ParseVersion, AcceptsSemanticVersionsAndRoundTrips) {
    // Hyphens may occur inside a pre-release, so "alpha-1.x" splits at the first one only. Leading
    // zeros are fine in build metadata ("001") but not in a numeric pre-release ("01", refused
    // below).
    const TextCase cases[] = {
        {{1, 0, 0, "", ""}, "1.0.0"},
        {{2, 1, 0, "beta.2", "build.7"}, "2.1.0-beta.2+build.7"},
        {{1, 0, 0, "alpha-1.x", ""}, "1.0.0-alpha-1.x"},
        {{1, 0, 0, "", "001.b-2"}, "1.0.0+001.b-2"},
        {{1, 0, 0, "0.3.7", ""}, "1.0.0-0.3.7"},
        {{1, 0, 0, "x-y-z.--", ""}, "1.0.0-x-y-z.--"},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_version(c.text);
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->major, c.version.major) << c.text;
        EXPECT_EQ(parsed->minor, c.version.minor) << c.text;
        EXPECT_EQ(parsed->patch, c.version.patch) << c.text;
        EXPECT_EQ(parsed->pre_release, c.version.pre_release) << c.text;
        EXPECT_EQ(parsed->build_metadata, c.version.build_metadata) << c.text;
        EXPECT_EQ(version_text(*parsed), c.text);
    }
}

TEST(ParseVersion, RefusesWhatIsNotASemanticVersion) {
    // The last entry is one above the 64-bit maximum and must be refused, not wrapped to 0.
    const char* const cases[] = {
        "",
        "1",
        "1.0",
        "1.0.0.0",
        "01.0.0",
        "1.00.0",
        "1.0.0-",
        "1.0.0+",
        "1.0.0-a..b",
        "1.0.0-01",
        "1.0.0-a_b",
        "1.0.0+a+b",
        "v1.0.0",
        " 1.0.0",
        "1.0.0 ",
        "1.-1.0",
        "1.0.x",
        "1..0",
        "18446744073709551616.0.0",
    };
    for (const char* text : cases) EXPECT_FALSE(parse_version(text)) << '"' << text << '"';
}

}  // namespace
}  // namespace plenora::shell
