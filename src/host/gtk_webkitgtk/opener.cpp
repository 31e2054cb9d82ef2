#include "host/opener.hpp"

#include <gio/gio.h>

#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host {

// The handler GIO has registered for the URI's scheme, as "gio open" does.
// Launching starts the program and returns; it does not wait for it.
Result<void> ExternalOpener::open(std::string_view url) const {
    const std::string text(url);
    gtk::gerror_ptr error;
    if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out()))
        return fail(error.message());
    return {};
}

}  // namespace plenora::host
