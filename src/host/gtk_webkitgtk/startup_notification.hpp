// A launcher's startup feedback and focus hand-over, on X11 and Wayland.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "host/handover.hpp"

namespace plenora::host::gtk {

// Raises the window with a launch's tokens, so that focus-stealing prevention
// lets it come forward: on X11 the startup id and the user time after its
// "_TIME", on Wayland the activation token. Without tokens, a plain present.
void present_with(GtkWindow* window, const handover::LaunchTokens& tokens);

// Ends the launcher's startup sequence for a copy that maps no window (the
// X11 "remove" message); under Wayland the activation with the token ends it.
void complete_startup(const handover::LaunchTokens& tokens);

// The user time an X11 startup id carries after its last "_TIME", as GTK
// reads it; GDK_CURRENT_TIME when it has none.
guint32 startup_time(const std::string& startup_id);

}  // namespace plenora::host::gtk
