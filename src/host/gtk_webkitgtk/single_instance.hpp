// The single-instance transport on Linux: a lock file decides which copy is
// first, and the first copy listens on a Unix domain socket for the kind 1543
// payload of later copies. Both live in a folder only the user can enter.
// Part of the GTK backend, not GLib alone: the launch tokens go to GtkApp and
// the startup notification is ended through GDK.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "host/single_instance.hpp"

namespace plenora::host::gtk {

struct InstancePaths {
    std::filesystem::path folder;  // $XDG_RUNTIME_DIR, else /tmp/<identifier>-<uid> (mode 0700)
    std::filesystem::path socket;  // <identifier>-si.socket
    std::filesystem::path lock;    // <identifier>-si.lock
};

// Before GTK starts, which takes DESKTOP_STARTUP_ID out of the environment:
// keeps the launcher's tokens, which a later copy forwards to the first.
void keep_launch_tokens();

// The paths for an identifier; makes the private folder when needed. None
// when no folder is fit to hold them.
std::optional<InstancePaths> instance_paths(std::string_view identifier);

// How long the first copy gives a peer, and how many it serves at once, so
// that peers that connect and never finish cannot pile up.
struct ListenerLimits {
    std::chrono::milliseconds deadline{5000};      // from connecting to a whole message
    std::size_t connections = 16;                  // beyond these, closed at once
    std::chrono::milliseconds accept_pause{1000};  // after accept fails for want of descriptors
};

class SocketInstanceTransport final : public InstanceTransport {
public:
    explicit SocketInstanceTransport(ListenerLimits limits = {}) : limits_(limits) {}
    InstanceClaim claim(const App& app, std::string_view identifier,
                        SecondLaunchSink on_launch) override;

private:
    ListenerLimits limits_;
};

}  // namespace plenora::host::gtk
