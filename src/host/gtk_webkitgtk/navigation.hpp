// What the engine reports about a navigation or a new window, in our terms.
#pragma once

#include <webkit2/webkit2.h>

#include <optional>

#include "host/geometry.hpp"
#include "host/url/url.hpp"

namespace plenora::host::gtk {

// The URL of a navigation of the top-level document; none for a frame's
// navigation and for an address the URL parser rejects.
std::optional<url::Url> top_level_navigation_url(WebKitNavigationAction* action);

// The position a page asked for in window.open's features, if any.
std::optional<LogicalPosition> requested_position(WebKitWindowProperties* properties);

}  // namespace plenora::host::gtk
