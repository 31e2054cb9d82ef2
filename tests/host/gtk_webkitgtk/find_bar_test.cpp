/*
 * Drives a FindBar against a real WebKit view on a private X server and checks the match count,
 * the selected match and what assistive technology is told. Searches and scripts finish on the
 * GLib main loop, so the test spins the loop until the expected state appears before it reads
 * anything that depends on it. One helper walks the widget tree for accessible names, and the
 * other asks the page itself where its selection is.
 */
#include "host/gtk_webkitgtk/find_bar.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "x_server.hpp"

namespace plenora::host::gtk {
namespace {

// What assistive technology reads for each of the bar's widgets: name, and
// the description (the match count) when there is one.
std::vector<std::string> accessible_widgets(GtkWidget* widget) {
    std::vector<std::string> found;
    const bool named = GTK_IS_ENTRY(widget) || GTK_IS_BUTTON(widget);
    if (named) {
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        std::string text = atk_object_get_name(accessible) ? atk_object_get_name(accessible) : "";
        const gchar* description = atk_object_get_description(accessible);
        if (description && *description) text += std::string(" (") + description + ")";
        found.push_back(text);
    }
    // The walk stops at a named widget because a GtkButton is itself a container, and its inner
    // label or icon is not a separate entry.
    if (GTK_IS_CONTAINER(widget) && !named)
        gtk_container_forall(
            GTK_CONTAINER(widget),
            +[](GtkWidget* child, gpointer out) {
                auto& list = *static_cast<std::vector<std::string>*>(out);
                for (auto& text : accessible_widgets(child)) list.push_back(std::move(text));
            },
            &found);
    return found;
}

// The text of the paragraph that holds the page's selection.
std::string selected_paragraph(WebKitWebView* view) {
    std::string text = "(none)";
    bool done = false;
    // A lambda with captures cannot be passed as a C callback, so pointers to the locals travel
    // through the user data.
    struct Result {
        std::string* text;
        bool* done;
    } result{&text, &done};
    // The anchor may be a text node or the paragraph element; textContent gives the same text for
    // both. With no selection the script yields the string "null".
    webkit_web_view_evaluate_javascript(
        view, "String(getSelection().anchorNode && getSelection().anchorNode.textContent)", -1,
        nullptr, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* out = static_cast<Result*>(data);
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), async, nullptr);
            // A failed script gives no value: the text stays "(none)", and done is still set so
            // that the wait ends.
            if (value) {
                gchar* string = jsc_value_to_string(value);
                *out->text = string;
                g_free(string);
                g_object_unref(value);
            }
            *out->done = true;
        },
        &result);
    testing::spin_until([&] { return done; });
    return text;
}

TEST(FindBar, CountsTheMatchesIgnoringCaseAndFollowsTheSelectedOneBothWays) {
    // Order matters here: the home directory and NO_AT_BRIDGE, which keeps GTK from loading the
    // accessibility bridge, have to be set before GTK starts, and gtk_init_check needs the X
    // server's display.
    const testing::TemporaryHome home;
    setenv("NO_AT_BRIDGE", "1", 1);
    const auto x_server = testing::XServer::start();
    ASSERT_TRUE(x_server) << "Xvfb did not start";
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_object_ref_sink(view);  // outlives the window, like a window's own view
    auto bar = std::make_unique<FindBar>(GTK_WINDOW(window), view);
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_show(window);
    // Three paragraphs match in different letter cases, and "tick" is a near miss that must not
    // count. The script selects the third paragraph, so a search that began at the selection would
    // not land on the first.
    webkit_web_view_load_html(
        view,
        "<p>Ticket one</p><p>a ticket two</p><p id=three>TICKET three</p><p>tick</p>"
        "<script>getSelection().selectAllChildren(three)</script>",
        nullptr);
    ASSERT_TRUE(testing::spin_until([&] { return !webkit_web_view_is_loading(view); }));
    ASSERT_EQ(selected_paragraph(view), "TICKET three");

    bar->open();
    EXPECT_TRUE(bar->is_open());
    bar->set_text("ticket");
    EXPECT_TRUE(testing::spin_until([&] { return bar->status() == "1 of 3"; })) << bar->status();
    // A new search starts at the top, wherever the page's selection was.
    EXPECT_EQ(selected_paragraph(view), "Ticket one");
    bar->next();
    EXPECT_TRUE(testing::spin_until([&] { return bar->status() == "2 of 3"; })) << bar->status();
    bar->previous();
    EXPECT_TRUE(testing::spin_until([&] { return bar->status() == "1 of 3"; })) << bar->status();
    // Stepping back from the first match wraps round to the last.
    bar->previous();
    EXPECT_TRUE(testing::spin_until([&] { return bar->status() == "3 of 3"; })) << bar->status();
    EXPECT_EQ(selected_paragraph(view), "TICKET three");

    // The count is read with the field and the step buttons.
    GtkWidget* bar_widget = gtk_bin_get_child(GTK_BIN(window));
    EXPECT_EQ(accessible_widgets(bar_widget),
              (std::vector<std::string>{"Find in page (3 of 3)", "Previous match (3 of 3)",
                                        "Next match (3 of 3)", "Close find bar"}));

    bar->set_text("nowhere");
    EXPECT_TRUE(testing::spin_until([&] { return bar->status() == "0 of 0"; })) << bar->status();

    // Closing clears the status at once, so no spin is needed. The bar's widgets are still read
    // afterwards, now without the count in their descriptions.
    bar->close();
    EXPECT_FALSE(bar->is_open());
    EXPECT_EQ(bar->status(), "");
    EXPECT_EQ(accessible_widgets(bar_widget),
              (std::vector<std::string>{"Find in page", "Previous match", "Next match",
                                        "Close find bar"}));
    // The bar goes first, while the window and view it was given still exist; the test's own
    // reference to the view is dropped last.
    bar.reset();
    gtk_widget_destroy(window);
    g_object_unref(view);
}

}  // namespace
}  // namespace plenora::host::gtk
