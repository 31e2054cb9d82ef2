// Per-user folders after the XDG Base Directory and user-dirs conventions.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace plenora::host::gtk {

// $HOME, or the password database's entry; none when neither is known.
std::optional<std::filesystem::path> home_folder();

// An XDG base directory: the variable's value when it is an absolute path,
// otherwise home joined with fallback ("~/.config" style); none without home.
std::optional<std::filesystem::path> xdg_base_folder(const char* variable,
                                                     std::string_view fallback);

// The XDG_DOWNLOAD_DIR entry of a user-dirs.dirs text, read the way GLib reads
// it: "$HOME/..." or an absolute path in double quotes, backslash escapes,
// the last entry wins; none when there is no usable entry.
std::optional<std::filesystem::path> parse_user_download_dir(std::string_view text,
                                                             const std::filesystem::path& home);

// The folder downloads go to when the user configured this one: itself when
// it is a folder; a missing one inside home is created, as browsers do; home
// otherwise (a missing folder elsewhere, such as on an unmounted drive, is
// not created).
std::filesystem::path usable_downloads_folder(const std::filesystem::path& configured,
                                              const std::filesystem::path& home);

}  // namespace plenora::host::gtk
