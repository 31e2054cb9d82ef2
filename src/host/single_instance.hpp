// Claiming the single running copy, and what a later copy hands over. Each
// backend implements the transport; the guard module drives it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"

namespace plenora::host {

// A later launch, as the first copy receives it.
struct SecondLaunch {
    std::vector<std::string> arguments;  // starting with the program as launched
    std::string working_directory;
    bool operator==(const SecondLaunch&) const = default;
};

// Runs in the first copy, on the event-loop thread, once per later launch.
using SecondLaunchSink = std::function<void(const App&, const SecondLaunch&)>;

enum class InstanceRole { First, Later };

struct InstanceClaim {
    InstanceRole role = InstanceRole::First;
    // First copy: where the claim sits in the app's tracked resources.
    std::optional<ResourceId> resource;
};

class InstanceTransport {
public:
    virtual ~InstanceTransport() = default;
    // First copy: keeps the claim as a tracked resource of app (released at
    // exit) and hands each later launch to on_launch. Later copy: hands this
    // process's working directory and arguments to the first copy, best
    // effort; the caller then ends the process.
    virtual InstanceClaim claim(const App& app, std::string_view identifier,
                                SecondLaunchSink on_launch) = 0;
};

// The backend's transport. Implemented by the backend.
std::unique_ptr<InstanceTransport> make_instance_transport();

}  // namespace plenora::host
