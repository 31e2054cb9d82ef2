/*
 * Copies a text piece by piece, swapping each match of a placeholder for a value.
 */
#include "shell/placeholder.hpp"

namespace plenora::shell {

std::string replace_placeholder(std::string_view text, std::string_view placeholder,
                                std::string_view value) {
    // An empty needle is found at once without moving from forward, so the loop below would never
    // end.
    if (placeholder.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        out.append(text.substr(from, at - from));
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text.substr(from));
    return out;
}

}  // namespace plenora::shell
