// Pop-up window titles: "Plenora" until the page names itself.
#pragma once

#include <string_view>

#include "host/window.hpp"

namespace plenora::policy {

inline constexpr std::string_view app_title = "Plenora";

// The page's title exactly as given, or the app title when the page's title
// is empty or only Unicode White_Space.
std::string_view window_title_for(std::string_view page_title);

// Sets each reported title on its window; a failure keeps the old title.
host::DocumentTitleHandler title_follower();

}  // namespace plenora::policy
