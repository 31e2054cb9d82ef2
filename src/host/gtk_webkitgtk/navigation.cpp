#include "host/gtk_webkitgtk/navigation.hpp"

namespace plenora::host::gtk {

std::optional<url::Url> top_level_navigation_url(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    if (!uri) return std::nullopt;
    auto parsed = url::parse(uri);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<LogicalPosition> requested_position(WebKitWindowProperties* properties) {
    if (!properties) return std::nullopt;
    GdkRectangle geometry{};
    webkit_window_properties_get_geometry(properties, &geometry);
    if (geometry.x == 0 && geometry.y == 0) return std::nullopt;
    return LogicalPosition{geometry.x, geometry.y};
}

}  // namespace plenora::host::gtk
