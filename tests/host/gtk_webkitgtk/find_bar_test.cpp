#include "host/gtk_webkitgtk/find_bar.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>

#include "x_server.hpp"

namespace plenora::host::gtk {
namespace {

// Runs the main loop until done() or ten seconds have gone.
bool spin_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        g_usleep(2000);
    }
    return true;
}

TEST(FindBar, CountsTheMatchesIgnoringCaseAndFollowsTheSelectedOneBothWays) {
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
    webkit_web_view_load_html(
        view, "<p>Ticket one</p><p>a ticket two</p><p>TICKET three</p><p>tick</p>", nullptr);
    ASSERT_TRUE(spin_until([&] { return !webkit_web_view_is_loading(view); }));

    bar->open();
    EXPECT_TRUE(bar->is_open());
    bar->set_text("ticket");
    EXPECT_TRUE(spin_until([&] { return bar->status() == "1 of 3"; })) << bar->status();
    bar->next();
    EXPECT_TRUE(spin_until([&] { return bar->status() == "2 of 3"; })) << bar->status();
    bar->previous();
    EXPECT_TRUE(spin_until([&] { return bar->status() == "1 of 3"; })) << bar->status();
    bar->previous();
    EXPECT_TRUE(spin_until([&] { return bar->status() == "3 of 3"; })) << bar->status();

    bar->set_text("nowhere");
    EXPECT_TRUE(spin_until([&] { return bar->status() == "0 of 0"; })) << bar->status();

    bar->close();
    EXPECT_FALSE(bar->is_open());
    EXPECT_EQ(bar->status(), "");
    bar.reset();
    gtk_widget_destroy(window);
    g_object_unref(view);
}

}  // namespace
}  // namespace plenora::host::gtk
