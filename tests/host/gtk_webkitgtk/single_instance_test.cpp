/*
 * Exercises both sides of the single-instance hand-over over a real Unix socket. The first copy
 * mostly lives in this process and makes progress only while the default main context is iterated,
 * so tests alternate between acting as a client and pumping. Clients are either raw sockets that
 * can stall or send bad frames, or forked children that run the real claim and report their role
 * as an exit status. The fixture points XDG_RUNTIME_DIR at a fresh folder for each test, and a
 * claim is undone by clearing its application's resource table before that folder goes. The final
 * cases check the time parsed out of startup ids without any socket.
 */
#include "host/gtk_webkitgtk/single_instance.hpp"

#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "host/gtk_webkitgtk/startup_notification.hpp"
#include "host/handover.hpp"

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
    // Ends at once, without exit handlers or static destructors.
    [[noreturn]] void exit_process(int status) override { _exit(status); }

private:
    Config config_;
    ResourceTable resources_;
    std::vector<std::unique_ptr<Module>> modules_;
};

// Splits the kernel's copy of the command line, in which a NUL ends each argument: "a\0\0b\0"
// gives "a", "" and "b". A forked child that has not called exec shows the same bytes, so the
// parent can use its own list as the expected one.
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
        // A moved-from string has an unspecified value, so it is emptied before the next argument
        // is gathered.
        argument.clear();
    }
    return arguments;
}

// A peer of the first copy's socket, for what a later copy would not do.
class Peer {
public:
    explicit Peer(const fs::path& socket) : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address starts zeroed and the copy stops one byte short, so the path stays
        // terminated whatever its length.
        std::strncpy(address.sun_path, socket.c_str(), sizeof(address.sun_path) - 1);
        connected_ =
            ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;
    ~Peer() { ::close(fd_); }

    bool connected() const { return connected_; }
    // A failed ASSERT here leaves only this function, not the calling test. MSG_NOSIGNAL turns
    // writing to a closed connection into an error instead of a SIGPIPE that would end the whole
    // test process.
    void send(std::string_view bytes) const {
        ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    enum class Heard { Nothing, Answer, Closed };
    // What the first copy did last; an answer, once read, stays the answer.
    Heard heard() {
        if (heard_ != Heard::Nothing) return heard_;
        char byte;
        // Must not block: the answer is produced by this same thread's main context, which could
        // not run while recv waits. With nothing there yet the call fails with EAGAIN and the
        // state stays Nothing, while end of stream or another error, such as a reset, counts as
        // Closed.
        const ssize_t got = ::recv(fd_, &byte, 1, MSG_DONTWAIT);
        if (got == 1)
            heard_ = Heard::Answer;
        else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            heard_ = Heard::Closed;
        return heard_;
    }

private:
    int fd_;
    bool connected_ = false;
    Heard heard_ = Heard::Nothing;
};

// Runs this process's main context, where the first copy's side lives, for a
// while or until done says so; counts the callbacks it dispatched.
int pump(std::chrono::milliseconds at_most, const std::function<bool()>& done = {}) {
    const auto deadline = std::chrono::steady_clock::now() + at_most;
    int dispatched = 0;
    // The condition is tested before each iteration and an empty function counts as none given.
    // Running out of time is not reported, so callers check the outcome themselves afterwards.
    while (std::chrono::steady_clock::now() < deadline && !(done && done())) {
        // FALSE keeps the iteration from blocking, so the deadline is looked at again even when no
        // source is ready; the short sleep spares the processor meanwhile.
        if (g_main_context_iteration(nullptr, FALSE))
            ++dispatched;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return dispatched;
}

// A private runtime folder of its own as $XDG_RUNTIME_DIR.
class SocketTransport : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters in place, hence a mutable string.
        // The folder it makes has mode 0700, which the transport requires of a runtime folder.
        std::string pattern = (fs::temp_directory_path() / "plenora-si-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) saved_runtime_ = old;
        setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        // Releases the claim while its folder still exists and before launches_, which the handler
        // reaches through this, goes away. Tests that claim with their own application leave
        // first_ empty.
        if (first_) first_->resources().clear();
        // A variable that was unset and one that was set to nothing are told apart, so each comes
        // back as it was.
        if (saved_runtime_)
            setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
        else
            unsetenv("XDG_RUNTIME_DIR");
        fs::remove_all(root_);
    }

    static constexpr std::string_view identifier = "com.example.si-test";

    // This process as the first copy, with these limits; returns its socket.
    // launches_ counts the hand-overs it receives.
    fs::path claim_first(ListenerLimits limits) {
        first_.emplace(std::make_shared<BareApp>());
        // The transport and the claim both end with this function, yet the socket goes on being
        // served: what keeps it alive hangs on first_'s resources.
        SocketInstanceTransport transport(limits);
        const auto claim = transport.claim(
            *first_, identifier, [this](const App&, const SecondLaunch&) { ++launches_; });
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_EQ(claim.role, InstanceRole::First);
        return instance_paths(identifier)->socket;
    }
    std::optional<App> first_;
    int launches_ = 0;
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

    // A space and two non-ASCII letters in UTF-8, so that the path must cross the socket byte for
    // byte.
    const fs::path directory = root_ / "Dossier \xC3\x9Cn\xC3\xAF";
    fs::create_directory(directory);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    // The child leaves by _exit on every path, so it never runs the fixture's TearDown, which
    // would remove the folder the parent still uses. Status 3 means the directory change failed.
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
    // WNOHANG matters: the child waits for an answer that only this thread's main context can
    // give, so a blocking wait would leave both stuck.
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // Killed and then reaped, so that no child outlives the failed test.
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
    // The temporary folder may itself be reached through a link; canonical resolves it to compare
    // with the directory the child was really in.
    EXPECT_EQ(received[0].working_directory, fs::canonical(directory).native());
    EXPECT_EQ(received[0].arguments, own_arguments());
}

using namespace std::chrono_literals;

// A small complete launch: a 12-byte header, then "/", a NUL and "plenora", 9 bytes, for 21 in
// all.
std::string arguments_frame() {
    return handover::frame(handover::kind_arguments, handover::encode({{"plenora"}, "/"}));
}

// The deadline set is longer than the default one, so a peer still there once
// the default has passed shows that the set one counts: a lower bound, which a
// loaded machine can only make later, never earlier.
TEST_F(SocketTransport, APeerThatNeverFinishesIsDroppedAtItsDeadline) {
    const auto by_default = ListenerLimits{}.deadline;
    const auto socket =
        claim_first({.deadline = by_default + 2s, .connections = 16, .accept_pause = 1000ms});
    const std::string whole = arguments_frame();
    // Each stops at another stage of reading: before any byte, at 5 of the header's 12 bytes, and
    // at 20 of the frame's 21.
    const struct {
        const char* name;
        std::string sent;
    } cases[] = {
        {"nothing", ""},
        {"half a header", whole.substr(0, 5)},
        {"the header, then not all the payload", whole.substr(0, whole.size() - 1)},
    };
    // Held by pointer because a Peer can be neither copied nor moved, which a growing vector would
    // need.
    std::vector<std::unique_ptr<Peer>> peers;
    for (const auto& c : cases) {
        peers.push_back(std::make_unique<Peer>(socket));
        ASSERT_TRUE(peers.back()->connected()) << c.name;
        peers.back()->send(c.sent);
    }
    // Half a second past the default and still a second and a half before the deadline that was
    // set.
    pump(by_default + 500ms);
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(peers[i]->heard(), Peer::Heard::Nothing)
            << cases[i].name << ": dropped before its time";
    // The 30 seconds only bound a failing run; the wait ends as soon as no peer is left in
    // Nothing.
    pump(30s, [&] {
        for (const auto& peer : peers)
            if (peer->heard() == Peer::Heard::Nothing) return false;
        return true;
    });
    for (std::size_t i = 0; i < peers.size(); ++i)
        EXPECT_EQ(peers[i]->heard(), Peer::Heard::Closed) << cases[i].name;
    EXPECT_EQ(launches_, 0);
}

// A frame larger than any launch is not waited for: its header is enough.
TEST_F(SocketTransport, AFrameOverTheLimitIsDroppedUnreadAndOneAtItIsServed) {
    // With a deadline of 60 seconds, a close seen within 5 can only come from the size check.
    const auto socket = claim_first({.deadline = 60s, .connections = 16, .accept_pause = 1000ms});
    const std::string largest =
        handover::frame(handover::kind_arguments, std::string(handover::max_payload, 'd'));
    // A bare header: bytes 0 to 7 hold the kind and 8 to 11 the length, lowest byte first. Setting
    // bytes 8 and 10 to 1 gives 1 + 65536 = 65537.
    std::string too_large = handover::frame(handover::kind_arguments, "");
    too_large[8] = 1;  // the length: 64 KiB + 1, of which nothing is sent
    too_large[10] = 1;

    Peer over(socket);
    over.send(too_large);
    pump(5s, [&] { return over.heard() != Peer::Heard::Nothing; });
    EXPECT_EQ(over.heard(), Peer::Heard::Closed);
    EXPECT_EQ(launches_, 0);

    Peer at(socket);
    // Sent whole before the listener gets to run, so the kernel's socket buffer has to take all of
    // it; a blocking send that found the buffer full would wait forever. The payload has no NUL,
    // so it reads as one long directory with no arguments, which still counts as a launch.
    at.send(largest);
    pump(5s, [&] { return at.heard() != Peer::Heard::Nothing; });
    EXPECT_EQ(at.heard(), Peer::Heard::Answer);
    EXPECT_EQ(launches_, 1);
}

TEST_F(SocketTransport, PeersBeyondTheCapAreClosedAtOnce) {
    const auto socket = claim_first({.deadline = 60s, .connections = 2, .accept_pause = 1000ms});
    auto silent = std::make_unique<Peer>(socket);
    Peer also_silent(socket);
    // Connecting succeeds as soon as the kernel queues the peer. This lets the listener accept
    // both, so that they hold the two places before the third arrives.
    pump(100ms);
    Peer one_too_many(socket);
    pump(2s, [&] { return one_too_many.heard() != Peer::Heard::Nothing; });
    EXPECT_EQ(one_too_many.heard(), Peer::Heard::Closed);
    EXPECT_EQ(silent->heard(), Peer::Heard::Nothing);
    EXPECT_EQ(also_silent.heard(), Peer::Heard::Nothing);

    silent.reset();  // a place comes free
    // The listener learns of the closed peer only when its main context runs, and must do so
    // before the next one connects.
    pump(100ms);
    Peer later(socket);
    later.send(arguments_frame());
    pump(2s, [&] { return later.heard() != Peer::Heard::Nothing; });
    EXPECT_EQ(later.heard(), Peer::Heard::Answer);
    EXPECT_EQ(launches_, 1);
}

TEST_F(SocketTransport, OutOfDescriptorsTheListenerWaitsInsteadOfSpinning) {
    const auto socket = claim_first({.deadline = 60s, .connections = 16, .accept_pause = 200ms});
    // Connected while descriptors are still to be had; it waits in the kernel's queue, since
    // nothing has run the main context to accept it.
    Peer peer(socket);
    ASSERT_TRUE(peer.connected());
    peer.send(arguments_frame());

    // Every descriptor in use, so that accepting the peer fails.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered, so it can be raised again later. The cap of 4096 keeps the
    // filling loop short where the usual limit is very high.
    low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> filler;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) filler.push_back(fd);
    const int dispatched = pump(600ms);
    // Given back before any check, so that a failure does not leave the process without
    // descriptors.
    for (const int fd : filler) ::close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    // At a pause of 200 ms, 600 ms leave room for about three attempts. A listener that did not
    // pause would be dispatched on every turn of the loop, as the waiting peer keeps its socket
    // readable.
    EXPECT_LT(dispatched, 20) << "the accept callback ran again and again";
    EXPECT_EQ(launches_, 0);
    pump(3s, [&] { return peer.heard() != Peer::Heard::Nothing; });
    EXPECT_EQ(peer.heard(), Peer::Heard::Answer) << "served once descriptors are free again";
    EXPECT_EQ(launches_, 1);
}

// What a first copy of any build reads: the arguments frame as it always
// was, then the launcher's tokens, then the end of the stream.
TEST_F(SocketTransport, ALaterCopySendsItsArgumentsFrameFirstThenTheLaunchTokens) {
    // This process plays the first copy by hand, with the lock held and the socket listening, so
    // that the raw bytes can be read without the real listener in between.
    const auto paths = instance_paths(identifier);
    ASSERT_TRUE(paths);
    const int lock = ::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, paths->socket.c_str(), sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    ASSERT_EQ(::listen(listener, 4), 0);

    const struct {
        const char* name;
        std::optional<std::string> startup_id, activation_token;
        // The NUL between two tokens is added as a character, since a plain literal turned into a
        // string would end at it.
        std::string tokens;  // the second frame's payload; none when empty
    } cases[] = {
        {"no tokens", std::nullopt, std::nullopt, ""},
        {"an X11 launch", "host;1;2;0_TIME77", std::nullopt,
         "DESKTOP_STARTUP_ID=host;1;2;0_TIME77"},
        {"a Wayland launch", "tok", "tok",
         std::string("DESKTOP_STARTUP_ID=tok") + '\0' + "XDG_ACTIVATION_TOKEN=tok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One child for each case, so that its directory and environment changes never reach this
        // process or the next case.
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            if (chdir("/") != 0) _exit(3);
            // A token left over from the desktop that started the tests would otherwise slip into
            // the cases without one.
            c.startup_id ? setenv("DESKTOP_STARTUP_ID", c.startup_id->c_str(), 1)
                         : unsetenv("DESKTOP_STARTUP_ID");
            c.activation_token ? setenv("XDG_ACTIVATION_TOKEN", c.activation_token->c_str(), 1)
                               : unsetenv("XDG_ACTIVATION_TOKEN");
            // Has to come after the environment is set and before the claim that sends the tokens.
            keep_launch_tokens();
            SocketInstanceTransport later;
            const App other(std::make_shared<BareApp>());
            _exit(later.claim(other, identifier, {}).role == InstanceRole::Later ? 0 : 1);
        }
        // Blocking is fine here, as the child needs nothing from this process's main context.
        const int peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        std::string received;
        char buffer[4096];
        // Ends at the end of the stream, so the child must finish its sending side before it has
        // the answer byte, which is sent only after this loop.
        for (ssize_t got; (got = ::read(peer, buffer, sizeof(buffer))) > 0;)
            received.append(buffer, static_cast<std::size_t>(got));  // until the end of stream
        ::send(peer, "\1", 1, MSG_NOSIGNAL);
        ::close(peer);
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        std::string expected =
            handover::frame(handover::kind_arguments, handover::encode({own_arguments(), "/"}));
        // Without tokens there is no second frame at all, not an empty one.
        if (!c.tokens.empty()) expected += handover::frame(handover::kind_launch_tokens, c.tokens);
        EXPECT_EQ(received, expected);
    }
    ::close(listener);
    ::close(lock);
}

TEST_F(SocketTransport, ReleasedAtExitSoTheNextLaunchIsFirst) {
    const App app(std::make_shared<BareApp>());
    SocketInstanceTransport transport;
    ASSERT_EQ(transport.claim(app, identifier, {}).role, InstanceRole::First);
    const auto paths = instance_paths(identifier);
    ASSERT_TRUE(paths);
    EXPECT_TRUE(fs::is_socket(paths->socket));
    struct stat info {};
    // lstat does not follow links, so the mode is that of the socket itself; the mask drops the
    // file-type bits.
    ASSERT_EQ(lstat(paths->socket.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Stands for the application's exit: the claim is bound to this table, not to the transport,
    // which is used again below for another application.
    app.resources().clear();
    EXPECT_FALSE(fs::exists(paths->socket)) << "the socket outlived its claim";

    const App next(std::make_shared<BareApp>());
    EXPECT_EQ(transport.claim(next, identifier, {}).role, InstanceRole::First);
    next.resources().clear();
}

TEST_F(SocketTransport, TheFolderIsTheRuntimeFolderOnlyWhenItIsPrivate) {
    // The fallback lies in the shared /tmp, so the process id keeps parallel runs from meeting in
    // the same folder.
    const std::string id = "com.example.si-test-" + std::to_string(getpid());
    const fs::path fallback = fs::path("/tmp") / (id + "-" + std::to_string(geteuid()));
    const fs::path open_runtime = root_ / "open";
    fs::create_directory(open_runtime);
    // Set explicitly, because the mode a new folder gets depends on the umask.
    chmod(open_runtime.c_str(), 0755);
    const fs::path planted = root_ / "planted";
    fs::create_directory(planted);
    // Private in itself, so that only its being reached through a link can be the reason to refuse
    // it.
    chmod(planted.c_str(), 0700);

    enum class Before { Nothing, OpenFolder, Link };
    const struct {
        const char* name;
        std::optional<std::string> runtime;
        Before before;
        // The folder expected, or none where the paths must be refused.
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
        // The order of cases matters: "unset" finds no fallback and later ones meet the folder it
        // left, until this line clears it. remove_all takes away a link itself, not the folder
        // behind it.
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
    // Outside root_, so TearDown would not remove it.
    fs::remove_all(fallback);
}

TEST(StartupId, TheUserTimeIsTheNumberAfterTheLastTime) {
    // The digits must run to the end of the id and fit 32 bits: 4294967295 is kept, one more gives
    // GDK_CURRENT_TIME, and so does "12ab". With two markers the last one counts.
    const struct {
        const char* id;
        guint32 time;
    } cases[] = {
        {"host;1;2;0_TIME1234", 1234},
        {"gnome-shell/Plenora/7-0-host_TIME99", 99},
        {"a_TIME1_TIME2", 2},
        {"_TIME4294967295", 4294967295u},
        {"_TIME4294967296", GDK_CURRENT_TIME},
        {"no-time", GDK_CURRENT_TIME},
        {"x_TIME", GDK_CURRENT_TIME},
        {"x_TIME12ab", GDK_CURRENT_TIME},
    };
    for (const auto& c : cases) EXPECT_EQ(startup_time(c.id), c.time) << c.id;
}

}  // namespace
}  // namespace plenora::host::gtk
