// The window-state file's text: its reader and its exact written layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_state.hpp"

namespace plenora::desktop {

// Far above what any run writes (one short record per label ever used); a
// larger file is not ours and is read as unreadable.
inline constexpr std::size_t window_state_max_bytes = 4u << 20;

// Parses the file's text (RFC 8259 with the store's own rules). None when
// the text is rejected as a whole.
std::optional<WindowStateCache> parse_window_state(std::string_view text);

// Two-space pretty printing, fields in record order, line feeds, no final
// line break; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

}  // namespace plenora::desktop
