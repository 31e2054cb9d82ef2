/*
 * Asks the shell for the user's known folders and builds the browser profile path from one of
 * them, with every failure turned into an empty optional.
 */
#include "host/win32_webview2/folders.hpp"

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "host/platform.hpp"
#include "host/win32_webview2/wide.hpp"

namespace plenora::host::win32 {

std::optional<std::filesystem::path> known_folder(const GUID& id) {
    PWSTR path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &path);
    std::optional<std::filesystem::path> folder;
    // The path is copied into a wstring before the shell's buffer is freed below; a null or empty
    // path counts as no folder.
    if (SUCCEEDED(result) && path && *path) folder = std::filesystem::path(std::wstring(path));
    CoTaskMemFree(path);  // also on failure, as the shell asks
    return folder;
}

std::optional<std::filesystem::path> browser_data_folder(const Config& config) {
    auto local = known_folder(FOLDERID_LocalAppData);
    // An empty identifier is refused because the join would then name the local application-data
    // folder itself as the profile.
    if (!local || config.identifier.empty()) return std::nullopt;
    return *local / wide(config.identifier);
}

}  // namespace plenora::host::win32

namespace plenora::host {

// local_origin_scheme and local_origin_url: local_origin.cpp.

std::optional<std::filesystem::path> downloads_folder() {
    return win32::known_folder(FOLDERID_Downloads);
}

std::optional<std::filesystem::path> roaming_data_folder() {
    return win32::known_folder(FOLDERID_RoamingAppData);
}

}  // namespace plenora::host
