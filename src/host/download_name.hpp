// Names for downloaded files: which name a download gets, its numbered
// variants, and the form that is always one plain file name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "host/url/url.hpp"

namespace plenora::host {

inline constexpr std::string_view default_download_name = "Plenora download";
// URL segments of this many bytes or more are not used as names.
inline constexpr std::size_t url_name_limit = 120;

// The last component of the engine's proposal, as UTF-8 text; none for an
// empty, root, drive, "." or ".." component.
std::optional<std::string> name_from_proposal(const std::filesystem::path& proposed);

// The URL's last path segment as written (escapes kept); none for an opaque
// or empty path, an empty last segment, or one of url_name_limit bytes or more.
std::optional<std::string> name_from_url(const url::Url& url);

// The proposal's name, else the URL's, else the default name.
std::string choose_download_name(const std::filesystem::path& proposed,
                                 const std::optional<url::Url>& url);

// Split at the last dot; a dot in first place starts no extension.
struct NameParts {
    std::string_view stem;
    std::string_view extension;  // with its dot, or empty
};
NameParts split_name(std::string_view name);

// A name as a browser engine numbers a taken one in its own folder ("name
// (n).ext", the index before a double extension such as ".tar.gz"), without
// that index; none when the name carries no such index.
std::optional<std::string> without_engine_index(std::string_view name);

enum class NameRules { Posix, Windows };
NameRules native_name_rules();

// The longest single name the file system takes: bytes of UTF-8 under POSIX
// rules, UTF-16 code units under Windows rules.
inline constexpr std::size_t name_length_limit = 255;

// The plain name, or its numbered form when a number is given, within limit
// (bytes or UTF-16 units, as the rules count). A name that fits is unchanged;
// otherwise the stem is cut at a character boundary and the number and
// extension are kept, unless the extension alone leaves no room for the
// stem's first character: then the extension is cut too. Takes valid UTF-8
// (what plain_file_name gives) and a limit that holds a number and a character.
std::string fitted_name(std::string_view name, std::optional<std::uint64_t> number,
                        NameRules rules, std::size_t limit = name_length_limit);

// Makes a UTF-8 name one plain file name under the given rules: separators,
// NUL and control characters become "_", and so do "." and "..". Windows
// rules also replace <>:"/\|?* and trailing dots and spaces, and put "_"
// before a reserved device name (CON, NUL, COM1, ...). An ordinary name
// passes unchanged.
std::string plain_file_name(std::string_view name, NameRules rules);

// A path component from UTF-8 text, on every platform.
std::filesystem::path path_from_utf8(std::string_view name);

}  // namespace plenora::host
