#include "host/hand_off.hpp"

#include <gio/gio.h>

#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/hand_off_prompt.hpp"
#include "host/gtk_webkitgtk/window.hpp"

namespace plenora::host {

// Only the application registered for the URL's own scheme
// (x-scheme-handler/<scheme>). GIO's default launch would fall back to the
// application for the target's content type, which opens local files and any
// location GVfs mounts. Launching starts the program and returns; it does not
// wait for it.
Result<void> SystemHandOff::pass(std::string_view url) const {
    const std::string text(url);
    gtk::gchar_ptr scheme(g_uri_parse_scheme(text.c_str()));
    if (!scheme) return fail("not a URL: " + text);
    const auto handler =
        gtk::gobject_ptr<GAppInfo>::adopt(g_app_info_get_default_for_uri_scheme(scheme.get()));
    if (!handler) return fail(std::string("no application handles ") + scheme.get() + " URLs");
    GList uris{const_cast<gchar*>(text.c_str()), nullptr, nullptr};
    gtk::gerror_ptr error;
    if (!g_app_info_launch_uris(handler.get(), &uris, nullptr, error.out()))
        return fail(error.message());
    return {};
}

void SystemHandOff::ask(const Window& over, HandOffQuestion question,
                        std::function<void(HandOffAnswer)> answer) const {
    if (auto* core = dynamic_cast<gtk::GtkWindowCore*>(over.core().get()))
        return core->ask_hand_off(question, std::move(answer));
    gtk::cancel_later(std::move(answer));
}

}  // namespace plenora::host
