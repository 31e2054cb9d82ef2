#include "host/gtk_webkitgtk/find_bar.hpp"

#include <glib.h>

namespace plenora::host::gtk {

namespace {

// Counting and searching share these options; otherwise the total would not fit the matches being
// stepped through.
constexpr guint32 kOptions = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
// Enough to count any page a person reads through; more only costs time.
constexpr guint kMaxMatches = 1000;
constexpr char kClearSelection[] = "getSelection().removeAllRanges()";
constexpr char kScriptWorld[] = "plenora-find";

gobject_ptr<GtkWidget> keep(GtkWidget* widget) { return gobject_ptr<GtkWidget>::retain(widget); }

// Assistive technology names a widget after its icon ("Up") or not at all.
void name(GtkWidget* widget, const char* text) {
    atk_object_set_name(gtk_widget_get_accessible(widget), text);
}

GtkWidget* arrow_button(const char* icon, const char* tooltip) {
    GtkWidget* button = gtk_button_new_from_icon_name(icon, GTK_ICON_SIZE_BUTTON);
    gtk_widget_set_tooltip_text(button, tooltip);
    gtk_widget_set_focus_on_click(button, FALSE);
    name(button, tooltip);
    return button;
}

// The search bar's own close button, which GTK does not hand out.
GtkWidget* close_button_of(GtkWidget* widget) {
    if (GTK_IS_BUTTON(widget) &&
        gtk_style_context_has_class(gtk_widget_get_style_context(widget), "close"))
        return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    gtk_container_forall(
        GTK_CONTAINER(widget),
        +[](GtkWidget* child, gpointer out) {
            auto& button = *static_cast<GtkWidget**>(out);
            if (!button) button = close_button_of(child);
        },
        &found);
    return found;
}

}  // namespace

// Keeps current within the new total: at 7 with a count of 5 it becomes 5, and with no matches 0.
void MatchPosition::counted(unsigned matches) {
    total = matches;
    if (total == 0) current = 0;
    if (current > total) current = total;
}

void MatchPosition::first() { current = 1; }

// Wraps after the last match: of 5, 2 becomes 3 and 5 becomes 1. A total of 0 means that no count
// is in yet, so it just adds one, which also avoids a division by zero.
void MatchPosition::forward() { current = total == 0 ? current + 1 : current % total + 1; }

// Wraps before the first match: of 5, 3 becomes 2 and 1 becomes 5.
void MatchPosition::back() { current = current <= 1 ? total : current - 1; }

// A total of exactly 1000 is shown as it is; only a larger one becomes "1000+".
std::string MatchPosition::label() const {
    if (total > kMaxMatches)
        return std::to_string(current) + " of " + std::to_string(kMaxMatches) + "+";
    return std::to_string(current) + " of " + std::to_string(total);
}

// The window must not have a child yet, as a GtkWindow holds just one, and the view must have no
// parent. The view expands to fill the column, so it gives up only the height the bar takes later.
FindBar::FindBar(GtkWindow* window, WebKitWebView* view)
    : view_(view), controller_(webkit_web_view_get_find_controller(view)) {
    column_ = keep(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_start(GTK_BOX(column_.get()), GTK_WIDGET(view), TRUE, TRUE, 0);
    gtk_widget_show(column_.get());
    gtk_container_add(GTK_CONTAINER(window), column_.get());
}

// The handlers carry a bare pointer to this object, and the widgets and the controller can outlive
// it. Without a bar none of them was ever connected.
FindBar::~FindBar() {
    if (!bar_) return;
    g_signal_handlers_disconnect_by_data(controller_, this);
    for (GtkWidget* widget : {bar_.get(), entry_.get(), next_.get(), previous_.get()})
        g_signal_handlers_disconnect_by_data(widget, this);
}

// Built the first time it is wanted: most windows never search, and the bar's
// widgets and icons cost start-up time and memory.
void FindBar::build() {
    if (bar_) return;
    bar_ = keep(gtk_search_bar_new());
    entry_ = keep(gtk_search_entry_new());
    previous_ = keep(arrow_button("go-up-symbolic", "Previous match"));
    next_ = keep(arrow_button("go-down-symbolic", "Next match"));
    count_ = keep(gtk_label_new(nullptr));
    // Small minimum widths: the bar must not widen the smallest window.
    gtk_entry_set_width_chars(GTK_ENTRY(entry_.get()), 6);
    gtk_entry_set_max_width_chars(GTK_ENTRY(entry_.get()), 28);
    gtk_label_set_ellipsize(GTK_LABEL(count_.get()), PANGO_ELLIPSIZE_END);
    gtk_style_context_add_class(gtk_widget_get_style_context(count_.get()), "dim-label");

    GtkWidget* arrows = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_style_context_add_class(gtk_widget_get_style_context(arrows), GTK_STYLE_CLASS_LINKED);
    gtk_container_add(GTK_CONTAINER(arrows), previous_.get());
    gtk_container_add(GTK_CONTAINER(arrows), next_.get());
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_add(GTK_CONTAINER(row), entry_.get());
    gtk_container_add(GTK_CONTAINER(row), arrows);
    gtk_container_add(GTK_CONTAINER(row), count_.get());
    gtk_container_add(GTK_CONTAINER(bar_.get()), row);
    gtk_search_bar_connect_entry(GTK_SEARCH_BAR(bar_.get()), GTK_ENTRY(entry_.get()));
    gtk_search_bar_set_show_close_button(GTK_SEARCH_BAR(bar_.get()), TRUE);
    name(entry_.get(), "Find in page");
    if (GtkWidget* close = close_button_of(bar_.get())) name(close, "Close find bar");
    // ATK tells no change from no description to the first one.
    for (GtkWidget* widget : {entry_.get(), previous_.get(), next_.get()})
        atk_object_set_description(gtk_widget_get_accessible(widget), "");
    gtk_widget_show_all(bar_.get());
    gtk_box_pack_start(GTK_BOX(column_.get()), bar_.get(), FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(column_.get()), bar_.get(), 0);

    g_signal_connect(entry_.get(), "search-changed", G_CALLBACK(on_changed), this);
    g_signal_connect(entry_.get(), "activate", G_CALLBACK(on_activate), this);
    g_signal_connect(entry_.get(), "key-press-event", G_CALLBACK(on_entry_key), this);
    g_signal_connect_swapped(entry_.get(), "next-match", G_CALLBACK(on_next), this);
    g_signal_connect_swapped(entry_.get(), "previous-match", G_CALLBACK(on_previous), this);
    g_signal_connect_swapped(next_.get(), "clicked", G_CALLBACK(on_next), this);
    g_signal_connect_swapped(previous_.get(), "clicked", G_CALLBACK(on_previous), this);
    g_signal_connect(bar_.get(), "notify::search-mode-enabled", G_CALLBACK(on_mode), this);
    g_signal_connect(controller_, "found-text", G_CALLBACK(on_found), this);
    g_signal_connect(controller_, "failed-to-find-text", G_CALLBACK(on_failed), this);
    g_signal_connect(controller_, "counted-matches", G_CALLBACK(on_counted), this);
}

bool FindBar::is_open() const {
    return bar_ && gtk_search_bar_get_search_mode(GTK_SEARCH_BAR(bar_.get())) != FALSE;
}

// Closing clears searched_, so text still in the field, or set while the bar was closed, differs
// from it and is searched now. An empty field starts nothing.
void FindBar::open() {
    build();
    gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), TRUE);
    gtk_widget_grab_focus(entry_.get());      // selects the field's text too
    if (field_text() != searched_) search();  // the last search, shown again
}

void FindBar::close() {
    if (bar_) gtk_search_bar_set_search_mode(GTK_SEARCH_BAR(bar_.get()), FALSE);
}

// The order of the checks matters: a closed bar opens, changed text starts a new search at its
// first match, and only unchanged, non-empty text is stepped through.
void FindBar::next() {
    if (!is_open()) return open();
    if (field_text() != searched_) return search();
    if (searched_.empty()) return;
    // Set before the call, since on_found reads it to learn which way to move the position.
    pending_ = Step::Forward;
    webkit_find_controller_search_next(controller_);
}

// Changed text starts at the first match here too, not at the last.
void FindBar::previous() {
    if (!is_open()) return open();
    if (field_text() != searched_) return search();
    if (searched_.empty()) return;
    pending_ = Step::Back;
    webkit_find_controller_search_previous(controller_);
}

// Builds the bar but does not show it. In an open bar the search follows from the entry's
// "search-changed" signal; in a closed one it waits for open().
void FindBar::set_text(const std::string& text) {
    build();
    gtk_entry_set_text(GTK_ENTRY(entry_.get()), text.c_str());
}

// Empty as long as the bar has not been built.
std::string FindBar::status() const {
    return count_ ? gtk_label_get_text(GTK_LABEL(count_.get())) : "";
}

// The count is read with the field, and with the step buttons, as their
// description; a screen reader tells a change of it on the focused one. So
// it changes only once the engine has both found and counted, not through
// the half-known counts shown meanwhile.
void FindBar::show_count(const char* text) {
    gtk_label_set_text(GTK_LABEL(count_.get()), text);
    if (*text && (pending_ != Step::None || !count_known_)) return;
    for (GtkWidget* widget : {entry_.get(), previous_.get(), next_.get()}) {
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        if (g_strcmp0(atk_object_get_description(accessible), text) != 0)
            atk_object_set_description(accessible, text);
    }
}

void FindBar::search() {
    searched_ = field_text();
    if (searched_.empty()) {
        pending_ = Step::None;
        webkit_find_controller_search_finish(controller_);
        position_ = {};
        show_count("");
        gtk_style_context_remove_class(gtk_widget_get_style_context(entry_.get()),
                                       GTK_STYLE_CLASS_ERROR);
        return;
    }
    pending_ = Step::Search;
    count_known_ = false;
    // The engine searches on from the page's selection; with none, the first
    // match is the first of the page, which the count shown assumes. From a
    // script world of our own, so the page's scripts play no part.
    webkit_web_view_evaluate_javascript(view_, kClearSelection, -1, kScriptWorld, nullptr, nullptr,
                                        nullptr, nullptr);
    // The search's own count is not the page's, so the controller counts
    // apart, first: counting clears the highlights the search then draws.
    webkit_find_controller_count_matches(controller_, searched_.c_str(), kOptions, kMaxMatches);
    webkit_find_controller_search(controller_, searched_.c_str(), kOptions, kMaxMatches);
}

void FindBar::show_position() {
    show_count(position_.label().c_str());
    GtkStyleContext* style = gtk_widget_get_style_context(entry_.get());
    if (position_.total == 0)
        gtk_style_context_add_class(style, GTK_STYLE_CLASS_ERROR);
    else
        gtk_style_context_remove_class(style, GTK_STYLE_CLASS_ERROR);
}

std::string FindBar::field_text() const {
    if (!entry_) return "";
    const gchar* text = gtk_entry_get_text(GTK_ENTRY(entry_.get()));
    return text ? text : "";
}

// Changes in a closed bar are left alone; open() compares the texts and catches up.
void FindBar::on_changed(GtkSearchEntry*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    if (bar.is_open()) bar.search();
}

// Enter steps on; typed faster than the field's own delay, it starts the search.
void FindBar::on_activate(GtkEntry*, gpointer self) { static_cast<FindBar*>(self)->next(); }

// Shift+Enter steps back. The mask drops lock keys such as Caps Lock, so they do not spoil the
// comparison, while further modifiers do. TRUE ends the key's handling here; plain Enter goes on
// to the entry and its "activate" signal.
gboolean FindBar::on_entry_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    const bool enter = event->keyval == GDK_KEY_Return || event->keyval == GDK_KEY_KP_Enter;
    if (!enter || (event->state & gtk_accelerator_get_default_mod_mask()) != GDK_SHIFT_MASK)
        return FALSE;
    static_cast<FindBar*>(self)->previous();
    return TRUE;
}

void FindBar::on_next(gpointer self) { static_cast<FindBar*>(self)->next(); }

void FindBar::on_previous(gpointer self) { static_cast<FindBar*>(self)->previous(); }

// Every way of closing (Escape, the close button, close()) comes through here.
void FindBar::on_mode(GObject*, GParamSpec*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    if (bar.is_open()) return;
    bar.pending_ = Step::None;
    bar.searched_.clear();
    bar.position_ = {};
    bar.show_count("");
    webkit_find_controller_search_finish(bar.controller_);
    gtk_widget_grab_focus(GTK_WIDGET(bar.view_));
}

// The match count passed here goes unused, as the total comes from on_counted. Resetting pending_
// lets one request move the position only once; an answer nobody waits for changes nothing.
void FindBar::on_found(WebKitFindController*, guint, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    switch (bar.pending_) {
        case Step::None:
            return;
        case Step::Search:
            bar.position_.first();
            break;
        case Step::Forward:
            bar.position_.forward();
            break;
        case Step::Back:
            bar.position_.back();
            break;
    }
    bar.pending_ = Step::None;
    bar.show_position();
}

void FindBar::on_failed(WebKitFindController*, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    if (bar.pending_ == Step::None) return;
    bar.pending_ = Step::None;
    bar.position_ = {};
    bar.show_position();
}

void FindBar::on_counted(WebKitFindController*, guint matches, gpointer self) {
    auto& bar = *static_cast<FindBar*>(self);
    if (bar.searched_.empty()) return;
    bar.count_known_ = true;
    bar.position_.counted(matches);
    bar.show_position();
}

}  // namespace plenora::host::gtk
