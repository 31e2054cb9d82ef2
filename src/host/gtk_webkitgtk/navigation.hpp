// What the engine reports about navigations and pop-ups, in our terms.
#pragma once

#include <webkit2/webkit2.h>

#include <deque>
#include <optional>
#include <string>

#include "host/geometry.hpp"
#include "host/url/url.hpp"
#include "host/window.hpp"

namespace plenora::host::gtk {

// An address as the engine reports it, parsed; none when the parser rejects it.
std::optional<url::Url> parse_engine_url(const char* uri);

// The position a page asked for in window.open's features, if any. The engine
// always reports one, putting the origin of the screen's work area where the
// page gave none, so a position at that origin counts as none (and so does
// (0, 0) when the work area is unknown).
std::optional<LogicalPosition> requested_position(
    const GdkRectangle& geometry, std::optional<LogicalPosition> work_area_origin);

// Puts each top-level navigation of one web view to its handler, with who
// asked for it as near as the engine says.
//
// WebKitGTK's navigation-action decisions do not say whether they are for the
// main frame or for a subframe, so the handler is asked where the engine does
// say so: the main resource's response decision, a main-frame redirect, and
// the main-frame failure for an address the engine cannot show (mail, phone
// and other applications' schemes). Same-document navigations load no new
// document and are not asked.
//
// Nor does the engine name the document that starts a navigation: the
// initiator is the main frame's document (a frame that sends the top
// elsewhere counts as it). A redirect counts as asked by the address that
// redirected: the navigation action decided on just before the redirect's
// own. The gesture is that of the navigation action for the address (for a
// redirect, of the action that started it).
class NavigationGate {
public:
    explicit NavigationGate(NavigationHandler handler) : handler_(std::move(handler)) {}
    void clear() { handler_ = nullptr; }
    bool active() const { return static_cast<bool>(handler_); }

    // A navigation action the engine decides on, in any frame of the view.
    void action(const char* uri, Gesture gesture, bool redirect);
    // A new main-frame load begins.
    void started() {
        asked_.clear();
        cancelled_ = false;
    }
    // The main frame shows a new document.
    void committed(const char* uri) { document_ = parse_engine_url(uri); }
    // Asks the handler once per address of the load; unparseable addresses proceed.
    NavigationDecision ask(const char* uri);
    // Whether the current load was cancelled by the handler.
    bool cancelled() const { return cancelled_; }

    // The main frame's document, and the gesture of the latest action for an
    // address: for pop-ups and downloads the view starts.
    const std::optional<url::Url>& document() const { return document_; }
    Gesture gesture_for(const char* uri) const;

private:
    struct Action {
        std::string uri;
        Gesture gesture;
        std::optional<std::string> redirected_from;
    };
    const Action* latest(const char* uri) const;

    NavigationHandler handler_;
    std::string asked_;
    NavigationDecision last_ = NavigationDecision::Proceed;
    bool cancelled_ = false;
    std::optional<url::Url> document_;
    std::deque<Action> actions_;  // the latest few, newest last
};

}  // namespace plenora::host::gtk
