// A private Xvfb for one test process, a private home for its profile, and
// the main loop run until something holds.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace plenora::host::testing {

class XServer {
public:
    // Starts Xvfb on a free display and points DISPLAY at it; null on failure.
    // The server ends when this process does.
    static std::unique_ptr<XServer> start();
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;
    const std::string& display() const { return display_; }
    // Starts openbox on this display and waits until it manages windows.
    bool start_window_manager();

private:
    XServer(pid_t pid, std::string display) : pid_(pid), display_(std::move(display)) {}
    pid_t pid_;
    std::string display_;
};

// A fresh temporary folder used as HOME with the XDG folders beneath it;
// removed again at destruction.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Runs the default main context until done() or ten seconds have gone.
bool spin_until(const std::function<bool()>& done);

}  // namespace plenora::host::testing
