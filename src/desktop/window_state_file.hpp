// The window-state file's text: its reader and its exact written layout.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/window_state.hpp"

namespace plenora::desktop {

// The store keeps a record (about 230 bytes as written) for every label ever
// used, pop-ups of earlier runs too, so a long-lived profile can hold tens of
// thousands; far above that, a file is not ours and is read as unreadable.
inline constexpr std::size_t window_state_max_bytes = std::size_t{64} << 20;

// Parses the file's text (RFC 8259 with the store's own rules). None when
// the text is rejected as a whole.
std::optional<WindowStateCache> parse_window_state(std::string_view text);

// Two-space pretty printing, fields in record order, line feeds, no final
// line break; "{}" when empty.
std::string format_window_state(const WindowStateCache& cache);

}  // namespace plenora::desktop
