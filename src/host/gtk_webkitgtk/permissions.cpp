/*
 * Answers a web view's permission signals from the shared PermissionStore and puts a question to
 * the user where the store has no answer. on_request() answers at once or queues the request, and
 * settle() works through the queue from the front, stopping at the first one that needs a prompt.
 * The user's Allow or Block goes to the store, whose watchers then run settle() in the windows
 * that share it, so a queued request is granted by what the store says and not by the click
 * itself. An open dialog belongs to the front of waiting_; code that removes that front must close
 * it first.
 */
#include "host/gtk_webkitgtk/permissions.hpp"

#include <utility>

#include "host/gtk_webkitgtk/navigation.hpp"

namespace plenora::host::gtk {

namespace {

// WebKitGTK does not say which frame asks: the top document's origin is the
// one named and remembered, and a frame of another site is refused before it
// asks (web_extension/foreign_frame.js).
std::string top_origin(WebKitWebView* view) {
    const auto parsed = parse_engine_url(webkit_web_view_get_uri(view));
    return parsed ? parsed->origin() : std::string("null");
}

// Ends in the same parse and origin() as top_origin(), so that a query finds the answers stored
// under the text a request was stored with.
std::string origin_text(WebKitSecurityOrigin* origin) {
    if (!origin) return "null";
    gchar_ptr text(webkit_security_origin_to_string(origin));
    const auto parsed = parse_engine_url(text.get());
    return parsed ? parsed->origin() : std::string("null");
}

void allow(WebKitPermissionRequest* request) { webkit_permission_request_allow(request); }
void deny(WebKitPermissionRequest* request) { webkit_permission_request_deny(request); }

// A click on a notification brings back the window its page is in.
void on_notification_clicked(WebKitNotification*, gpointer view) {
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(top) && gtk_widget_get_visible(top)) gtk_window_present(GTK_WINDOW(top));
}

// Owns the list and a reference to each origin in it until it goes out of scope, which in
// on_initialize_notifications() is after the call that reads them.
struct SecurityOrigins {
    GList* list = nullptr;
    ~SecurityOrigins() {
        g_list_free_full(list, reinterpret_cast<GDestroyNotify>(webkit_security_origin_unref));
    }
    void add(const std::string& site) {
        if (WebKitSecurityOrigin* origin = webkit_security_origin_new_for_uri(site.c_str()))
            list = g_list_prepend(list, origin);
    }
};

void on_initialize_notifications(WebKitWebContext* context, gpointer store) {
    SecurityOrigins allowed, blocked;
    for (const auto& [key, answer] : static_cast<PermissionStore*>(store)->answers()) {
        if (key.kind != PermissionKind::Notifications) continue;
        (answer == PermissionAnswer::Allow ? allowed : blocked).add(key.site);
    }
    webkit_web_context_initialize_notification_permissions(context, allowed.list, blocked.list);
}

}  // namespace

PermissionPrompts::PermissionPrompts(std::shared_ptr<PermissionStore> store, std::string product,
                                     GtkWindow* window, WebKitWebView* view)
    : store_(std::move(store)), product_(std::move(product)), window_(window), view_(view) {
    watch_ = store_->watch([this] { answers_changed(); });
    g_signal_connect(view_, "permission-request", G_CALLBACK(on_request), this);
    g_signal_connect(view_, "query-permission-state", G_CALLBACK(on_query), this);
    g_signal_connect(view_, "show-notification", G_CALLBACK(on_notification), this);
    g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
}

// The store and the view can outlive this object and both hold its address, so they are cut off
// before the waiting requests are denied. view_ must still be alive here.
PermissionPrompts::~PermissionPrompts() {
    store_->unwatch(watch_);
    g_signal_handlers_disconnect_by_data(view_, this);
    deny_all();
}

// Returning TRUE takes charge of the request, so each such path has answered it or queued it for
// settle().
gboolean PermissionPrompts::on_request(WebKitWebView* view, WebKitPermissionRequest* request,
                                       gpointer self) {
    auto& prompts = *static_cast<PermissionPrompts*>(self);
    // The request may be answered after the signal has returned, so the entry holds a reference of
    // its own.
    Waiting waiting{
        gobject_ptr<WebKitPermissionRequest>::retain(request), top_origin(view), {}, {}};
    if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
        waiting.kinds = {PermissionKind::Notifications};
    } else if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
        auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
        // Screen sharing has no picker here.
        if (webkit_user_media_permission_is_for_display_device(media)) {
            deny(request);
            return TRUE;
        }
        // A request for both devices gets both kinds and one prompt. With neither, kinds stays
        // empty and decide() denies it.
        if (webkit_user_media_permission_is_for_audio_device(media))
            waiting.kinds.push_back(PermissionKind::Microphone);
        if (webkit_user_media_permission_is_for_video_device(media))
            waiting.kinds.push_back(PermissionKind::Camera);
    } else if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) {
        waiting.kinds = {PermissionKind::Location};
    } else if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) {
        waiting.kinds = {PermissionKind::ClipboardRead};
    } else if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
        // Here the engine does name the asking frame's site.
        auto* access = WEBKIT_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request);
        const gchar* requesting =
            webkit_website_data_access_permission_request_get_requesting_domain(access);
        const gchar* current =
            webkit_website_data_access_permission_request_get_current_domain(access);
        waiting.site = requesting ? requesting : "";
        waiting.top_site = current ? current : "";
        // An empty site makes decide() deny, so a request without a known top site never reaches
        // the prompt.
        if (waiting.top_site.empty()) waiting.site.clear();
        waiting.kinds = {PermissionKind::StorageAccess};
    } else if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) {
        if (prompts.store_->media_devices_visible(waiting.site))
            allow(request);
        else
            deny(request);
        return TRUE;
    } else if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request) ||
               WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
        allow(request);
        return TRUE;
    } else {
        return FALSE;  // the engine's default: denied
    }
    prompts.waiting_.push_back(std::move(waiting));
    prompts.settle();
    return TRUE;
}

void PermissionPrompts::settle() {
    if (dialog_) return;  // the user is being asked already
    while (!waiting_.empty()) {
        Waiting& first = waiting_.front();
        const auto decision = store_->decide(first.site, first.kinds, first.top_site);
        if (decision.resolution == Resolution::Ask) {
            // What is already allowed drops out, so the prompt, the keys remembered by answered()
            // and the next decide() cover just the open kinds.
            first.kinds = decision.ask;
            prompt(first);
            return;
        }
        // Taken off the queue before it is answered, so that a call that leads back here does not
        // find the same request in front. The reference first is invalid after the pop.
        const auto request = std::move(first.request);
        waiting_.pop_front();
        if (decision.resolution == Resolution::Allow)
            allow(request.get());
        else
            deny(request.get());
    }
}

void PermissionPrompts::prompt(const Waiting& waiting) {
    Question question{product_, waiting.site + " " + prompt_words(waiting.kinds, waiting.top_site),
                      "_Block", "_Allow"};
    dialog_ = std::make_unique<QuestionDialog>(window_, GTK_WIDGET(view_), question,
                                               [this](QuestionAnswer answer) { answered(answer); });
}

void PermissionPrompts::answered(QuestionAnswer answer) {
    // Closed first, because settle() does nothing while dialog_ is set, and both branches below
    // reach it through the store's watchers.
    dialog_.reset();
    if (waiting_.empty()) return;
    const Waiting& asked = waiting_.front();
    std::vector<PermissionKey> keys;
    for (const PermissionKind kind : asked.kinds)
        keys.push_back({asked.site, kind,
                        kind == PermissionKind::StorageAccess ? asked.top_site : std::string()});
    if (answer == QuestionAnswer::Dismiss) {
        // This request only, nothing remembered; counted for the run.
        const auto request = std::move(waiting_.front().request);
        // Has to come before dismissed(), whose watchers run settle(): with the request still in
        // front, a first dismissal makes the count 1, decide() says Ask again and the same prompt
        // would be back.
        waiting_.pop_front();
        deny(request.get());
        store_->dismissed(keys);
    } else {
        // The store tells every window, this one too, which then settles
        // this request from the new answer. A file that cannot be written
        // still leaves the answer for this run.
        (void)store_->remember(keys, answer == QuestionAnswer::Accept ? PermissionAnswer::Allow
                                                                      : PermissionAnswer::Block);
    }
    settle();
}

// An answer given in any window: a prompt it has made moot goes, or asks
// about what is left.
void PermissionPrompts::answers_changed() {
    if (dialog_ && !waiting_.empty()) {
        const Waiting& first = waiting_.front();
        const auto decision = store_->decide(first.site, first.kinds, first.top_site);
        // The question on screen still fits, so it stays as it is. If a prompt asks for microphone
        // and camera and another window allows the microphone for that site, ask is the camera
        // alone: the dialog closes and settle() opens one for the camera.
        if (decision.resolution == Resolution::Ask && decision.ask == first.kinds) return;
        dialog_.reset();
    }
    settle();
}

void PermissionPrompts::deny_all() {
    dialog_.reset();
    // Moved to a local so that the queue is empty before the engine hears a denial; clear() is
    // there because a moved-from deque has no promised content.
    auto waiting = std::move(waiting_);
    waiting_.clear();
    for (const auto& entry : waiting) deny(entry.request.get());
}

// A new document in the window: what the old one asked for is moot.
void PermissionPrompts::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    // Not at the start of a load: until the commit the old document is still shown and may be
    // waiting for its answer.
    if (event == WEBKIT_LOAD_COMMITTED) static_cast<PermissionPrompts*>(self)->deny_all();
}

// Reports the remembered state and never prompts. FALSE hands names without a kind back to the
// engine; a kind without an answer is reported as PROMPT.
gboolean PermissionPrompts::on_query(WebKitWebView*, WebKitPermissionStateQuery* query,
                                     gpointer self) {
    auto& prompts = *static_cast<PermissionPrompts*>(self);
    const auto kind = kind_of_query(webkit_permission_state_query_get_name(query));
    if (!kind) return FALSE;
    const std::string site = origin_text(webkit_permission_state_query_get_security_origin(query));
    WebKitPermissionState state = WEBKIT_PERMISSION_STATE_PROMPT;
    if (site == "null") {
        state = WEBKIT_PERMISSION_STATE_DENIED;
    } else if (const auto answer = prompts.store_->answer({site, *kind, {}})) {
        state = *answer == PermissionAnswer::Allow ? WEBKIT_PERMISSION_STATE_GRANTED
                                                   : WEBKIT_PERMISSION_STATE_DENIED;
    }
    webkit_permission_state_query_finish(query, state);
    return TRUE;
}

gboolean PermissionPrompts::on_notification(WebKitWebView* view, WebKitNotification* notification,
                                            gpointer) {
    // The notification can outlive the view; connecting with the view as object drops the handler
    // when the view is finalized, so a late click does not reach a dead widget.
    g_signal_connect_object(notification, "clicked", G_CALLBACK(on_notification_clicked), view,
                            GConnectFlags(0));
    return FALSE;  // the engine shows it on the desktop's notification service
}

void share_notification_permissions(WebKitWebContext* context,
                                    std::shared_ptr<PermissionStore> store) {
    // The handler owns this heap copy and so keeps the store alive; the destroy notify below
    // deletes it when the handler is disconnected or the context goes away.
    auto* held = new std::shared_ptr<PermissionStore>(std::move(store));
    g_signal_connect_data(
        context, "initialize-notification-permissions",
        G_CALLBACK(+[](WebKitWebContext* c, gpointer data) {
            // Reads the store when the signal comes, so a web process started later gets the
            // answers given since.
            on_initialize_notifications(
                c, static_cast<std::shared_ptr<PermissionStore>*>(data)->get());
        }),
        held,
        [](gpointer data, GClosure*) {
            delete static_cast<std::shared_ptr<PermissionStore>*>(data);
        },
        GConnectFlags(0));
}

}  // namespace plenora::host::gtk
