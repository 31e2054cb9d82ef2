// The default window icon: read from the executable's icon resource, and
// turned back into an icon handle for the windows.
#pragma once

#include <windows.h>

#include <optional>

#include "host/config.hpp"

namespace plenora::host::win32 {

inline constexpr int kApplicationIconId = 32512;

using SystemMetric = int (*)(int index);

// Icon resource id of module at the system's icon size (SM_CXICON by
// SM_CYICON, 32 for a metric below 1), as RGBA. A colour bitmap whose alpha
// is all 0 takes its transparency from the mask. None when the resource is
// missing, cannot be loaded or read, or is monochrome.
std::optional<Icon> derive_icon(HMODULE module, int id, SystemMetric metric);

// An icon handle of the image, or null; the caller destroys it.
HICON icon_handle(const Icon& icon);

// The RGBA pixels of an icon handle's colour bitmap, or none; read back
// exactly, without the mask fallback.
std::optional<Icon> icon_pixels(HICON icon);

}  // namespace plenora::host::win32
