// Where the web process extension library is, found from the program's own place.
#pragma once

#include <filesystem>
#include <optional>

namespace plenora::host::gtk {

// The folder holding the extension library, looked for beside the program:
// "<exe dir>/webkit-extensions" (the build tree), then "<exe dir>/../lib/plenora"
// (an installed tree). None when neither holds it.
std::optional<std::filesystem::path> find_extension_folder(const std::filesystem::path& executable);

// The running program's own file, from /proc/self/exe.
std::optional<std::filesystem::path> own_executable();

}  // namespace plenora::host::gtk
