// What the browser side hands the web process extension when a web process
// starts: each page's own document-start scripts, keyed by page id.
#pragma once

namespace plenora::host::gtk {

// GVariant type of the extensions' initialization data: page id -> scripts.
inline constexpr char kPageScriptsType[] = "a{tas}";

// Base name of the extension library in its folder.
inline constexpr char kExtensionLibrary[] = "libplenora-page-scripts.so";

}  // namespace plenora::host::gtk
