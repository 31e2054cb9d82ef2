// Printing a page: the system's print dialog, then the engine's print job.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace plenora::host::gtk {

// Opens the print dialog over window without waiting for it; the page in view
// is printed if the user accepts.
void print_page(GtkWindow* window, WebKitWebView* view);

}  // namespace plenora::host::gtk
