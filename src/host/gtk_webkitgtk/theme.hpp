// Light or dark, as the desktop says.
#pragma once

#include <gio/gio.h>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// GTK 3 does not read the desktop's colour-scheme preference, and web views
// take prefers-color-scheme from GTK's dark-theme setting; this carries
// org.gnome.desktop.interface color-scheme over, now and on every change.
// Returns the settings object to keep alive, or null where the schema is not
// installed (GTK's own theme choice stands then).
gobject_ptr<GSettings> follow_desktop_color_scheme();

}  // namespace plenora::host::gtk
