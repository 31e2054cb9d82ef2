// The window-state file: its reader, its exact written layout, and a
// crash-safe replace of the file on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_state.hpp"
#include "host/error.hpp"

namespace plenora::desktop {

// Parses the file's text (RFC 8259 with the store's own rules). None when
// the text is rejected as a whole.
std::optional<WindowStateCache> parse_window_state(std::string_view text);

// Two-space pretty printing, fields in record order, line feeds, no final
// line break; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

// The whole file, or none when it cannot be opened or read.
std::optional<std::string> read_text_file(const std::filesystem::path& path);

// The steps of a replace that can leave the old file damaged if done in
// place. The system's by default; tests substitute failing ones.
class FileReplaceSteps {
public:
    virtual ~FileReplaceSteps() = default;
    // Flushes an open file's data and size to the disk.
    virtual host::Result<void> sync(int descriptor);
    // Puts from in the place of to in one step.
    virtual host::Result<void> rename(const std::filesystem::path& from,
                                      const std::filesystem::path& to);
};

// Writes text to a temporary file beside path, flushes it and renames it over
// path. On any failure the old file is left as it was and the temporary file
// is removed. Creates the folder, with its parents, when missing.
host::Result<void> replace_file(const std::filesystem::path& path, std::string_view text,
                                FileReplaceSteps& steps);

}  // namespace plenora::desktop
