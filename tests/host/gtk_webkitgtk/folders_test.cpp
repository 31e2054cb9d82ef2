/*
 * Checks how the download and settings folders are found from HOME, XDG_CONFIG_HOME and a
 * user-dirs.dirs file, and how the addresses of local pages are built. The parser is tried on
 * plain strings, while the folder lookups run against two fresh temporary folders, one acting as
 * home and one lying outside it. Those lookups follow the process environment, so the fixture sets
 * it before a test and the test then changes it step by step. The order of steps matters, since
 * later expectations rest on the files and variables left by earlier ones.
 */
#include "host/gtk_webkitgtk/folders.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "host/platform.hpp"

namespace plenora::host::gtk {
namespace {

// Text and home are both arguments, so /home/ada need not exist. The table pins the format: spaces
// around the key and the equals sign are allowed, a trailing slash is dropped, escaped quotes are
// undone and the last of several entries wins. An entry gives nothing when it is commented out,
// unquoted, unterminated or relative. $HOME counts only when a slash or the closing quote follows,
// so $HOMEDownloads is refused while $HOME alone gives /home/ada.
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
        // mkdtemp fills in the six X characters in place, so it needs a writable string, and the
        // real folder name can be copied out only after the call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        pattern = (std::filesystem::temp_directory_path() / "plenora-outside-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        outside_ = pattern;
        // The environment outlives a test, and TearDown does not restore it. Removing
        // XDG_CONFIG_HOME here keeps a value set by an earlier test from hiding home_/.config.
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_CONFIG_HOME");
    }
    void TearDown() override {
        std::filesystem::remove_all(home_);
        std::filesystem::remove_all(outside_);
    }
    void write_user_dirs(const std::filesystem::path& config, const std::string& text) {
        std::filesystem::create_directories(config);
        // Opening truncates an earlier file, and the temporary stream closes at the end of the
        // statement, so the text is complete before the next lookup.
        std::ofstream(config / "user-dirs.dirs") << text;
    }
    std::filesystem::path home_;
    std::filesystem::path outside_;  // an existing folder outside home
};

TEST_F(Folders, TheDownloadsFolderIsAskedAnewAtEveryCall) {
    EXPECT_EQ(downloads_folder(), home_) << "no user-dirs.dirs: not configured, so home";
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n");
    EXPECT_EQ(downloads_folder(), home_ / "Downloads");
    // Same path, new text: a result kept from the first lookup would still give Downloads.
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Later\"\n");
    EXPECT_EQ(downloads_folder(), home_ / "Later");

    const auto elsewhere = home_ / "elsewhere";
    // The variable now names a folder that does not exist yet. The entry in home_/.config no
    // longer counts, so the answer falls back to home.
    setenv("XDG_CONFIG_HOME", elsewhere.c_str(), 1);
    EXPECT_EQ(downloads_folder(), home_);
    write_user_dirs(elsewhere, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n");
    EXPECT_EQ(downloads_folder(), home_) << "no download entry";
    write_user_dirs(elsewhere, "XDG_DOWNLOAD_DIR=\"" + outside_.string() + "\"\n");
    EXPECT_EQ(downloads_folder(), outside_);
}

TEST_F(Folders, AMissingDownloadsFolderIsMadeInsideHomeAndReplacedByHomeElsewhere) {
    std::ofstream(home_ / "a-file") << "x";
    // A missing folder is created, parents included, only below home. The row with ".." begins
    // with home_ but leads out of it, so comparing prefixes alone would create beside-home. A
    // plain file, or a path below one, cannot serve as a folder and gives home.
    const struct {
        std::filesystem::path configured;
        std::filesystem::path used;
        bool created;
    } cases[] = {
        {home_ / "Downloads", home_ / "Downloads", true},
        {home_ / "deeper" / "Incoming", home_ / "deeper" / "Incoming", true},
        {outside_, outside_, false},  // exists already
        {outside_ / "unmounted", home_, false},
        {home_ / ".." / "beside-home", home_, false},
        {home_ / "a-file", home_, false},
        {home_ / "a-file" / "below", home_, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configured);
        EXPECT_EQ(usable_downloads_folder(c.configured, home_), c.used);
        if (c.created) {
            EXPECT_TRUE(std::filesystem::is_directory(c.configured));
        }
    }
    // Falling back to home is not enough: the refused folders must not have been created on the
    // way.
    EXPECT_FALSE(std::filesystem::exists(outside_ / "unmounted"));
    EXPECT_FALSE(std::filesystem::exists(home_.parent_path() / "beside-home"));

    // Through the user's configuration, asked anew at each call.
    write_user_dirs(home_ / ".config", "XDG_DOWNLOAD_DIR=\"$HOME/Gone\"\n");
    EXPECT_EQ(downloads_folder(), home_ / "Gone");
    EXPECT_TRUE(std::filesystem::is_directory(home_ / "Gone"));
}

TEST_F(Folders, TheRoamingFolderIsTheXdgConfigHome) {
    EXPECT_EQ(roaming_data_folder(), home_ / ".config");
    setenv("XDG_CONFIG_HOME", "/opt/config", 1);
    EXPECT_EQ(roaming_data_folder(), std::filesystem::path("/opt/config"));
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    EXPECT_EQ(roaming_data_folder(), home_ / ".config") << "a relative value is ignored";
    // Set but empty counts the same as unset.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(roaming_data_folder(), home_ / ".config");
}

// The leading slash of the path is optional and is not doubled, and an empty path gives the root
// with its slash.
TEST(AppContent, UrlsAreOnThePlenoraScheme) {
    EXPECT_EQ(local_origin_scheme(), "plenora");
    EXPECT_EQ(local_origin_url("index.html"), "plenora://localhost/index.html");
    EXPECT_EQ(local_origin_url("/index.html"), "plenora://localhost/index.html");
    EXPECT_EQ(local_origin_url(""), "plenora://localhost/");
}

}  // namespace
}  // namespace plenora::host::gtk
