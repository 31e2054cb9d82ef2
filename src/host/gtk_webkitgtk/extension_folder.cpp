/*
 * Locates the extension library's folder by testing fixed places relative to a given executable
 * path, which own_executable can supply.
 */
#include "host/gtk_webkitgtk/extension_folder.hpp"

#include <system_error>

#include "host/gtk_webkitgtk/web_extension/page_scripts.hpp"

namespace plenora::host::gtk {

std::optional<std::filesystem::path> find_extension_folder(
    const std::filesystem::path& executable) {
    const std::filesystem::path dir = executable.parent_path();
    // For a program in /usr/bin the second candidate normalizes to /usr/lib/plenora.
    for (const auto& candidate : {dir / "webkit-extensions", dir / ".." / "lib" / "plenora"}) {
        // With an error code, a candidate that cannot be examined counts as not found instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::is_regular_file(candidate / kExtensionLibrary, error))
            return candidate.lexically_normal();
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> own_executable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    return path;
}

}  // namespace plenora::host::gtk
