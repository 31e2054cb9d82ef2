// What GTK must know before it opens its display.
#pragma once

#include <string>

namespace plenora::host::gtk {

// Before GTK starts: names the program after the application identifier
// (GTK's prgname: the X11 window's instance name and the Wayland app id, by
// which docks and the desktop entry find its windows) and prefers the X11
// backend where an X display is available, unless the user chose one in
// GDK_BACKEND: under Wayland a window's position can be neither set nor read,
// so saved positions would be lost.
void prepare_toolkit(const std::string& identifier);

// Once GTK has started (which sets the class from the prgname, capitalised):
// the X11 window class is the identifier too, as the desktop entry's
// StartupWMClass says.
void name_window_class(const std::string& identifier);

}  // namespace plenora::host::gtk
