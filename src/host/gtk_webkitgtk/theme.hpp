// Light or dark, as the desktop says.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// The desktop's colour-scheme preference.
enum class ColorPreference { None, Dark, Light };

// org.freedesktop.appearance color-scheme as the portal gives it (a uint32,
// possibly inside variants): 1 dark, 2 light, anything else none.
ColorPreference portal_preference(GVariant* value);
// org.gnome.desktop.interface color-scheme: "prefer-dark", "prefer-light", else none.
ColorPreference gnome_preference(const char* value);

// GTK 3 does not read the desktop's colour-scheme preference, and web views
// take prefers-color-scheme from GTK's dark-theme setting; this carries the
// preference over, now and on every change. It follows the desktop portal's
// org.freedesktop.appearance color-scheme where the portal answers, and
// GNOME's color-scheme key where that is all there is. "No preference" leaves
// the dark-theme setting GTK started with (the user's settings.ini or
// XSETTINGS), so an explicit GTK choice stands.
class DesktopColorScheme {
public:
    // Null where neither source is there: GTK's own theme choice stands then.
    static std::unique_ptr<DesktopColorScheme> follow();
    ~DesktopColorScheme();
    DesktopColorScheme(const DesktopColorScheme&) = delete;
    DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

private:
    explicit DesktopColorScheme(bool gtk_own_dark) : gtk_own_dark_(gtk_own_dark) {}
    bool follow_portal();
    bool follow_gnome();
    void apply(ColorPreference preference) const;

    static void on_portal_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                  const gchar*, GVariant* parameters, gpointer self);
    static void on_gnome_changed(GSettings* settings, gchar*, gpointer self);

    bool gtk_own_dark_;
    gobject_ptr<GDBusConnection> bus_;
    guint subscription_ = 0;
    gobject_ptr<GSettings> gnome_;
};

}  // namespace plenora::host::gtk
