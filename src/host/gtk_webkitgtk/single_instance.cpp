#include "host/gtk_webkitgtk/single_instance.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <thread>
#include <utility>

#include "host/gtk_webkitgtk/application.hpp"
#include "host/gtk_webkitgtk/startup_notification.hpp"
#include "host/handover.hpp"

namespace plenora::host {

std::unique_ptr<InstanceTransport> make_instance_transport() {
    return std::make_unique<gtk::SocketInstanceTransport>();
}

}  // namespace plenora::host

namespace plenora::host::gtk {
namespace {

using Clock = std::chrono::steady_clock;

// The same bounds as the Windows hand-over: about a second to find the first
// copy, ten seconds for it to take the message.
constexpr int find_attempts = 40;
constexpr auto find_interval = std::chrono::milliseconds(25);
constexpr auto answer_timeout = std::chrono::seconds(10);

// The first copy answers one byte once the handler has run.
constexpr char answer_byte = 1;
// The arguments frame and a launch-tokens frame, with room to spare.
constexpr std::size_t max_received = 2 * handover::frame_header_size + handover::max_payload + 4096;

class unique_fd {
public:
    unique_fd() = default;
    explicit unique_fd(int fd) : fd_(fd) {}
    unique_fd(unique_fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    unique_fd& operator=(unique_fd&& other) noexcept {
        if (this != &other) reset(std::exchange(other.fd_, -1));
        return *this;
    }
    unique_fd(const unique_fd&) = delete;
    unique_fd& operator=(const unique_fd&) = delete;
    ~unique_fd() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

// A folder only this user can enter: ours, a directory, no group or other bits.
bool is_private_folder(const std::filesystem::path& folder, bool follow_links) {
    struct stat info {};
    const int rc = follow_links ? ::stat(folder.c_str(), &info) : ::lstat(folder.c_str(), &info);
    return rc == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 077) == 0;
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

std::optional<uid_t> peer_uid(int fd) {
    ucred credentials{};
    socklen_t size = sizeof(credentials);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return std::nullopt;
    return credentials.uid;
}

guint milliseconds(std::chrono::milliseconds duration) {
    return static_cast<guint>(std::max<std::chrono::milliseconds::rep>(0, duration.count()));
}

// The first copy's side: the lock, the listening socket and the connections
// being read. Released at exit by the tracked-resource table.
class Listener final : public Resource {
public:
    Listener(unique_fd lock, std::filesystem::path socket_path, App app, SecondLaunchSink sink,
             ListenerLimits limits)
        : lock_(std::move(lock)),
          socket_path_(std::move(socket_path)),
          app_(std::move(app)),
          sink_(std::move(sink)),
          limits_(limits) {}
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    ~Listener() override {
        // Order matters: the socket goes while the lock is still held, so a
        // copy that takes the lock next never finds our socket file.
        if (accept_source_) g_source_remove(accept_source_);
        if (resume_source_) g_source_remove(resume_source_);
        connections_.clear();
        if (socket_) {
            socket_.reset();
            ::unlink(socket_path_.c_str());
        }
        lock_.reset();
    }

    void listen() {
        const auto address = socket_address(socket_path_);
        if (!address) return;
        // Whatever is there was left by a copy that no longer holds the lock.
        ::unlink(socket_path_.c_str());
        unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) return;
        if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
            return;
        ::chmod(socket_path_.c_str(), 0600);
        if (::listen(fd.get(), SOMAXCONN) != 0) {
            ::unlink(socket_path_.c_str());
            return;
        }
        socket_ = std::move(fd);
        watch_accepts();
    }

private:
    struct Connection {
        Listener* owner = nullptr;
        unique_fd fd;
        guint source = 0;
        guint timer = 0;
        std::string received;
        bool ended = false;  // the peer has shut its side
        ~Connection() {
            if (source) g_source_remove(source);
            if (timer) g_source_remove(timer);
        }
    };
    using Connections = std::list<Connection>;

    void watch_accepts() {
        accept_source_ = g_unix_fd_add(socket_.get(), G_IO_IN, on_accept, this);
    }

    static gboolean on_accept(gint, GIOCondition, gpointer data) {
        auto& self = *static_cast<Listener*>(data);
        for (;;) {
            unique_fd fd(
                ::accept4(self.socket_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
            if (!fd) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK) return G_SOURCE_CONTINUE;
                // Out of descriptors or memory: the peer stays queued and the
                // socket readable, so watching it now would only spin.
                self.accept_source_ = 0;
                self.resume_source_ =
                    g_timeout_add(milliseconds(self.limits_.accept_pause), on_resume, &self);
                return G_SOURCE_REMOVE;
            }
            // The folder already keeps others out; this holds even if its
            // mode is changed under us.
            if (peer_uid(fd.get()) != ::geteuid()) continue;
            if (self.connections_.size() >= self.limits_.connections) continue;  // closed
            auto& connection = self.connections_.emplace_back();
            connection.owner = &self;
            connection.fd = std::move(fd);
            connection.source = g_unix_fd_add(
                connection.fd.get(), static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR),
                on_readable, &connection);
            connection.timer =
                g_timeout_add(milliseconds(self.limits_.deadline), on_deadline, &connection);
        }
    }

    static gboolean on_resume(gpointer data) {
        auto& self = *static_cast<Listener*>(data);
        self.resume_source_ = 0;
        self.watch_accepts();
        return G_SOURCE_REMOVE;
    }

    static gboolean on_deadline(gpointer data) {
        auto& connection = *static_cast<Connection*>(data);
        connection.timer = 0;  // GLib removes it as this returns
        connection.owner->erase(connection);
        return G_SOURCE_REMOVE;
    }

    static gboolean on_readable(gint, GIOCondition, gpointer data) {
        auto& connection = *static_cast<Connection*>(data);
        Listener& self = *connection.owner;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(connection.fd.get(), buffer, sizeof(buffer));
            if (got > 0) {
                connection.received.append(buffer, static_cast<std::size_t>(got));
                // Dropped as soon as its header says too much, the rest unread.
                if (connection.received.size() > max_received ||
                    handover::read_frame(connection.received).status ==
                        handover::FrameStatus::TooLong)
                    return self.drop(connection);
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            connection.ended = true;  // end of stream or an error
            break;
        }
        const auto launch = handover::read_frame(connection.received);
        if (launch.status == handover::FrameStatus::Incomplete)
            return connection.ended ? self.drop(connection) : G_SOURCE_CONTINUE;

        // A later copy of this build may send its launch tokens next, in
        // the same write; older ones send nothing more and wait.
        handover::LaunchTokens tokens;
        const std::string_view rest = std::string_view(connection.received).substr(launch.size);
        if (!rest.empty()) {
            const auto next = handover::read_frame(rest);
            if (next.status == handover::FrameStatus::Incomplete && !connection.ended)
                return G_SOURCE_CONTINUE;
            if (next.status == handover::FrameStatus::Complete &&
                next.kind == handover::kind_launch_tokens)
                tokens = handover::decode_tokens(next.payload);
        }

        if (auto decoded = handover::decode(launch.kind, launch.payload))
            self.deliver(*decoded, tokens);
        ::send(connection.fd.get(), &answer_byte, 1, MSG_NOSIGNAL);
        return self.drop(connection);
    }

    // The windows the handler brings forward present themselves with the
    // later launch's tokens, which lets them take the focus.
    void deliver(const SecondLaunch& launch, const handover::LaunchTokens& tokens) {
        if (!sink_) return;
        auto* application = dynamic_cast<GtkApp*>(app_.core().get());
        if (application) application->set_launch_tokens(tokens);
        sink_(app_, launch);
        if (application) application->set_launch_tokens({});
    }

    // Ends a connection from inside its own callback: GLib removes the source
    // on G_SOURCE_REMOVE, so the connection must not remove it again.
    gboolean drop(Connection& connection) {
        connection.source = 0;
        erase(connection);
        return G_SOURCE_REMOVE;
    }

    void erase(Connection& connection) {
        connections_.remove_if([&](const Connection& c) { return &c == &connection; });
    }

    unique_fd lock_;
    unique_fd socket_;
    std::filesystem::path socket_path_;
    App app_;
    SecondLaunchSink sink_;
    ListenerLimits limits_;
    guint accept_source_ = 0;
    guint resume_source_ = 0;
    Connections connections_;
};

handover::LaunchTokens& kept_launch_tokens() {
    static handover::LaunchTokens tokens;
    return tokens;
}

std::string current_directory() {
    std::error_code error;
    auto path = std::filesystem::current_path(error);
    return error ? std::string() : path.native();
}

// This process's arguments as the kernel holds them, the program first.
std::vector<std::string> process_arguments() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    const std::string all{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> arguments;
    if (all.empty()) return arguments;
    // Each argument ends with a NUL, the last one too.
    arguments = handover::split_keeping_empty(all, '\0');
    if (all.back() == '\0') arguments.pop_back();
    return arguments;
}

bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int rc = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (rc > 0) return true;
        if (rc < 0 && errno != EINTR) return false;
    }
}

unique_fd connect_to(const sockaddr_un& address) {
    unique_fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) return fd;
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return {};
    return fd;
}

// The later copy's side; every failure just ends the hand-over.
void hand_over(const InstancePaths& paths, const handover::LaunchTokens& tokens) {
    const auto address = socket_address(paths.socket);
    if (!address) return;
    unique_fd fd;
    for (int attempt = 1; attempt <= find_attempts; ++attempt) {
        fd = connect_to(*address);
        if (fd) break;
        if (attempt < find_attempts) std::this_thread::sleep_for(find_interval);
    }
    if (!fd || peer_uid(fd.get()) != ::geteuid()) return;

    const std::string payload =
        handover::encode_within_limit({process_arguments(), current_directory()});
    // The arguments frame first, as it always was; the tokens after it, in
    // the same write, so that they arrive with it.
    std::string frame = handover::frame(handover::kind_arguments, payload);
    if (!tokens.empty())
        frame += handover::frame(handover::kind_launch_tokens, handover::encode_tokens(tokens));

    const auto deadline = Clock::now() + answer_timeout;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        if (!wait_for(fd.get(), POLLOUT, deadline)) return;
        const ssize_t n =
            ::send(fd.get(), frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd.get(), SHUT_WR);  // nothing more follows
    // Stay until the first copy's handler has run, as a sent window message would.
    if (wait_for(fd.get(), POLLIN, deadline)) {
        char answer;
        static_cast<void>(::recv(fd.get(), &answer, 1, MSG_DONTWAIT));
    }
}

}  // namespace

void keep_launch_tokens() {
    handover::LaunchTokens& tokens = kept_launch_tokens();
    if (const char* id = g_getenv("DESKTOP_STARTUP_ID")) tokens.startup_id = id;
    if (const char* token = g_getenv("XDG_ACTIVATION_TOKEN")) tokens.activation_token = token;
    // Meant for this process alone, as GTK does with the startup id.
    g_unsetenv("XDG_ACTIVATION_TOKEN");
}

std::optional<InstancePaths> instance_paths(std::string_view identifier) {
    std::filesystem::path folder;
    const char* runtime = g_getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && is_private_folder(runtime, true)) {
        folder = runtime;
    } else {
        folder = std::filesystem::path("/tmp") /
                 (std::string(identifier) + "-" + std::to_string(::geteuid()));
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
        // An existing entry counts only if it is our own private folder, never
        // a link or someone else's directory planted there.
        if (!is_private_folder(folder, false)) return std::nullopt;
    }
    const std::string stem = std::string(identifier) + "-si";
    return InstancePaths{folder, folder / (stem + ".socket"), folder / (stem + ".lock")};
}

InstanceClaim SocketInstanceTransport::claim(const App& app, std::string_view identifier,
                                             SecondLaunchSink on_launch) {
    // Without a usable folder or lock there is no guard: run as the first
    // copy, as on Windows when the mutex cannot be made.
    const auto paths = instance_paths(identifier);
    if (!paths) return {};
    unique_fd lock(::open(paths->lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!lock) return {};
    // The lock is the decision: two copies started together cannot both get
    // it, and the kernel drops it with a copy that crashed.
    int rc;
    do {
        rc = ::flock(lock.get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        if (errno != EWOULDBLOCK) return {};
        const handover::LaunchTokens& tokens = kept_launch_tokens();
        hand_over(*paths, tokens);
        complete_startup(tokens);
        return {InstanceRole::Later, std::nullopt};
    }
    auto listener = std::make_unique<Listener>(std::move(lock), paths->socket, app,
                                               std::move(on_launch), limits_);
    listener->listen();
    return {InstanceRole::First, app.resources().add(std::move(listener))};
}

}  // namespace plenora::host::gtk
