/*
 * Gives a test process its own display, window manager and home by starting child programs and
 * changing its environment. Those variables must be set before the toolkit or a child reads them,
 * so the helpers come first in a test. The children are tied to this process by a death signal
 * instead of by the destructor.
 */
#include "x_server.hpp"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace plenora::host::testing {

std::unique_ptr<XServer> XServer::start() {
    int fds[2];
    if (pipe(fds) != 0) return nullptr;
    const pid_t pid = fork();
    if (pid < 0) return nullptr;
    if (pid == 0) {
        close(fds[0]);
        // The server lives exactly as long as this process: killing it earlier
        // would leave the GL libraries' exit handlers on a dead connection.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A pipe made by plain pipe() stays open across exec, so the server can be given the
        // descriptor by number.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
               "1280x1024x24", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While this end stayed open here, the read below would never see the end of the stream if the
    // server failed to start.
    close(fds[1]);
    // Xvfb writes the display number once it accepts clients.
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
    close(fds[0]);
    // No digits came, so exec failed or the server ended early; waitpid keeps it from staying a
    // zombie.
    if (number.empty()) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return nullptr;
    }
    const std::string display = ":" + number;
    setenv("DISPLAY", display.c_str(), 1);
    // Otherwise GTK could pick a running Wayland session over this display.
    unsetenv("WAYLAND_DISPLAY");
    return std::unique_ptr<XServer>(new XServer(pid, display));
}

bool XServer::start_window_manager() {
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }
    // An EWMH window manager announces itself on the root window.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (std::system("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'") ==
            0)
            return true;
        // 100 tries 50 ms apart, so about five seconds plus the time the commands take.
        usleep(50 * 1000);
    }
    return false;
}

XServer::~XServer() = default;  // ends with this process

TemporaryHome::TemporaryHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plenora-host-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
    setenv("HOME", path_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CACHE_HOME");
}

TemporaryHome::~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Handles everything that is ready before the condition is asked again.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

}  // namespace plenora::host::testing
