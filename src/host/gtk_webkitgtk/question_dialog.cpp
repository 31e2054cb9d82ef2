#include "host/gtk_webkitgtk/question_dialog.hpp"

#include <utility>

namespace plenora::host::gtk {

namespace {

void set_buttons_sensitive(GtkDialog* dialog, gboolean sensitive) {
    gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_REJECT, sensitive);
    gtk_dialog_set_response_sensitive(dialog, GTK_RESPONSE_ACCEPT, sensitive);
}

}  // namespace

QuestionDialog::QuestionDialog(GtkWindow* window, GtkWidget* view, const Question& question,
                               Answered answered)
    : window_(gobject_ptr<GtkWindow>::retain(window)),
      view_(gobject_ptr<GtkWidget>::retain(view)),
      answered_(std::move(answered)) {
    GtkWidget* dialog = gtk_message_dialog_new(window, GtkDialogFlags(0), GTK_MESSAGE_QUESTION,
                                               GTK_BUTTONS_NONE, "%s", question.text.c_str());
    dialog_ = gobject_ptr<GtkWidget>::retain(dialog);
    gtk_window_set_title(GTK_WINDOW(dialog), question.title.c_str());
    // A question dialog is "Question" to assistive technology otherwise. It
    // claims no modal state there: the program's other windows stay usable.
    atk_object_set_name(gtk_widget_get_accessible(dialog), question.title.c_str());
    gtk_window_set_resizable(GTK_WINDOW(dialog), FALSE);
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), question.reject.c_str(), GTK_RESPONSE_REJECT,
                           question.accept.c_str(), GTK_RESPONSE_ACCEPT, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_REJECT);
    set_buttons_sensitive(GTK_DIALOG(dialog), FALSE);
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), this);
    g_signal_connect(dialog, "destroy", G_CALLBACK(on_destroy), this);
    g_signal_connect(dialog, "map-event", G_CALLBACK(on_map), this);
    // Modal for its own window only, and without GTK's grab, under which the
    // window's close button would be ignored: the window manager keeps the
    // dialog over its window, and the page takes no input meanwhile.
    gtk_widget_realize(dialog);
    gdk_window_set_modal_hint(gtk_widget_get_window(dialog), TRUE);
    gtk_widget_set_sensitive(view, FALSE);
    gtk_widget_show(dialog);
}

QuestionDialog::~QuestionDialog() { close(); }

// Counted from when the window manager has put the dialog on screen, not
// from when it was asked for.
gboolean QuestionDialog::on_map(GtkWidget*, GdkEvent*, gpointer self) {
    auto& question = *static_cast<QuestionDialog*>(self);
    if (question.armed_ || question.arm_timer_) return FALSE;
    question.arm_timer_ = g_timeout_add(
        static_cast<guint>(kQuestionArmDelay.count()),
        +[](gpointer data) -> gboolean {
            auto& armed = *static_cast<QuestionDialog*>(data);
            armed.arm_timer_ = 0;
            armed.arm();
            return G_SOURCE_REMOVE;
        },
        self);
    return FALSE;
}

void QuestionDialog::arm() {
    if (!dialog_) return;
    armed_ = true;
    GtkDialog* dialog = GTK_DIALOG(dialog_.get());
    set_buttons_sensitive(dialog, TRUE);
    // Nothing could hold the focus until now.
    if (GtkWidget* reject = gtk_dialog_get_widget_for_response(dialog, GTK_RESPONSE_REJECT))
        gtk_widget_grab_focus(reject);
}

void QuestionDialog::on_response(GtkDialog*, gint response, gpointer self) {
    auto& question = *static_cast<QuestionDialog*>(self);
    switch (response) {
        case GTK_RESPONSE_ACCEPT:
        case GTK_RESPONSE_REJECT:
            if (!question.armed_) return;
            question.finish(response == GTK_RESPONSE_ACCEPT ? QuestionAnswer::Accept
                                                            : QuestionAnswer::Reject);
            return;
        default:  // Escape or the close box: always taken, it answers nothing
            question.finish(QuestionAnswer::Dismiss);
    }
}

void QuestionDialog::on_destroy(GtkWidget* dialog, gpointer self) {
    auto& question = *static_cast<QuestionDialog*>(self);
    g_signal_handlers_disconnect_by_data(dialog, self);
    question.dialog_.reset();  // GTK is destroying it already
    question.finish(QuestionAnswer::Dismiss);
}

void QuestionDialog::close() {
    if (arm_timer_) g_source_remove(std::exchange(arm_timer_, 0));
    if (dialog_) {
        gobject_ptr<GtkWidget> dialog = std::move(dialog_);
        g_signal_handlers_disconnect_by_data(dialog.get(), this);
        gtk_widget_destroy(dialog.get());
    }
    if (!view_) return;
    // Made insensitive, the view lost the window's focus; it gets it back even
    // while the window is not the active one yet (the window manager activates
    // it only after the dialog has gone).
    gobject_ptr<GtkWidget> view = std::move(view_);
    gtk_widget_set_sensitive(view.get(), TRUE);
    gtk_widget_grab_focus(view.get());
}

void QuestionDialog::finish(QuestionAnswer answer) {
    close();
    if (!answered_) return;
    const Answered answered = std::move(answered_);
    answered_ = nullptr;
    answered(answer);  // may destroy this object: nothing of it is touched after
}

}  // namespace plenora::host::gtk
