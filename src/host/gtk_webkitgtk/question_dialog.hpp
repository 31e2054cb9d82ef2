// A yes-or-no question about a page, over the page's window: the permission
// prompt and every other question the backend asks in its place.
#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <string>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// Dismissed: Escape, the close box, or the dialog destroyed from outside.
enum class QuestionAnswer { Accept, Reject, Dismiss };

struct Question {
    std::string title;   // the dialog's title and accessible name
    std::string text;    // shown as written, no markup
    std::string reject;  // button label with its mnemonic ("_Block"); the default
    std::string accept;  // "_Allow"
};

// How long the buttons take no input once the dialog is on screen, so that
// a click or key meant for the page cannot answer a question that appeared
// under it.
inline constexpr std::chrono::milliseconds kQuestionArmDelay{500};

class QuestionDialog {
public:
    using Answered = std::function<void(QuestionAnswer)>;

    // Shows the question over window; view takes no input until it closes,
    // then has the window's focus back, whatever the answer. answered is
    // called once, after the dialog has gone; it may destroy this object.
    QuestionDialog(GtkWindow* window, GtkWidget* view, const Question& question, Answered answered);
    // Closes the dialog without calling answered.
    ~QuestionDialog();
    QuestionDialog(const QuestionDialog&) = delete;
    QuestionDialog& operator=(const QuestionDialog&) = delete;

    GtkWidget* widget() const { return dialog_.get(); }
    bool takes_input() const { return armed_; }

private:
    void arm();
    void close();
    void finish(QuestionAnswer answer);

    static void on_response(GtkDialog*, gint response, gpointer self);
    static void on_destroy(GtkWidget*, gpointer self);
    static gboolean on_map(GtkWidget*, GdkEvent*, gpointer self);

    gobject_ptr<GtkWindow> window_;
    gobject_ptr<GtkWidget> view_;
    gobject_ptr<GtkWidget> dialog_;
    Answered answered_;
    guint arm_timer_ = 0;
    bool armed_ = false;
};

}  // namespace plenora::host::gtk
