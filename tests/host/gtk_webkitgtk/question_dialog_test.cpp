/*
 * Drives a GTK dialog on an X server started for the test and checks when it takes an answer,
 * which answer each way of closing gives, and that the page gets its focus back. The fixture
 * starts the server, then GTK, then a window playing the page, and ask() opens the dialog over it.
 * The answer arrives in a callback that also destroys the dialog, so dialog_ is empty once an
 * answer is recorded. Input is sent as built GDK events or direct GTK calls, and the tests then
 * spin until the effect shows.
 */
#include "host/gtk_webkitgtk/question_dialog.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "x_server.hpp"

namespace plenora::host::gtk {
namespace {

// A key press as the X server would deliver it to the dialog.
void press(GtkWidget* dialog, guint keyval, GdkModifierType state = GdkModifierType(0)) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    // Without it the dialog's window would lose one.
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(dialog)));
    event->key.time = GDK_CURRENT_TIME;
    event->key.state = state;
    event->key.keyval = keyval;
    GdkDisplay* display = gtk_widget_get_display(dialog);
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // Key bindings can go by the hardware keycode as well as the keyval, so the first keycode that
    // yields this keyval is filled in. If the keymap has none, the field stays zero.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0)
        event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    g_free(keys);
    // GTK looks up the event's device when it works out which grabs apply, so the event carries
    // the keyboard as a real one would.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    // The handlers run before this returns and may already have destroyed the dialog, so only the
    // event is touched afterwards.
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Alt with a letter, as the window's key handler takes it.
void alt(GtkWidget* dialog, guint keyval) {
    gtk_window_mnemonic_activate(GTK_WINDOW(dialog), keyval, GDK_MOD1_MASK);
}

// The page's window: a window whose one focusable child stands in for the view.
struct PageWindow {
    // Both widgets are made as soon as the struct is, so GTK must be initialised by then. The
    // fixture therefore builds it last.
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* view = gtk_entry_new();
    PageWindow() {
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        gtk_widget_grab_focus(view);
    }
    // GTK itself keeps hold of a toplevel window, so it must be destroyed explicitly. The view
    // goes with it as its child.
    ~PageWindow() { gtk_widget_destroy(window); }
};

class QuestionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Keeps GTK from connecting to the accessibility bus. It has to be set before GTK is
        // initialised, just as the server has to be running by then.
        setenv("NO_AT_BRIDGE", "1", 1);
        x_server_ = testing::XServer::start();
        ASSERT_TRUE(x_server_) << "Xvfb did not start";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        page_ = std::make_unique<PageWindow>();
    }
    void TearDown() override { page_.reset(); }

    // The question as the permission prompt asks it; each answer destroys the
    // dialog from within its callback, as its users do.
    void ask() {
        dialog_ = std::make_unique<QuestionDialog>(
            GTK_WINDOW(page_->window), page_->view,
            Question{"Plenora", "https://example.org wants to show notifications", "_Block",
                     "_Allow"},
            [this](QuestionAnswer answer) {
                // Recorded first, because the reset destroys the dialog whose callback is still
                // running. Nothing may use the dialog after it.
                answers_.push_back(answer);
                dialog_.reset();
            });
    }
    // Valid only while a question is open, since dialog_ is null after an answer.
    GtkWidget* dialog() const { return dialog_->widget(); }
    GtkWidget* button(gint response) const {
        return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog()), response);
    }
    bool wait_armed() {
        // dialog_ is tested first because an answer arriving during the wait would clear it.
        return testing::spin_until([&] { return dialog_ && dialog_->takes_input(); });
    }
    // The view is usable again and holds its window's focus.
    void expect_view_given_back() const {
        EXPECT_TRUE(gtk_widget_is_sensitive(page_->view));
        EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(page_->window)), page_->view);
    }

    // Declared first and so destroyed last, which keeps the display alive while the widgets go.
    std::unique_ptr<testing::XServer> x_server_;
    std::unique_ptr<PageWindow> page_;
    std::unique_ptr<QuestionDialog> dialog_;
    std::vector<QuestionAnswer> answers_;
};

TEST_F(QuestionDialogTest, IsNamedModalOverItsWindowAndTakesNoAnswerForHalfASecond) {
    // Taken before the dialog exists, so the measured time includes the whole delay and the
    // comparison below cannot fail by a rounding of the start.
    const auto asked = std::chrono::steady_clock::now();
    ask();
    GtkWidget* widget = dialog();
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(widget)), "Plenora");
    EXPECT_STREQ(atk_object_get_name(gtk_widget_get_accessible(widget)), "Plenora");
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(widget)), GTK_WINDOW(page_->window));
    EXPECT_TRUE(gdk_window_get_modal_hint(gtk_widget_get_window(widget)));
    EXPECT_FALSE(gtk_widget_is_sensitive(page_->view));

    // What the user was typing or clicking into the page when it appeared.
    ASSERT_TRUE(testing::spin_until([&] { return gtk_widget_get_mapped(widget); }));
    // Four attempts to answer before the delay is over: mnemonic, Return, space and the button
    // itself. They must be dropped, not held back, so answers_ is still empty once the dialog is
    // armed.
    alt(widget, GDK_KEY_a);
    press(widget, GDK_KEY_Return);
    press(widget, GDK_KEY_space);
    gtk_widget_activate(button(GTK_RESPONSE_ACCEPT));
    EXPECT_FALSE(dialog_->takes_input());
    ASSERT_TRUE(wait_armed());
    EXPECT_TRUE(answers_.empty());
    EXPECT_GE(std::chrono::steady_clock::now() - asked, kQuestionArmDelay);
    // Nothing could hold the focus before; now the default answer does.
    EXPECT_EQ(gtk_window_get_focus(GTK_WINDOW(widget)), button(GTK_RESPONSE_REJECT));
    // The same Alt+A that was ignored above now accepts.
    alt(widget, GDK_KEY_a);
    testing::spin_until([&] { return !answers_.empty(); });
    EXPECT_EQ(answers_, std::vector{QuestionAnswer::Accept});
    EXPECT_FALSE(dialog_);
    expect_view_given_back();
}

TEST_F(QuestionDialogTest, EveryWayOfClosingAnswersOnceAndGivesTheViewItsFocusBack) {
    struct Case {
        const char* name;
        bool armed;
        std::function<void(GtkWidget*)> close;
        QuestionAnswer answer;
    };
    // armed says whether the delay is waited out first. Escape, the close box and destruction from
    // outside dismiss at once, while Return and Alt+B are tried on an armed dialog. Return gives
    // Reject because the default button is the blocking one.
    const std::vector<Case> cases = {
        {"Escape at once", false, [](GtkWidget* d) { press(d, GDK_KEY_Escape); },
         QuestionAnswer::Dismiss},
        {"Escape", true, [](GtkWidget* d) { press(d, GDK_KEY_Escape); }, QuestionAnswer::Dismiss},
        {"Return", true, [](GtkWidget* d) { press(d, GDK_KEY_Return); }, QuestionAnswer::Reject},
        {"Alt+B", true, [](GtkWidget* d) { alt(d, GDK_KEY_b); }, QuestionAnswer::Reject},
        {"the close box", false,
         [](GtkWidget* d) {
             // A close request from the window manager reaches GTK as this event. The extra window
             // reference is for gdk_event_free, as in press().
             GdkEvent* event = gdk_event_new(GDK_DELETE);
             event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(d)));
             gtk_main_do_event(event);
             gdk_event_free(event);
         },
         QuestionAnswer::Dismiss},
        {"destroyed from outside", false, [](GtkWidget* d) { gtk_widget_destroy(d); },
         QuestionAnswer::Dismiss},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answers_.clear();
        ask();
        ASSERT_TRUE(testing::spin_until([&] { return gtk_widget_get_mapped(dialog()); }));
        if (c.armed) {
            ASSERT_TRUE(wait_armed());
        }
        c.close(dialog());
        testing::spin_until([&] { return !answers_.empty(); });
        // Compared with a list of one, so a second answer reported while the dialog goes down
        // would fail as well.
        EXPECT_EQ(answers_, std::vector{c.answer});
        EXPECT_FALSE(dialog_);
        expect_view_given_back();
    }

    // Withdrawn by its owner: no answer, and the view is given back all the same.
    answers_.clear();
    ask();
    // Takes the focus off the view while the dialog is open. The check below then shows that the
    // dialog hands it back, and not merely that it had stayed there.
    gtk_window_set_focus(GTK_WINDOW(page_->window), nullptr);
    dialog_.reset();
    EXPECT_TRUE(answers_.empty());
    expect_view_given_back();
}

}  // namespace
}  // namespace plenora::host::gtk
