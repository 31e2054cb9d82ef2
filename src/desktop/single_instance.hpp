// The single-instance guard: the first module set up. A later copy hands its
// launch to the running copy and ends there with status 0; the running copy
// passes each hand-over to the second-launch handler.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/app.hpp"
#include "host/single_instance.hpp"

namespace plenora::desktop {

using SecondLaunchHandler =
    std::function<void(const host::App&, const std::vector<std::string>& arguments,
                       const std::string& working_directory)>;

// The program's handler: un-minimises, shows and focuses "main" when it
// exists, each step's outcome ignored. A second launch opens nothing, so the
// arguments and directory go unused.
void bring_main_window_forward(const host::App& app, const std::vector<std::string>& arguments,
                               const std::string& working_directory);

class SingleInstanceGuard final : public host::Module {
public:
    SingleInstanceGuard(SecondLaunchHandler handler,
                        std::unique_ptr<host::InstanceTransport> transport);

    std::string_view name() const override { return "single-instance"; }
    // First copy: returns success. Later copy: never returns.
    host::Result<void> setup(const host::App& app) override;

    // The claim's entry in the tracked resources, once set up as first copy.
    std::optional<host::ResourceId> resource() const { return resource_; }

private:
    SecondLaunchHandler handler_;
    std::unique_ptr<host::InstanceTransport> transport_;
    std::optional<host::ResourceId> resource_;
};

// The guard over the backend's transport.
std::unique_ptr<SingleInstanceGuard> make_single_instance_guard(SecondLaunchHandler handler);

}  // namespace plenora::desktop
