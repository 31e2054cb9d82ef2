/*
 * Maps key presses to browser commands and carries them out on the web view and the find bar. A
 * press reaches on_key_press, which swaps in a Latin key value where the layout needs one, asks
 * browser_key for the command and hands it to run. Back and forward can also arrive as a message
 * from the web process, through on_message, and end in the same run. Both callbacks receive the
 * BrowserKeys object as a raw pointer, so its destructor has to disconnect them.
 */
#include "host/gtk_webkitgtk/keys.hpp"

#include <vector>

#include "host/gtk_webkitgtk/find_bar.hpp"
#include "host/gtk_webkitgtk/print.hpp"
#include "host/gtk_webkitgtk/web_extension/unhandled_keys.hpp"

namespace plenora::host::gtk {

namespace {

// The lock bits are left out, so Ctrl+F with Caps Lock on still equals GDK_CONTROL_MASK in
// browser_key.
constexpr guint kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK |
                             GDK_HYPER_MASK | GDK_META_MASK;

}  // namespace

std::optional<BrowserKey> browser_key(guint keyval, guint state, HistoryKeys history) {
    const guint modifiers = state & kModifiers;
    // Shift turns g into G; the key, not the letter's case, is what counts.
    const guint key = gdk_keyval_to_lower(keyval);
    const bool backend_history = history == HistoryKeys::TakenByBackend;
    // The whole modifier set has to match a case: Ctrl+Shift+G gives FindPrevious, while
    // Ctrl+Alt+G falls to the default and stays unhandled.
    switch (modifiers) {
        case 0:
            if (key == GDK_KEY_F3) return BrowserKey::FindNext;
            if (key == GDK_KEY_F5) return BrowserKey::Reload;
            if (key == GDK_KEY_Escape) return BrowserKey::CloseFind;
            break;
        case GDK_SHIFT_MASK:
            if (key == GDK_KEY_F3) return BrowserKey::FindPrevious;
            break;
        case GDK_CONTROL_MASK:
            if (key == GDK_KEY_f) return BrowserKey::Find;
            if (key == GDK_KEY_g) return BrowserKey::FindNext;
            if (key == GDK_KEY_p) return BrowserKey::Print;
            // Unlike F5, which reloads in either mode, Ctrl+R is taken only when the page script
            // does not take it.
            if (key == GDK_KEY_r && backend_history) return BrowserKey::Reload;
            break;
        case GDK_CONTROL_MASK | GDK_SHIFT_MASK:
            if (key == GDK_KEY_g) return BrowserKey::FindPrevious;
            break;
        case GDK_MOD1_MASK:
            if (key == GDK_KEY_Left && backend_history) return BrowserKey::Back;
            if (key == GDK_KEY_Right && backend_history) return BrowserKey::Forward;
            break;
        default:
            break;
    }
    return std::nullopt;
}

guint shortcut_keyval(guint keyval, std::span<const guint> layout_keyvals) {
    const gunichar character = gdk_keyval_to_unicode(keyval);
    if (character < 0x80) return keyval;  // ASCII, or no character at all (F5, Escape)
    // The first Latin letter in the list wins: for a key whose values are Cyrillic_a and f, a
    // press of Cyrillic_a becomes f, so Ctrl with that key still opens find.
    for (const guint other : layout_keyvals) {
        const guint lower = gdk_keyval_to_lower(other);
        if (lower >= GDK_KEY_a && lower <= GDK_KEY_z) return other;
    }
    return keyval;
}

namespace {

std::vector<guint> layout_keyvals(GtkWidget* widget, guint16 keycode) {
    std::vector<guint> found;
    GdkKeymapKey* keys = nullptr;
    guint* keyvals = nullptr;
    gint count = 0;
    GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
    // On failure the list stays empty, and shortcut_keyval then returns the pressed value
    // unchanged.
    if (!gdk_keymap_get_entries_for_keycode(keymap, keycode, &keys, &keyvals, &count)) return found;
    // Level 0 is the unshifted value; the higher levels of a group are skipped.
    for (gint i = 0; i < count; ++i)
        if (keys[i].level == 0) found.push_back(keyvals[i]);
    // GDK allocates both arrays for the caller, who has to free them.
    g_free(keys);
    g_free(keyvals);
    return found;
}

}  // namespace

BrowserKeys::BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar,
                         HistoryKeys history)
    : window_(window), view_(view), find_bar_(find_bar), history_(history) {
    // After the window's own handler: a key reaches this only when neither
    // the page nor the focused widget took it.
    g_signal_connect_after(window_, "key-press-event", G_CALLBACK(on_key_press), this);
    g_signal_connect(view_, "user-message-received", G_CALLBACK(on_message), this);
}

// Matching is by data pointer, so only handlers connected with this object go. The window and the
// view must still exist here, since the class holds plain pointers to them.
BrowserKeys::~BrowserKeys() {
    g_signal_handlers_disconnect_by_data(window_, this);
    g_signal_handlers_disconnect_by_data(view_, this);
}

gboolean BrowserKeys::on_key_press(GtkWidget* widget, GdkEventKey* event, gpointer self) {
    auto& keys = *static_cast<BrowserKeys*>(self);
    const guint keyval =
        shortcut_keyval(event->keyval, layout_keyvals(widget, event->hardware_keycode));
    const auto key = browser_key(keyval, event->state, keys.history_);
    // TRUE stops the event here; an unmapped key, or a run that returns false, lets it travel on.
    return key && keys.run(*key) ? TRUE : FALSE;
}

// The web process's word for Alt+Left and Alt+Right, which never reach the window.
gboolean BrowserKeys::on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self) {
    if (g_strcmp0(webkit_user_message_get_name(message), kUnhandledKeyMessage) != 0) return FALSE;
    auto& keys = *static_cast<BrowserKeys*>(self);
    GVariant* direction = webkit_user_message_get_parameters(message);
    // The message is ours by name, so it is claimed with TRUE even when nothing is done with it.
    // The type check must come before g_variant_get_string, which requires a string variant.
    if (keys.history_ != HistoryKeys::TakenByBackend || !direction ||
        !g_variant_is_of_type(direction, G_VARIANT_TYPE_STRING))
        return TRUE;
    const gchar* text = g_variant_get_string(direction, nullptr);
    if (g_strcmp0(text, kUnhandledBack) == 0) keys.run(BrowserKey::Back);
    if (g_strcmp0(text, kUnhandledForward) == 0) keys.run(BrowserKey::Forward);
    return TRUE;
}

// Does not look at history_: browser_key and on_message filter back and forward by it beforehand,
// and a new caller has to do the same.
bool BrowserKeys::run(BrowserKey key) {
    switch (key) {
        case BrowserKey::Find:
            find_bar_.open();
            return true;
        case BrowserKey::FindNext:
            find_bar_.next();
            return true;
        case BrowserKey::FindPrevious:
            find_bar_.previous();
            return true;
        case BrowserKey::CloseFind:
            // With no bar open, Escape counts as not handled and on_key_press passes it on.
            if (!find_bar_.is_open()) return false;
            find_bar_.close();
            return true;
        case BrowserKey::Print:
            print_page(window_, view_);
            return true;
        case BrowserKey::Reload:
            webkit_web_view_reload(view_);
            return true;
        case BrowserKey::Back:
            webkit_web_view_go_back(view_);
            return true;
        case BrowserKey::Forward:
            webkit_web_view_go_forward(view_);
            return true;
    }
    return false;
}

}  // namespace plenora::host::gtk
