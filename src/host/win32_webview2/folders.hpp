// The shell's known folders.
#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>

#include "host/config.hpp"

namespace plenora::host::win32 {

// SHGetKnownFolderPath with no flags for the current user; none on failure.
std::optional<std::filesystem::path> known_folder(const GUID& id);

// The engine's profile folder: the local application-data folder joined
// with the application identifier.
std::optional<std::filesystem::path> browser_data_folder(const Config& config);

}  // namespace plenora::host::win32
