// The application as assembled from the host's modules and the setup hook.
#pragma once

#include "host/app.hpp"

namespace plenora::startup {

host::AppBuilder assemble();

}  // namespace plenora::startup
