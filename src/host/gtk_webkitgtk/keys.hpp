// The browser keys the backend gives every window, for key presses the page
// has left unhandled (WebKitGTK hands those back to the window).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <span>

namespace plenora::host::gtk {

class FindBar;

enum class BrowserKey { Find, FindNext, FindPrevious, CloseFind, Print, Reload, Back, Forward };

// Whether the window's own page script already takes Ctrl+R, Alt+Left and Alt+Right.
enum class HistoryKeys { TakenByPageScript, TakenByBackend };

// The browser key a press is, from its key value and modifier state; Caps
// Lock and Num Lock do not matter.
std::optional<BrowserKey> browser_key(guint keyval, guint state, HistoryKeys history);

// The key value a shortcut is matched on: on a non-Latin layout (Cyrillic,
// Greek) the Latin letter the same key carries in another layout group, as
// GTK's own shortcuts do; layout_keyvals are the key's unshifted values, one
// per group.
guint shortcut_keyval(guint keyval, std::span<const guint> layout_keyvals);

// Takes the browser keys that reach the window after the page, for as long as
// it lives.
class BrowserKeys {
public:
    BrowserKeys(GtkWindow* window, WebKitWebView* view, FindBar& find_bar, HistoryKeys history);
    ~BrowserKeys();
    BrowserKeys(const BrowserKeys&) = delete;
    BrowserKeys& operator=(const BrowserKeys&) = delete;

private:
    static gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer self);
    static gboolean on_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    bool run(BrowserKey key);

    GtkWindow* window_;
    WebKitWebView* view_;
    FindBar& find_bar_;
    HistoryKeys history_;
};

}  // namespace plenora::host::gtk
