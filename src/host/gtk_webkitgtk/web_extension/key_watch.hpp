// Web process side of the unhandled history keys (see unhandled_keys.hpp).
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace plenora::host::gtk {

// Watches every frame of every page from a script world of its own, which
// pages cannot see or change.
void watch_unhandled_keys(WebKitWebExtension* extension);

}  // namespace plenora::host::gtk
