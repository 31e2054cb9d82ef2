// The window-state file: its reader, its exact written layout, and a
// crash-safe replace of the file on disk.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_state.hpp"
#include "host/file_replace.hpp"

namespace plenora::desktop {

// Parses the file's text (RFC 8259 with the store's own rules). None when
// the text is rejected as a whole.
std::optional<WindowStateCache> parse_window_state(std::string_view text);

// Two-space pretty printing, fields in record order, line feeds, no final
// line break; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

}  // namespace plenora::desktop
