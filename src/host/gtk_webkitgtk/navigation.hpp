// What the engine reports about navigations and new windows, in our terms.
#pragma once

#include <webkit2/webkit2.h>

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

// Puts each top-level navigation of one web view to its handler.
//
// WebKitGTK's navigation-action decisions do not say whether they are for the
// main frame or for a subframe, so the handler is asked where the engine does
// say so: the main resource's response decision, a main-frame redirect, and
// the main-frame failure for an address the engine cannot show (mail, phone
// and other applications' schemes). Same-document navigations load no new
// document and are not asked.
class NavigationGate {
public:
    explicit NavigationGate(NavigationHandler handler) : handler_(std::move(handler)) {}
    void clear() { handler_ = nullptr; }
    bool active() const { return static_cast<bool>(handler_); }

    // A new main-frame load begins.
    void started() {
        asked_.clear();
        cancelled_ = false;
    }
    // Asks the handler once per address of the load; unparseable addresses proceed.
    NavigationDecision ask(const char* uri);
    // Whether the current load was cancelled by the handler.
    bool cancelled() const { return cancelled_; }

private:
    NavigationHandler handler_;
    std::string asked_;
    NavigationDecision last_ = NavigationDecision::Proceed;
    bool cancelled_ = false;
};

}  // namespace plenora::host::gtk
