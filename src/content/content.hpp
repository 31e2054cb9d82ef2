// The web content the program ships: the launch screen and the script it
// puts into the main window's pages.
#pragma once

#include <span>
#include <string_view>

#include "host/assets.hpp"

namespace plenora::content {

// The embedded asset table: one entry, "/index.html", the launch screen with
// the home URL written in when the program was built.
std::span<const host::Asset> assets();

// The integration script, with its "__VERSION__" placeholder still in place.
std::string_view integration_script();

}  // namespace plenora::content
