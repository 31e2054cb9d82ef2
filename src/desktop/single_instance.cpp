#include "desktop/single_instance.hpp"

namespace plenora::desktop {

void bring_main_window_forward(const host::App& app, const std::vector<std::string>&,
                               const std::string&) {
    const auto main = app.window("main");
    if (!main) return;
    // Each step is tried whatever the one before did; focus is only given to
    // a window that is visible and not minimised, hence the order.
    static_cast<void>(main->unminimize());
    static_cast<void>(main->show());
    static_cast<void>(main->set_focus());
}

SingleInstanceGuard::SingleInstanceGuard(SecondLaunchHandler handler,
                                         std::unique_ptr<host::InstanceTransport> transport)
    : handler_(std::move(handler)), transport_(std::move(transport)) {}

host::Result<void> SingleInstanceGuard::setup(const host::App& app) {
    if (!transport_) return {};
    auto sink = [handler = handler_](const host::App& owner, const host::SecondLaunch& launch) {
        if (handler) handler(owner, launch.arguments, launch.working_directory);
    };
    const host::InstanceClaim claim =
        transport_->claim(app, app.config().identifier, std::move(sink));
    if (claim.role == host::InstanceRole::Later) app.exit_process(0);
    resource_ = claim.resource;
    return {};
}

}  // namespace plenora::desktop
