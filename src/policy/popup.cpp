/*
 * Answers a page's request for a new window. The URL alone picks a route; the requesting document
 * and the gesture then decide whether that route is followed. Only a window that was really built
 * yields a Target answer, and every other path ends in Refuse, including those that pass the URL
 * to the system.
 */
#include "policy/popup.hpp"

#include <utility>

#include "policy/title.hpp"

namespace plenora::policy {

PopupRoute route_popup(const url::Url& url, const TrustedHosts& trusted) {
    // Must come before the scheme tests: a trusted https address would otherwise match the https
    // case below and leave the app.
    if (is_trusted_https(url, trusted)) return PopupRoute::AppWindow;
    const std::string_view scheme = url.scheme();
    if (scheme == "about" || scheme == "blob" || scheme == "data") return PopupRoute::AppWindow;
    if (scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel")
        return PopupRoute::HandOff;
    return PopupRoute::Nothing;
}

PopupCounter& process_popup_counter() {
    static PopupCounter counter{0};
    return counter;
}

std::string popup_label(std::uint64_t number) { return "window-" + std::to_string(number); }

host::WindowOptions popup_window_options(std::string label, const host::PopupRequest& request) {
    host::WindowOptions options;
    options.label = std::move(label);
    options.first_page_kind = host::FirstPage::External;
    options.first_page = "about:blank";
    options.position = request.position;
    // Carries the requester's browser environment, without which the new window could not become
    // the target of the request.
    options.opener = request.opener;
    options.title = std::string(app_title);
    // Whatever size the page asked for.
    options.inner_size = popup_inner_size;
    options.on_document_title = title_follower();
    return options;
}

host::PopupResponse answer_popup(const host::PopupRequest& request,
                                     const ServiceOrigins& service, PopupCounter& counter,
                                     const BuildWindow& build, const HandOffSeams& seams) {
    const url::Url& url = request.url;
    const bool web = url.scheme() == "https" || url.scheme() == "http";
    const Requester requester = requester_of(request.initiator, service);
    switch (route_popup(url, service.hosts)) {
        case PopupRoute::AppWindow: {
            // An app window without an address bar, under the page's title.
            if (requester == Requester::OtherSite && !web) return host::PopupResponse::refuse();
            // fetch_add returns the old value, so a counter at 0 gives "window-1". A number is
            // used up even when the build fails, so labels do not repeat.
            const std::uint64_t number = counter.fetch_add(1, std::memory_order_seq_cst) + 1;
            auto window = build(popup_window_options(popup_label(number), request));
            if (!window) return host::PopupResponse::refuse();
            return host::PopupResponse::target_window(std::move(*window));
        }
        case PopupRoute::HandOff:
            // Mail and phone links go through the consent question for other sites; web links need
            // only the user's gesture.
            if (!web) {
                request_hand_off(url, {requester, site_of(request.initiator), request.gesture},
                                 seams);
            } else if (requester == Requester::Service || request.gesture == host::Gesture::User) {
                hand_off(url, seams.pass);
            }
            return host::PopupResponse::refuse();
        case PopupRoute::Nothing:
            break;
    }
    return host::PopupResponse::refuse();
}

host::PopupHandler make_popup_handler(host::App app, ServiceOrigins service,
                                          HandOffSeams seams) {
    return [app = std::move(app), service = std::move(service),
            seams = std::move(seams)](const host::PopupRequest& request) {
        // Holding app by reference is enough, as build is used only during this call.
        const BuildWindow build = [&app](host::WindowOptions options) {
            return app.build_window(std::move(options));
        };
        return answer_popup(request, service, process_popup_counter(), build, seams);
    };
}

}  // namespace plenora::policy
