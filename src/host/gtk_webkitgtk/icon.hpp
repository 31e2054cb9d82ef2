// Decoding an embedded image into the host's icon form.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "host/config.hpp"

namespace plenora::host::gtk {

// Any image format gdk-pixbuf reads; RGBA rows top to bottom; none on failure.
std::optional<Icon> decode_icon(std::span<const std::uint8_t> image);

}  // namespace plenora::host::gtk
