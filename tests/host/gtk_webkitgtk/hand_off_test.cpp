#include "host/hand_off.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace plenora::host {
namespace {

// A private XDG data and config folder with one handler for a scheme of our own.
class SystemHandOffTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "plenora-opener-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const auto applications = root_ / "data" / "applications";
        std::filesystem::create_directories(applications);
        std::filesystem::create_directories(root_ / "config");
        std::ofstream(applications / "plenora-test-handler.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test handler\n"
            << "Exec=sh -c 'printf %s \"$1\" > " << (root_ / "opened.tmp").string() << " && mv "
            << (root_ / "opened.tmp").string() << " " << received().string() << "' handler %u\n"
            << "MimeType=x-scheme-handler/x-plenora-test;\n";
        std::ofstream(applications / "plenora-test-viewer.desktop")
            << "[Desktop Entry]\nType=Application\nName=Test viewer\n"
            << "Exec=sh -c 'printf %s \"$1\" > " << viewed().string() << "' viewer %u\n"
            << "MimeType=text/plain;\n";
        std::ofstream(root_ / "config" / "mimeapps.list")
            << "[Default Applications]\n"
            << "x-scheme-handler/x-plenora-test=plenora-test-handler.desktop\n"
            << "text/plain=plenora-test-viewer.desktop\n";
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        setenv("XDG_DATA_DIRS", (root_ / "none").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root_ / "none").c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    std::filesystem::path received() const { return root_ / "opened"; }
    // What the default application for plain text was asked to show.
    std::filesystem::path viewed() const { return root_ / "viewed"; }

    std::filesystem::path root_;
};

TEST_F(SystemHandOffTest, HandsTheUrlToTheRegisteredHandlerWithoutWaitingForIt) {
    const SystemHandOff system;
    ASSERT_TRUE(system.pass("x-plenora-test:hello?a=1#b").has_value());
    // The handler runs on its own; its file appears once it has.
    for (int i = 0; i < 200 && !std::filesystem::exists(received()); ++i) usleep(25 * 1000);
    std::ifstream file(received());
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "x-plenora-test:hello?a=1#b");
}

TEST_F(SystemHandOffTest, AUrlNoHandlerTakesIsAnErrorAndOpensNothing) {
    const SystemHandOff system;
    // A scheme without a handler is not opened by the application for what it
    // points at, as GIO's own default would for a local file or a mounted share.
    const auto notes = root_ / "notes.txt";
    std::ofstream(notes) << "local file\n";
    for (const std::string& url :
         {std::string("x-plenora-unhandled:hello"), "file://" + notes.string(),
          std::string("not a url")}) {
        SCOPED_TRACE(url);
        auto outcome = system.pass(url);
        ASSERT_FALSE(outcome.has_value());
        EXPECT_FALSE(outcome.error().message.empty());
    }
    usleep(500 * 1000);
    EXPECT_FALSE(std::filesystem::exists(viewed()));
}

}  // namespace
}  // namespace plenora::host
