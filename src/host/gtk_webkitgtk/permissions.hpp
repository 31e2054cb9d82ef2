// Pages' permission requests in one window: the prompt that stands in for the
// engine's own (WebKitGTK asks the program, WebView2 asks the user itself),
// the remembered answers, permission queries, and notifications that bring
// their window back when clicked.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/gtk_webkitgtk/permission_store.hpp"
#include "host/gtk_webkitgtk/question_dialog.hpp"

namespace plenora::host::gtk {

class PermissionPrompts {
public:
    // product names the prompt.
    PermissionPrompts(std::shared_ptr<PermissionStore> store, std::string product,
                      GtkWindow* window, WebKitWebView* view);
    ~PermissionPrompts();  // denies what is still waiting and closes the prompt
    PermissionPrompts(const PermissionPrompts&) = delete;
    PermissionPrompts& operator=(const PermissionPrompts&) = delete;

private:
    struct Waiting {
        gobject_ptr<WebKitPermissionRequest> request;
        std::string site;
        std::vector<PermissionKind> kinds;
        std::string top_site;
    };

    void settle();  // answers what the store can answer; prompts for the first other one
    void answers_changed();
    void prompt(const Waiting& waiting);
    void answered(QuestionAnswer answer);
    void deny_all();

    static gboolean on_request(WebKitWebView*, WebKitPermissionRequest*, gpointer self);
    static gboolean on_query(WebKitWebView*, WebKitPermissionStateQuery*, gpointer self);
    static gboolean on_notification(WebKitWebView*, WebKitNotification*, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);

    std::shared_ptr<PermissionStore> store_;
    std::string product_;
    GtkWindow* window_;
    WebKitWebView* view_;
    std::deque<Waiting> waiting_;
    std::unique_ptr<QuestionDialog> dialog_;  // the prompt for waiting_.front()
    std::uint64_t watch_ = 0;
};

// Tells the engine which origins may show notifications: now, and in every
// web process it starts later.
void share_notification_permissions(WebKitWebContext* context,
                                    std::shared_ptr<PermissionStore> store);

}  // namespace plenora::host::gtk
