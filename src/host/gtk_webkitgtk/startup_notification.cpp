#include "host/gtk_webkitgtk/startup_notification.hpp"

#include <cstdlib>
#include <limits>

// Apart from the other backend files: Xlib's macros (None, Status) clash
// with ordinary names.
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace plenora::host::gtk {

guint32 startup_time(const std::string& startup_id) {
    const auto at = startup_id.rfind("_TIME");
    if (at == std::string::npos) return GDK_CURRENT_TIME;
    const std::string digits = startup_id.substr(at + 5);
    char* end = nullptr;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
    if (digits.empty() || *end != '\0' || value > std::numeric_limits<guint32>::max())
        return GDK_CURRENT_TIME;
    return static_cast<guint32>(value);
}

void present_with(GtkWindow* window, const handover::LaunchTokens& tokens) {
    if (tokens.empty()) return gtk_window_present(window);
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
#ifdef GDK_WINDOWING_X11
    if (GDK_IS_X11_DISPLAY(display) && !tokens.startup_id.empty()) {
        gtk_window_set_startup_id(window, tokens.startup_id.c_str());
        return gtk_window_present_with_time(window, startup_time(tokens.startup_id));
    }
#endif
#ifdef GDK_WINDOWING_WAYLAND
    // GTK activates the surface with the display's token (xdg-activation).
    if (GDK_IS_WAYLAND_DISPLAY(display)) {
        const std::string& token =
            tokens.activation_token.empty() ? tokens.startup_id : tokens.activation_token;
        gdk_wayland_display_set_startup_notification_id(display, token.c_str());
    }
#endif
    static_cast<void>(display);
    gtk_window_present(window);
}

void complete_startup(const handover::LaunchTokens& tokens) {
#ifdef GDK_WINDOWING_X11
    if (tokens.startup_id.empty()) return;
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    gdk_display_notify_startup_complete(display, tokens.startup_id.c_str());
    // The process ends right after. A flush only hands the message to the
    // socket: a server that wakes after the close sees the hang-up first and
    // drops the client's unread requests, so wait until it has handled them.
    gdk_display_sync(display);
#else
    static_cast<void>(tokens);
#endif
}

}  // namespace plenora::host::gtk
