#include "main/assembly.hpp"

#include <memory>

#include "desktop/single_instance.hpp"
#include "desktop/window_state.hpp"
#include "host/hand_off.hpp"
#include "shell/main_window.hpp"

namespace plenora::startup {

// Order matters: the host sets modules up in registration order.
host::AppBuilder assemble() {
    host::AppBuilder builder;

    // First: the single-instance guard, so that a second copy hands over to the
    // first before any other module runs or any window shows.
    builder.module(desktop::make_single_instance_guard(desktop::bring_main_window_forward));

    // Second: the window-state store, so that saved geometry is loaded before
    // the main window is built.
    builder.module(desktop::make_window_state_store());

    builder.module(std::make_unique<host::SystemHandOff>());
    builder.setup(shell::build_main_window);
    return builder;
}

}  // namespace plenora::startup
