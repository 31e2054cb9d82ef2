// The window-state file's text: its reader and its exact written layout.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_state.hpp"

namespace plenora::desktop {

// Parses the file's text (RFC 8259 with the store's own rules). None when
// the text is rejected as a whole.
std::optional<WindowStateCache> parse_window_state(std::string_view text);

// Two-space pretty printing, fields in record order, line feeds, no final
// line break; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

}  // namespace plenora::desktop
