/*
 * Builds the main window on a fake application core, which records the requested window options in
 * `built` and can be told to fail. The tests read those options back, and follow the version from
 * the host config into the script run at document start.
 */
#include "shell/main_window.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "host/fake_host.hpp"
#include "shell/config.hpp"

namespace plenora::shell {
namespace {

host::Config config_with_version(host::SemVer version) {
    host::Config config;
    config.version = std::move(version);
    return config;
}

TEST(MainWindow, IsBuiltOnceAsDescribed) {
    auto core = std::make_shared<testing::FakeAppCore>(config_with_version({1, 0, 0, "", ""}));
    ASSERT_TRUE(build_main_window(host::App(core)));
    ASSERT_EQ(core->built.size(), 1u);
    const auto& options = core->built.front();
    EXPECT_EQ(options.label, "main");
    EXPECT_EQ(options.first_page_kind, host::FirstPage::AppContent);
    EXPECT_EQ(options.first_page, "index.html");
    EXPECT_EQ(options.title, "Plenora");
    EXPECT_FALSE(options.on_document_title);
    EXPECT_EQ(options.inner_size, (host::LogicalSize{1240, 840}));
    EXPECT_EQ(options.min_inner_size, (host::LogicalSize{380, 560}));
    EXPECT_FALSE(options.position);
    EXPECT_FALSE(options.opener);
    ASSERT_EQ(options.document_start_scripts.size(), 1u);
    // The version comes from the config given to the fake core, so this covers the whole path into
    // the script.
    EXPECT_NE(options.document_start_scripts[0].find("version: \"1.0.0\""), std::string::npos);
    EXPECT_TRUE(options.on_navigation);
    EXPECT_TRUE(options.on_popup);
    EXPECT_TRUE(options.on_download);
    // Destroys the recorded options and their callbacks while the test still holds the core;
    // `options` refers into this vector and dangles afterwards.
    core->built.clear();
}

TEST(MainWindow, ScriptCarriesTheFullVersionText) {
    const std::string script = compose_integration_script({2, 1, 0, "beta.2", "build.7"});
    // The quotes in the search text prove that nothing precedes or follows the version inside its
    // literal.
    EXPECT_NE(script.find("\"2.1.0-beta.2+build.7\""), std::string::npos);
    EXPECT_EQ(script.find("__VERSION__"), std::string::npos);
    EXPECT_NE(script.find("__PLENORA_DESKTOP__"), std::string::npos);
}

TEST(MainWindow, ReturnsTheHostErrorUnchanged) {
    auto core = std::make_shared<testing::FakeAppCore>(config_with_version({1, 0, 0, "", ""}));
    core->build_error = host::Error{"the web view could not be created"};
    const auto result = build_main_window(host::App(core));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "the web view could not be created");
    // The fake records the failed attempt too, so a size of 1 shows there was no retry.
    EXPECT_EQ(core->built.size(), 1u);
    core->built.clear();
}

}  // namespace
}  // namespace plenora::shell
