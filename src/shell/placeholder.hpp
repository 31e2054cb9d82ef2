// Filling a placeholder into a text.
#pragma once

#include <string>
#include <string_view>

namespace plenora::shell {

// Every occurrence of placeholder, scanning from the start without overlap,
// replaced by value; the inserted text is not scanned again. An empty
// placeholder matches nothing.
std::string replace_placeholder(std::string_view text, std::string_view placeholder,
                                std::string_view value);

}  // namespace plenora::shell
