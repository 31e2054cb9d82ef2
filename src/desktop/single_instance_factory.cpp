// Kept apart from the guard so that code driving the guard over another
// transport (the tests) does not need a backend.
#include "desktop/single_instance.hpp"

namespace plenora::desktop {

std::unique_ptr<SingleInstanceGuard> make_single_instance_guard(SecondLaunchHandler handler) {
    return std::make_unique<SingleInstanceGuard>(std::move(handler),
                                                 host::make_instance_transport());
}

}  // namespace plenora::desktop
