// Kept apart from the store so that code driving the store over another
// folder (the tests) does not need a backend.
#include "desktop/window_state.hpp"
#include "desktop/window_state_file.hpp"
#include "host/platform.hpp"

namespace plenora::desktop {

std::unique_ptr<WindowStateStore> make_window_state_store() {
    return std::make_unique<WindowStateStore>([] { return host::roaming_data_folder(); },
                                              std::make_shared<host::FileReplaceSteps>());
}

}  // namespace plenora::desktop
