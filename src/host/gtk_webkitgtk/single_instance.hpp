// The single-instance transport on Linux: a lock file decides which copy is
// first, and the first copy listens on a Unix domain socket for the kind 1543
// payload of later copies. Both live in a folder only the user can enter.
#pragma once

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

// The paths for an identifier; makes the private folder when needed. None
// when no folder is fit to hold them.
std::optional<InstancePaths> instance_paths(std::string_view identifier);

class SocketInstanceTransport final : public InstanceTransport {
public:
    InstanceClaim claim(const App& app, std::string_view identifier,
                        SecondLaunchSink on_launch) override;
};

}  // namespace plenora::host::gtk
