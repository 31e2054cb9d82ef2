#include "host/gtk_webkitgtk/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/platform.hpp"

namespace plenora::host::gtk {
namespace {

TEST(UserDirs, ReadsTheDownloadEntryAsGLibDoes) {
    const std::filesystem::path home = "/home/ada";
    const struct {
        const char* text;
        std::optional<std::filesystem::path> expected;
    } cases[] = {
        {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", "/home/ada/Downloads"},
        {"  XDG_DOWNLOAD_DIR = \"$HOME/Téléchargements/\"", "/home/ada/Téléchargements"},
        {"XDG_DOWNLOAD_DIR=\"/srv/incoming\"\n", "/srv/incoming"},
        {"XDG_DOWNLOAD_DIR=\"$HOME\"\n", "/home/ada"},
        {"XDG_DOWNLOAD_DIR=\"$HOME/My \\\"Files\\\"\"\n", "/home/ada/My \"Files\""},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=\"$HOME/"
         "a\"\nXDG_DOWNLOAD_DIR=\"$HOME/b\"\n",
         "/home/ada/b"},
        {"# XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"Downloads\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOMEDownloads\"\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=\"$HOME/unterminated\n", std::nullopt},
        {"XDG_DOWNLOAD_DIR=$HOME/Downloads\n", std::nullopt},
        {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_user_download_dir(c.text, home), c.expected);
    }
}

class Folders : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plenora-folders-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override { std::filesystem::remove_all(home_); }
    void write_user_dirs(const std::filesystem::path& config, const std::string& text) {
        std::filesystem::create_directories(config);
        std::ofstream(config / "user-dirs.dirs") << text;
    }
    std::filesystem::path home_;
};

TEST_F(Folders, TheDownloadsFolderIsAskedAnewAtEveryCall) {
    EXPECT_EQ(downloads_folder(), std::nullopt) << "no user-dirs.dirs: not configured";
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(downloads_folder(), home_ / "Downloads");
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Later\"\n");
    EXPECT_EQ(downloads_folder(), home_ / "Later");

    const auto elsewhere = home_ / "elsewhere";
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(downloads_folder(), std::nullopt);
    write_user_dirs(elsewhere, "XDG_DOWNLOAD_DIR=\"/tmp/dl\"\n");
    EXPECT_EQ(downloads_folder(), std::filesystem::path("/tmp/dl"));
}

TEST_F(Folders, TheRoamingFolderIsTheXdgConfigHome) {
    EXPECT_EQ(roaming_data_folder(), home_ / ".config");
    setenv("XDG_CONFIG_HOME", "/opt/config", 1);
    EXPECT_EQ(roaming_data_folder(), std::filesystem::path("/opt/config"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(roaming_data_folder(), home_ / ".config") << "a relative value is ignored";
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(roaming_data_folder(), home_ / ".config");
}

TEST(AppContent, UrlsAreOnThePlenoraScheme) {
    EXPECT_EQ(app_content_scheme(), "plenora");
    EXPECT_EQ(app_content_url("index.html"), "plenora://localhost/index.html");
    EXPECT_EQ(app_content_url("/index.html"), "plenora://localhost/index.html");
    EXPECT_EQ(app_content_url(""), "plenora://localhost/");
}

}  // namespace
}  // namespace plenora::host::gtk
