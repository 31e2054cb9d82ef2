/*
 * Answers failed loads and dead web processes of one web view by loading a replacement page or
 * reloading. The three signal handlers get the object as a raw pointer and share its counters and
 * flags. A network failure or repeated crashes lead to show(), whose load comes back through
 * on_load_changed, where two flags tell it from a page of the site's own.
 */
#include "host/gtk_webkitgtk/recovery.hpp"

#include <string_view>
#include <utility>

#include "host/platform.hpp"
#include "host/url/url.hpp"

namespace plenora::host::gtk {

namespace {

constexpr std::string_view kServiceDomain = PLENORA_SERVICE_DOMAIN;

bool is_web_address(const char* uri) {
    if (!uri) return false;
    const auto parsed = url::parse(uri);
    return parsed && (parsed->scheme() == "http" || parsed->scheme() == "https");
}

std::string subject_of(const char* uri, std::string_view product) {
    return page_subject(uri ? uri : "", kServiceDomain, product, local_origin_scheme());
}

}  // namespace

Recovery::Recovery(WebKitWebView* view, std::string product, NetworkErrors network_errors)
    : view_(gobject_ptr<WebKitWebView>::retain(view)),
      product_(std::move(product)),
      network_errors_(network_errors) {
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), this);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_terminated), this);
}

// The view may outlive this object, and its handlers hold a bare this.
Recovery::~Recovery() { g_signal_handlers_disconnect_by_data(view_.get(), this); }

// In place of the failed document, under its address: the page takes the failed
// load's history entry (or none, after location.replace), and a reload asks for
// the address again.
void Recovery::show(const ErrorPage& page, const char* uri) {
    // Set before the load is asked for, since the load's own start event consumes it.
    error_page_asked_ = true;
    const std::string html = render(page);
    webkit_web_view_load_alternate_html(view_.get(), html.c_str(), uri, uri);
}

gboolean Recovery::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                  gpointer self) {
    auto& recovery = *static_cast<Recovery*>(self);
    if (recovery.network_errors_ != NetworkErrors::ErrorPage) return FALSE;
    const auto failure = network_failure(error);
    // Other errors and non-web addresses fall through to the next handler or the engine's default.
    if (!failure || !is_web_address(uri)) return FALSE;
    ++recovery.failures_;
    recovery.show(unreachable_page(subject_of(uri, recovery.product_), *failure,
                                   error->message ? error->message : "", recovery.failures_),
                  uri);
    return TRUE;
}

void Recovery::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto& recovery = *static_cast<Recovery*>(self);
    if (event == WEBKIT_LOAD_STARTED) {
        // Moves the mark from asked to loading, so the load after the error page counts as an
        // ordinary one. Two failed tries: failures_ is 1, the error page commits without clearing
        // it, the retry fails and makes it 2.
        recovery.error_page_loading_ = std::exchange(recovery.error_page_asked_, false);
    } else if (event == WEBKIT_LOAD_COMMITTED && !recovery.error_page_loading_) {
        recovery.failures_ = 0;  // a page of its own came through
    }
}

void Recovery::on_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                             gpointer self) {
    auto& recovery = *static_cast<Recovery*>(self);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
    const char* uri = webkit_web_view_get_uri(view);
    // Reloading a page that keeps crashing would loop, so past the counter's limit a static page
    // takes its place.
    if (recovery.crashes_.too_often(CrashCounter::Clock::now())) {
        recovery.show(crashed_page(subject_of(uri, recovery.product_)),
                      uri && *uri ? uri : "about:blank");
        return;
    }
    webkit_web_view_reload(view);
}

}  // namespace plenora::host::gtk
