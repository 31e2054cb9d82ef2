#include "shell/config.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/version.hpp"

namespace plenora::shell {
namespace {

std::optional<host::Icon> no_icon() { return std::nullopt; }
// One pixel takes four bytes, so 1, 2, 3, 4 fill a 1 by 1 image exactly and are easy to recognise
// later.
std::optional<host::Icon> tiny_icon() { return host::Icon{1, 1, {1, 2, 3, 4}}; }

// The shipped identity, written out: the build's own values would pass
// whatever the build makes of them.
TEST(Config, HoldsTheIdentity) {
    const auto config = build_config(no_icon);
    ASSERT_TRUE(config);
    EXPECT_EQ(config->product_name, "Plenora");
    EXPECT_EQ(version_text(config->version), "1.0.0");
    EXPECT_EQ(config->version.major, 1u);
    EXPECT_EQ(config->version.minor, 0u);
    EXPECT_EQ(config->version.patch, 0u);
    EXPECT_EQ(config->identifier, "com.plenora.desktop");
    EXPECT_EQ(config->package_name, "plenora");
    EXPECT_EQ(config->package_description, "Plenora for Windows, macOS and Linux");
    EXPECT_EQ(home_url(), "https://plenora.com/");
    EXPECT_EQ(service_domain(), "plenora.com");
}

TEST(Config, TakesTheDefaultIconFromTheLoader) {
    EXPECT_FALSE(build_config(no_icon)->default_icon);
    const auto config = build_config(tiny_icon);
    ASSERT_TRUE(config->default_icon);
    EXPECT_EQ(config->default_icon->rgba, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

// Every path on the local origin ends at the launch screen, decompressed
// from what the build embedded, with the home URL written in.
TEST(Config, EveryAssetPathServesTheLaunchScreen) {
    const auto config = build_config(no_icon);
    ASSERT_TRUE(config);
    // The root, names with and without a leading slash, an unrelated script path and the empty
    // path: even "/other/page.js" must come back as text/html.
    for (const char* path : {"/", "/index", "/index.html", "index.html", "/other/page.js", ""}) {
        const auto asset = config->assets.lookup(path);
        ASSERT_TRUE(asset) << path;
        EXPECT_EQ(asset->mime_type, "text/html") << path;
        const std::string html(asset->bytes.begin(), asset->bytes.end());
        // With position 0, rfind can match only at the very start, which makes this a prefix test.
        EXPECT_EQ(html.rfind("<!doctype html>", 0), 0u) << path;
        // The quotes belong to the search, so the URL must stand as a complete quoted string.
        EXPECT_NE(html.find("\"" + std::string(home_url()) + "\""), std::string::npos) << path;
        EXPECT_EQ(html.find("@PLENORA_HOME_URL@"), std::string::npos) << path;
    }
}

}  // namespace
}  // namespace plenora::shell
