/*
 * Checks how AssetTable::lookup turns a request path into an entry, and which error it gives when
 * it cannot. Each test builds its own table, from lookup_fixture or from entries made on the spot,
 * so the tests share no state. Results are checked for presence before their bytes or MIME type
 * are read.
 */
#include "host/assets.hpp"

#include <gtest/gtest.h>

#include <string>

std::span<const plenora::host::Asset> lookup_fixture();

namespace {

using plenora::host::Asset;
using plenora::host::AssetError;
using plenora::host::AssetTable;

std::string text_of(const plenora::host::AssetData& data) {
    return {data.bytes.begin(), data.bytes.end()};
}

TEST(AssetLookup, TriesThePathThenHtmlThenIndexThenTheLaunchPage) {
    const AssetTable table(lookup_fixture());
    // Paths count the same with or without the leading slash. "/raw" finds its own entry while
    // "/raw.html" falls back to the launch page: the suffix may be added to a path but is not
    // stripped from it.
    const struct {
        const char* path;
        const char* expected;
    } cases[] = {
        {"/", "<p>launch</p>\n"},
        {"/index", "<p>launch</p>\n"},
        {"/index.html", "<p>launch</p>\n"},
        {"index.html", "<p>launch</p>\n"},
        {"/no/such/page", "<p>launch</p>\n"},
        {"", "<p>launch</p>\n"},
        {"/guide", "<p>guide</p>\n"},
        {"guide", "<p>guide</p>\n"},
        {"/docs", "<p>docs</p>\n"},
        {"/raw", "raw"},
        {"/raw.html", "<p>launch</p>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        auto found = table.lookup(c.path);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(text_of(*found), c.expected);
    }
}

TEST(AssetLookup, KeepsTheEntrysMimeType) {
    const AssetTable table(lookup_fixture());
    auto found = table.lookup("/");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->mime_type, "text/html");
}

TEST(AssetLookup, CorruptOrMissingEntriesAreErrors) {
    static constexpr std::uint8_t kGarbage[] = {0xff, 0xff, 0xff, 0xff};
    const Asset corrupt[] = {{"/index.html", kGarbage, "text/html"}};
    auto broken = AssetTable(corrupt).lookup("/");
    ASSERT_FALSE(broken.has_value());
    EXPECT_EQ(broken.error(), AssetError::Corrupt);

    // With no entries there is no launch page to fall back on, so even "/" is NotFound.
    auto empty = AssetTable().lookup("/");
    ASSERT_FALSE(empty.has_value());
    EXPECT_EQ(empty.error(), AssetError::NotFound);
}

}  // namespace
