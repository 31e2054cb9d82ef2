#include "host/gtk_webkitgtk/toolkit.hpp"

#include <gtk/gtk.h>

#include <cstdlib>

namespace plenora::host::gtk {

void prepare_toolkit(const std::string& identifier) {
    if (!identifier.empty()) g_set_prgname(identifier.c_str());
    const char* chosen = std::getenv("GDK_BACKEND");
    const char* x_display = std::getenv("DISPLAY");
    // Set for this process only: programs it starts keep their own choice.
    if ((!chosen || !*chosen) && x_display && *x_display) gdk_set_allowed_backends("x11,*");
}

void name_window_class(const std::string& identifier) {
    if (!identifier.empty()) gdk_set_program_class(identifier.c_str());
}

}  // namespace plenora::host::gtk
