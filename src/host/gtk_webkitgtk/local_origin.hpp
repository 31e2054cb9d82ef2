// The local origin: the embedded assets served on our own scheme, plenora.
#pragma once

#include <webkit2/webkit2.h>

#include "host/assets.hpp"

namespace plenora::host::gtk {

// Registers the scheme on the context, as a secure origin, answering every
// request from the table's lookup and "not found" otherwise.
void register_local_origin(WebKitWebContext* context, const AssetTable& assets);

}  // namespace plenora::host::gtk
