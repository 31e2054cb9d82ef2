/*
 * Keeps the caller's callback beside the open dialog and empties that slot before calling it, so
 * the dialog's answer and the destructor's Cancel cannot both reach it.
 */
#include "host/gtk_webkitgtk/hand_off_prompt.hpp"

#include <string>
#include <utility>

namespace plenora::host::gtk {

void cancel_later(std::function<void(HandOffAnswer)> answer) {
    using Answer = std::function<void(HandOffAnswer)>;
    // The source owns the heap copy and deletes it on removal, whether or not it has run.
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) {
            (*static_cast<Answer*>(data))(HandOffAnswer::Cancel);
            return G_SOURCE_REMOVE;
        },
        new Answer(std::move(answer)), [](gpointer data) { delete static_cast<Answer*>(data); });
}

HandOffPrompt::~HandOffPrompt() {
    dialog_.reset();  // closes without an answer of its own
    if (auto answer = std::exchange(answer_, nullptr)) answer(HandOffAnswer::Cancel);
}

void HandOffPrompt::ask(const HandOffQuestion& question,
                        std::function<void(HandOffAnswer)> answer) {
    if (dialog_) return cancel_later(std::move(answer));
    answer_ = std::move(answer);
    const Question asked{"Plenora", question.site + " wants to open a " + question.scheme + " link",
                         "_Cancel", "_Open"};
    dialog_ = std::make_unique<QuestionDialog>(window_, view_, asked, [this](QuestionAnswer given) {
        // Cleared before the callback runs, so that the callback can ask a new question without
        // being refused.
        dialog_.reset();
        if (auto call = std::exchange(answer_, nullptr))
            call(given == QuestionAnswer::Accept ? HandOffAnswer::Open : HandOffAnswer::Cancel);
    });
}

}  // namespace plenora::host::gtk
