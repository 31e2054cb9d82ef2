#include "host/gtk_webkitgtk/hand_off_prompt.hpp"

#include <string>
#include <utility>

namespace plenora::host::gtk {

namespace {

constexpr guint kInputDelayMs = 500;

// Lives as long as the dialog.
struct Asked {
    std::function<void(HandOffAnswer)> answer;
    GtkWindow* window;
    WebKitWebView* view;  // cleared by GObject when the view goes first
    GtkWidget* cancel = nullptr;
    GtkWidget* open = nullptr;
    guint ready = 0;

    void give(HandOffAnswer given) {
        if (auto call = std::exchange(answer, nullptr)) call(given);
    }
    ~Asked() {
        if (ready) g_source_remove(ready);
        if (view) {
            gtk_widget_set_sensitive(GTK_WIDGET(view), TRUE);
            if (gtk_window_is_active(window)) gtk_widget_grab_focus(GTK_WIDGET(view));
            g_object_remove_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&view));
        }
        give(HandOffAnswer::Cancel);
    }
};

gboolean take_input(gpointer data) {
    auto& asked = *static_cast<Asked*>(data);
    asked.ready = 0;
    gtk_widget_set_sensitive(asked.cancel, TRUE);
    gtk_widget_set_sensitive(asked.open, TRUE);
    gtk_widget_grab_focus(asked.cancel);
    return G_SOURCE_REMOVE;
}

void on_response(GtkDialog* dialog, gint response, gpointer data) {
    auto& asked = *static_cast<Asked*>(data);
    // Escape and the close box answer as Cancel does.
    asked.give(response == GTK_RESPONSE_ACCEPT ? HandOffAnswer::Open : HandOffAnswer::Cancel);
    gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void ask_to_open(GtkWindow* window, WebKitWebView* view, const HandOffQuestion& question,
                 std::function<void(HandOffAnswer)> answer) {
    const std::string text = question.site + " wants to open a " + question.scheme + " link";
    GtkWidget* dialog = gtk_message_dialog_new(window, GTK_DIALOG_DESTROY_WITH_PARENT,
                                               GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s",
                                               text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), "Plenora");
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    auto* asked = new Asked{std::move(answer), window, view};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&asked->view));
    asked->cancel = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", GTK_RESPONSE_CANCEL);
    asked->open = gtk_dialog_add_button(GTK_DIALOG(dialog), "_Open", GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    gtk_widget_set_sensitive(asked->cancel, FALSE);
    gtk_widget_set_sensitive(asked->open, FALSE);
    g_object_set_data_full(G_OBJECT(dialog), "plenora-asked", asked,
                           [](gpointer data) { delete static_cast<Asked*>(data); });
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), asked);
    asked->ready = g_timeout_add(kInputDelayMs, take_input, asked);
    // As the permission prompt: the window manager keeps it over its window
    // without GTK's grab, and the page takes no input meanwhile.
    gtk_widget_realize(dialog);
    gdk_window_set_modal_hint(gtk_widget_get_window(dialog), TRUE);
    gtk_widget_set_sensitive(GTK_WIDGET(view), FALSE);
    gtk_widget_show(dialog);
}

}  // namespace plenora::host::gtk
