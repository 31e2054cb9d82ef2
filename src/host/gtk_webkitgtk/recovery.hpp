// A way back without restarting: the error page for a main-window load that
// failed on the network, and a reload for a page whose web process died.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

#include "host/crash_counter.hpp"
#include "host/gtk_webkitgtk/error_page.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"

namespace plenora::host::gtk {

// Whether a window shows our error page when a load fails on the network; a
// pop-up keeps the engine's own.
enum class NetworkErrors { ErrorPage, EngineDefault };

// Watches one web view. Connect it after the window's own "load-failed"
// handler, which claims the loads that were cancelled on purpose.
class Recovery {
public:
    Recovery(WebKitWebView* view, std::string product, NetworkErrors network_errors);
    ~Recovery();
    Recovery(const Recovery&) = delete;
    Recovery& operator=(const Recovery&) = delete;

private:
    void show(const ErrorPage& page, const char* uri);

    static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                              gpointer self);

    gobject_ptr<WebKitWebView> view_;
    std::string product_;
    NetworkErrors network_errors_;
    unsigned failures_ = 0;            // network failures in a row
    bool error_page_asked_ = false;    // the next load to start is our own page
    bool error_page_loading_ = false;  // the current load is our own page
    CrashCounter crashes_;
};

}  // namespace plenora::host::gtk
