#include "host/gtk_webkitgtk/single_instance.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace plenora::host::gtk {
namespace {

namespace fs = std::filesystem;

// Just enough of an application for the transport: an identifier and the
// tracked-resource table.
class BareApp final : public AppCore {
public:
    const Config& config() const override { return config_; }
    std::optional<Window> window(std::string_view) const override { return std::nullopt; }
    std::vector<Window> windows() const override { return {}; }
    Result<std::vector<Monitor>> monitors() const override { return std::vector<Monitor>{}; }
    Result<Window> build_window(WindowOptions) override { return fail("no windows here"); }
    ResourceTable& resources() override { return resources_; }
    const std::vector<std::unique_ptr<Module>>& modules() const override { return modules_; }
    [[noreturn]] void exit_process(int status) override { _exit(status); }

private:
    Config config_;
    ResourceTable resources_;
    std::vector<std::unique_ptr<Module>> modules_;
};

std::vector<std::string> own_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    std::string argument;
    for (char c; in.get(c);) {
        if (c != '\0') {
            argument += c;
            continue;
        }
        arguments.push_back(std::move(argument));
        argument.clear();
    }
    return arguments;
}

// A private runtime folder of its own as $XDG_RUNTIME_DIR.
class SocketTransport : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "plenora-si-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_runtime_ = old;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_runtime_)
            setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }

    static constexpr std::string_view identifier = "com.example.si-test";
    fs::path root_;
    std::optional<std::string> saved_runtime_;
};

TEST_F(SocketTransport, ALaterCopyHandsItsDirectoryAndArgumentsToTheFirst) {
    const App app(std::make_shared<BareApp>());
    std::vector<SecondLaunch> received;
    SocketInstanceTransport first;
    const InstanceClaim claim =
        first.claim(app, identifier,
                    [&](const App&, const SecondLaunch& launch) { received.push_back(launch); });
    ASSERT_EQ(claim.role, InstanceRole::First);
    ASSERT_TRUE(claim.resource);

    const fs::path directory = root_ / "Dossier \xC3\x9Cn\xC3\xAF";
    fs::create_directory(directory);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(3);
        SocketInstanceTransport later;
        const App other(std::make_shared<BareApp>());
        const InstanceClaim mine = later.claim(other, identifier, {});
        _exit(mine.role == InstanceRole::Later ? 0 : 1);
    }

    // The first copy's side runs in this process's main context.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the later copy did not end";
        }
        if (!g_main_context_iteration(nullptr, FALSE))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the child became a first copy";
    // It waited for the handler's answer, so the launch has arrived by now.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].working_directory, fs::canonical(directory).native());
    EXPECT_EQ(received[0].arguments, own_arguments());
}

TEST_F(SocketTransport, ReleasedAtExitSoTheNextLaunchIsFirst) {
    const App app(std::make_shared<BareApp>());
    SocketInstanceTransport transport;
    ASSERT_EQ(transport.claim(app, identifier, {}).role, InstanceRole::First);
    const auto paths = instance_paths(identifier);
    ASSERT_TRUE(paths);
    EXPECT_TRUE(fs::is_socket(paths->socket));
    struct stat info {};
    ASSERT_EQ(lstat(paths->socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    app.resources().clear();
    EXPECT_FALSE(fs::exists(paths->socket)) << "the socket outlived its claim";

    const App next(std::make_shared<BareApp>());
    EXPECT_EQ(transport.claim(next, identifier, {}).role, InstanceRole::First);
    next.resources().clear();
}

TEST_F(SocketTransport, TheFolderIsTheRuntimeFolderOnlyWhenItIsPrivate) {
    const std::string id = "com.example.si-test-" + std::to_string(getpid());
    const fs::path fallback = fs::path("/tmp") / (id + "-" + std::to_string(geteuid()));
    const fs::path open_runtime = root_ / "open";
    fs::create_directory(open_runtime);
    chmod(open_runtime.c_str(), 0755);
    const fs::path planted = root_ / "planted";
    fs::create_directory(planted);
    chmod(planted.c_str(), 0700);

    enum class Before { Nothing, OpenFolder, Link };
    const struct {
        const char* name;
        std::optional<std::string> runtime;
        Before before;
        std::optional<fs::path> folder;
    } cases[] = {
        {"private runtime folder", root_.native(), Before::Nothing, root_},
        {"unset", std::nullopt, Before::Nothing, fallback},
        {"empty", "", Before::Nothing, fallback},
        {"relative", "run/user", Before::Nothing, fallback},
        {"open to others", open_runtime.native(), Before::Nothing, fallback},
        {"fallback already there", std::nullopt, Before::Nothing, fallback},
        {"fallback open to others", std::nullopt, Before::OpenFolder, std::nullopt},
        {"fallback a link to a private folder", std::nullopt, Before::Link, std::nullopt},
    };
    for (const auto& c : cases) {
        if (c.before != Before::Nothing) fs::remove_all(fallback);
        if (c.before == Before::OpenFolder) {
            fs::create_directory(fallback);
            chmod(fallback.c_str(), 0755);
        } else if (c.before == Before::Link) {
            fs::create_directory_symlink(planted, fallback);
        }
        if (c.runtime)
            setenv("XDG_RUNTIME_DIR", c.runtime->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");

        const auto paths = instance_paths(id);

        ASSERT_EQ(paths.has_value(), c.folder.has_value()) << c.name;
        if (!paths) continue;
        EXPECT_EQ(paths->folder, *c.folder) << c.name;
        EXPECT_EQ(paths->socket, *c.folder / (id + "-si.socket")) << c.name;
        struct stat info {};
        ASSERT_EQ(lstat(paths->folder.c_str(), &info), 0) << c.name;
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << c.name;
        EXPECT_EQ(info.st_mode & 0777, 0700u) << c.name;
    }
    fs::remove_all(fallback);
}

}  // namespace
}  // namespace plenora::host::gtk
