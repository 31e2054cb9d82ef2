// The question before a page of another site hands a link to the system:
// "<site> wants to open a <scheme> link", Open or Cancel, over its window.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

#include "host/opener.hpp"

namespace plenora::host::gtk {

// Shown in the manner of the permission prompt: titled "Plenora", modal for
// its window only, the page taking no input meanwhile and the keyboard focus
// back on the page afterwards. Cancel is the default, so Return and Escape
// cancel; the buttons take no input for the first half second, so a click or
// key meant for the page cannot answer it. The answer comes once, from the
// loop: Cancel when the question is closed or goes with its window.
void ask_to_open(GtkWindow* window, WebKitWebView* view, const HandOffQuestion& question,
                 std::function<void(HandOffAnswer)> answer);

}  // namespace plenora::host::gtk
