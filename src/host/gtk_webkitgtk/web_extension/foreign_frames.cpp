#include "host/gtk_webkitgtk/web_extension/foreign_frames.hpp"

#include <cstdint>
#include <span>
#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

namespace embedded {
std::span<const std::uint8_t> foreign_frame_js();
}

namespace {

// Read from a world of our own, whose globals no page can change.
WebKitScriptWorld* origin_world = nullptr;

gobject_ptr<JSCValue> property(JSCValue* object, const char* name) {
    if (!object || !jsc_value_is_object(object)) return {};
    return gobject_ptr<JSCValue>::adopt(jsc_value_object_get_property(object, name));
}

std::string text_of(JSCValue* value) {
    if (!value || !jsc_value_is_string(value)) return {};
    const gchar_ptr text(jsc_value_to_string(value));
    return text ? text.get() : "";
}

// The frame's origin against the last of its ancestors' (location's
// ancestorOrigins), its top document's. An opaque origin ("null") is the same
// as no other.
bool same_origin_as_top(WebKitFrame* frame) {
    const auto context = gobject_ptr<JSCContext>::adopt(
        webkit_frame_get_js_context_for_script_world(frame, origin_world));
    if (!context) return false;
    const auto global = gobject_ptr<JSCValue>::adopt(jsc_context_get_global_object(context.get()));
    const std::string origin = text_of(property(global.get(), "origin").get());
    const auto ancestors = property(property(global.get(), "location").get(), "ancestorOrigins");
    const auto count = property(ancestors.get(), "length");
    const int length =
        count && jsc_value_is_number(count.get()) ? jsc_value_to_int32(count.get()) : 0;
    std::string top;
    if (length > 0) {
        const auto last = gobject_ptr<JSCValue>::adopt(jsc_value_object_get_property_at_index(
            ancestors.get(), static_cast<guint>(length - 1)));
        top = text_of(last.get());
    }
    jsc_context_clear_exception(context.get());
    return !origin.empty() && origin != "null" && origin == top;
}

// Before any script of the frame's new document, as the page's own
// document-start scripts are run.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame,
                              gpointer) {
    if (webkit_frame_is_main_frame(frame) || same_origin_as_top(frame)) return;
    const auto context =
        gobject_ptr<JSCContext>::adopt(webkit_frame_get_js_context_for_script_world(frame, world));
    if (!context) return;
    const auto script = embedded::foreign_frame_js();
    gobject_ptr<JSCValue>::adopt(jsc_context_evaluate(context.get(),
                                                      reinterpret_cast<const char*>(script.data()),
                                                      static_cast<gssize>(script.size())));
    jsc_context_clear_exception(context.get());
}

}  // namespace

void refuse_permissions_in_foreign_frames() {
    // Both live as long as the process.
    origin_world = webkit_script_world_new();
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                     G_CALLBACK(on_window_object_cleared), nullptr);
}

}  // namespace plenora::host::gtk
