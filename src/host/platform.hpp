// Platform facilities outside any window, implemented by each backend.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

#include "host/config.hpp"
#include "host/error.hpp"

namespace plenora::host {

// The scheme the local origin serves the embedded assets on, and the URL of
// an asset path there.
std::string_view local_origin_scheme();
std::string local_origin_url(std::string_view path);

// The user's downloads folder, asked anew at every call; none when unknown.
std::optional<std::filesystem::path> downloads_folder();

// The longest name a download can be saved under: one file name's limit on
// the platform, less what the engine adds to it while it writes.
std::size_t download_name_limit();

// Whether two paths name one file as the platform's file system compares
// names: exactly on POSIX systems; on Windows ordinally and ignoring case, as
// NTFS does (CompareStringOrdinal).
bool same_file_name(const std::filesystem::path& a, const std::filesystem::path& b);

// The per-user roaming configuration folder (before the application
// identifier is joined); none when unknown.
std::optional<std::filesystem::path> roaming_data_folder();

// The default window icon embedded in the program; none on any failure.
std::optional<Icon> default_window_icon();

}  // namespace plenora::host
