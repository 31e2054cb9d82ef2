// The question before a page of another site hands a link to the system:
// "<site> wants to open a <scheme> link", Open or Cancel, over its window.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>

#include "host/gtk_webkitgtk/question_dialog.hpp"
#include "host/hand_off.hpp"

namespace plenora::host::gtk {

// One question at a time per window, as the permission prompt asks (a
// QuestionDialog: Cancel the default, so Return and Escape cancel). The
// answer comes once, from the loop: Cancel when the question is dismissed or
// goes with its window.
class HandOffPrompt {
public:
    HandOffPrompt(GtkWindow* window, GtkWidget* view) : window_(window), view_(view) {}
    ~HandOffPrompt();
    HandOffPrompt(const HandOffPrompt&) = delete;
    HandOffPrompt& operator=(const HandOffPrompt&) = delete;

    void ask(const HandOffQuestion& question, std::function<void(HandOffAnswer)> answer);

private:
    GtkWindow* window_;
    GtkWidget* view_;
    std::unique_ptr<QuestionDialog> dialog_;
    std::function<void(HandOffAnswer)> answer_;
};

// Gives answer Cancel from the loop, as a question that could not be asked.
void cancel_later(std::function<void(HandOffAnswer)> answer);

}  // namespace plenora::host::gtk
