/*
 * Puts a keydown listener into each new window object and, when Alt with the left or right arrow
 * passes without preventDefault, sends the view a message naming the direction. The listener only
 * sorts the key and queues a callback; whether the page claimed the key is read later, in that
 * callback. The page id travels from the listener through the queued record to the lookup that
 * finds the page to send from.
 */
#include "host/gtk_webkitgtk/web_extension/key_watch.hpp"

#include <cstdint>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/web_extension/unhandled_keys.hpp"

namespace plenora::host::gtk {

namespace {

// Set before the signal is connected, so it is valid by the time a queued key looks up its page.
WebKitWebExtension* the_extension = nullptr;

// Keeps its own reference to the event, because the callback reads it after on_keydown has
// returned. The page is held by id, as it may be gone by then; the direction points at a constant
// and needs no freeing.
struct PendingKey {
    gobject_ptr<JSCValue> event;
    std::uint64_t page_id;
    const char* direction;
};

bool flag(JSCValue* event, const char* name) {
    const auto value = gobject_ptr<JSCValue>::adopt(jsc_value_object_get_property(event, name));
    return value && jsc_value_to_boolean(value.get());
}

// Alt must be the sole modifier: Alt+ArrowLeft gives "back", Ctrl+Alt+ArrowLeft gives null.
const char* history_direction(JSCValue* event) {
    if (!flag(event, "altKey") || flag(event, "ctrlKey") || flag(event, "metaKey") ||
        flag(event, "shiftKey"))
        return nullptr;
    const auto key = gobject_ptr<JSCValue>::adopt(jsc_value_object_get_property(event, "key"));
    if (!key || !jsc_value_is_string(key.get())) return nullptr;
    const gchar_ptr text(jsc_value_to_string(key.get()));
    if (g_strcmp0(text.get(), "ArrowLeft") == 0) return kUnhandledBack;
    if (g_strcmp0(text.get(), "ArrowRight") == 0) return kUnhandledForward;
    return nullptr;
}

// After the dispatch, when every listener of the page has had the key.
gboolean after_dispatch(gpointer data) {
    const auto* pending = static_cast<PendingKey*>(data);
    if (flag(pending->event.get(), "defaultPrevented")) return G_SOURCE_REMOVE;
    if (WebKitWebPage* page = webkit_web_extension_get_page(the_extension, pending->page_id)) {
        webkit_web_page_send_message_to_view(
            page,
            webkit_user_message_new(kUnhandledKeyMessage, g_variant_new_string(pending->direction)),
            nullptr, nullptr, nullptr);
    }
    return G_SOURCE_REMOVE;
}

void on_keydown(JSCValue* event, gpointer page_id) {
    const char* direction = history_direction(event);
    if (!direction) return;
    // The destroy function frees the record when the source goes, whether or not it ran.
    g_idle_add_full(G_PRIORITY_DEFAULT, after_dispatch,
                    new PendingKey{gobject_ptr<JSCValue>::retain(event),
                                   *static_cast<std::uint64_t*>(page_id), direction},
                    [](gpointer data) { delete static_cast<PendingKey*>(data); });
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame,
                              gpointer) {
    const auto context =
        gobject_ptr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    // The function owns this heap copy of the id and deletes it when the engine releases the
    // function.
    const auto listener = gobject_ptr<JSCValue>::adopt(jsc_value_new_function(
        context.get(), nullptr, G_CALLBACK(on_keydown),
        new std::uint64_t(webkit_web_page_get_id(page)),
        [](gpointer id) { delete static_cast<std::uint64_t*>(id); }, G_TYPE_NONE, 1,
        JSC_TYPE_VALUE));
    const auto window = gobject_ptr<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    // In the capture phase on the window: before any listener of the page.
    gobject_ptr<JSCValue>::adopt(jsc_value_object_invoke_method(
        window.get(), "addEventListener", G_TYPE_STRING, "keydown", JSC_TYPE_VALUE, listener.get(),
        G_TYPE_BOOLEAN, TRUE, G_TYPE_NONE));
    jsc_context_clear_exception(context.get());
}

}  // namespace

void watch_unhandled_keys(WebKitWebExtension* extension) {
    the_extension = extension;
    // The world lives as long as the process.
    WebKitScriptWorld* world = webkit_script_world_new();
    g_signal_connect(world, "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace plenora::host::gtk
