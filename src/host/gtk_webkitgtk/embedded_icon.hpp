// The PNG of the default window icon, embedded at build time; empty when the
// program was built without it.
#pragma once

#include <cstdint>
#include <span>

namespace plenora::host::gtk {

std::span<const std::uint8_t> embedded_icon_png();

}  // namespace plenora::host::gtk
