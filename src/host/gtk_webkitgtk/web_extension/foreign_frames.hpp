// Web process side of permissions in frames of other sites: a frame whose
// origin is not its top document's gets its permission requests refused in
// the page (foreign_frame.js), since the browser side is not told which frame
// asks and would ask about, or answer from, the top site's answers.
#pragma once

#include <webkit2/webkit-web-extension.h>

namespace plenora::host::gtk {

void refuse_permissions_in_foreign_frames();

}  // namespace plenora::host::gtk
