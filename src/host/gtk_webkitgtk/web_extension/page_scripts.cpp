// Runs in each web process: every frame of a page whose id the browser side
// listed gets that page's document-start scripts in each new global object,
// before any of the document's own scripts.
#include "host/gtk_webkitgtk/web_extension/page_scripts.hpp"

#include <fontconfig/fontconfig.h>
#include <webkit2/webkit-web-extension.h>

#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/web_extension/foreign_frames.hpp"
#include "host/gtk_webkitgtk/web_extension/key_watch.hpp"

namespace {

using plenora::host::gtk::gobject_ptr;
using PageScripts = std::map<std::uint64_t, std::vector<std::string>>;

PageScripts& page_scripts() {
    static PageScripts scripts;
    return scripts;
}

PageScripts read_map(GVariant* data) {
    PageScripts scripts;
    if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(plenora::host::gtk::kPageScriptsType)))
        return scripts;
    GVariantIter pages;
    g_variant_iter_init(&pages, data);
    guint64 page = 0;
    GVariant* sources = nullptr;
    while (g_variant_iter_next(&pages, "{t@as}", &page, &sources)) {
        auto& list = scripts[page];
        gsize count = 0;
        const gchar** strings = g_variant_get_strv(sources, &count);  // borrows the strings
        for (gsize i = 0; i < count; ++i) list.emplace_back(strings[i]);
        g_free(strings);
        g_variant_unref(sources);
    }
    return scripts;
}

// The engine emits this for a frame's new global object before the document's
// scripts run, in every frame and for every document.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    const auto found = page_scripts().find(webkit_web_page_get_id(page));
    if (found == page_scripts().end()) return;
    const auto context =
        gobject_ptr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    for (const auto& source : found->second) {
        // A throwing script must not keep the next one from running.
        gobject_ptr<JSCValue>::adopt(
            jsc_context_evaluate(context.get(), source.data(), static_cast<gssize>(source.size())));
        jsc_context_clear_exception(context.get());
    }
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(
    WebKitWebExtension* extension, const GVariant* data) {
    // The engine loads the font configuration on its main thread when it first needs a
    // font; loaded here, beside the engine's own start-up, it is there by then.
    std::thread([] { FcInit(); }).detach();
    plenora::host::gtk::watch_unhandled_keys(extension);
    plenora::host::gtk::refuse_permissions_in_foreign_frames();
    page_scripts() = read_map(const_cast<GVariant*>(data));
    if (page_scripts().empty()) return;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}
