// Find in page: a search bar above the web view, driving the engine's find
// controller. Searches ignore case and wrap at the end of the page.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// Which match of how many is selected: the engine selects the matches in
// page order and counts them apart; which one it selected is followed here.
struct MatchPosition {
    unsigned current = 0;
    unsigned total = 0;  // above the counting limit: "more than the limit"

    void counted(unsigned matches);
    void first();  // a new search selects the first match
    void forward();
    void back();
    std::string label() const;  // "2 of 5"
};

class FindBar {
public:
    // Puts the view into the window, with room above it for the bar, which is
    // built when first opened.
    FindBar(GtkWindow* window, WebKitWebView* view);
    ~FindBar();
    FindBar(const FindBar&) = delete;
    FindBar& operator=(const FindBar&) = delete;

    bool is_open() const;
    // Shows the bar with its field focused and its text selected.
    void open();
    // Hides the bar, clears the highlights and gives the page the focus.
    void close();
    // Step through the matches; a closed bar opens instead, searching again.
    void next();
    void previous();

    // The field's text, as if typed, and the match count shown beside it.
    void set_text(const std::string& text);
    std::string status() const;

private:
    enum class Step { None, Search, Forward, Back };

    void build();
    void search();
    void show_position();
    void show_count(const char* text);
    std::string field_text() const;

    static void on_changed(GtkSearchEntry*, gpointer self);
    static void on_activate(GtkEntry*, gpointer self);
    static gboolean on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self);
    static void on_next(gpointer self);
    static void on_previous(gpointer self);
    static void on_mode(GObject*, GParamSpec*, gpointer self);
    static void on_found(WebKitFindController*, guint matches, gpointer self);
    static void on_failed(WebKitFindController*, gpointer self);
    static void on_counted(WebKitFindController*, guint matches, gpointer self);

    WebKitWebView* view_;
    WebKitFindController* controller_;  // owned by the view
    gobject_ptr<GtkWidget> column_;
    gobject_ptr<GtkWidget> bar_;  // the rest are built with it
    gobject_ptr<GtkWidget> entry_;
    gobject_ptr<GtkWidget> previous_;
    gobject_ptr<GtkWidget> next_;
    gobject_ptr<GtkWidget> count_;
    std::string searched_;  // the text the controller is searching for
    Step pending_ = Step::None;
    bool count_known_ = false;  // the engine has counted the current search's matches
    MatchPosition position_;
};

}  // namespace plenora::host::gtk
