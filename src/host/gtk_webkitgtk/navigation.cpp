#include "host/gtk_webkitgtk/navigation.hpp"

namespace plenora::host::gtk {

std::optional<url::Url> parse_engine_url(const char* uri) {
    if (!uri) return std::nullopt;
    auto parsed = url::parse(uri);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

std::optional<LogicalPosition> requested_position(
    const GdkRectangle& geometry, std::optional<LogicalPosition> work_area_origin) {
    const LogicalPosition reported{geometry.x, geometry.y};
    // With a work area at (0, 27), a reported (0, 27) gives none and (100, 50) is kept.
    if (reported == work_area_origin.value_or(LogicalPosition{0, 0})) return std::nullopt;
    return reported;
}

namespace {
// Enough for the actions one user's click can set off in a page and its frames.
constexpr std::size_t kActionsKept = 16;
}  // namespace

void NavigationGate::action(const char* uri, Gesture gesture, bool redirect) {
    if (!uri) return;
    Action made{uri, gesture, std::nullopt};
    if (redirect && !actions_.empty()) {
        // The engine reports no gesture of its own for a redirect.
        made.redirected_from = actions_.back().uri;
        made.gesture = actions_.back().gesture;
    }
    actions_.push_back(std::move(made));
    if (actions_.size() > kActionsKept) actions_.pop_front();
}

const NavigationGate::Action* NavigationGate::latest(const char* uri) const {
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it)
        if (it->uri == uri) return &*it;
    return nullptr;
}

Gesture NavigationGate::gesture_for(const char* uri) const {
    const Action* found = uri ? latest(uri) : nullptr;
    return found ? found->gesture : Gesture::None;
}

NavigationDecision NavigationGate::ask(const char* uri) {
    if (!handler_ || !uri) return NavigationDecision::Proceed;
    // A redirect that fails reaches us twice (redirected, then failed).
    if (asked_ == uri) return last_;
    auto parsed = parse_engine_url(uri);
    if (!parsed) return NavigationDecision::Proceed;
    NavigationRequest request{std::move(*parsed), document_, Gesture::None};
    if (const Action* found = latest(uri)) {
        request.gesture = found->gesture;
        if (found->redirected_from)
            request.initiator = parse_engine_url(found->redirected_from->c_str());
    }
    const NavigationHandler handler = handler_;  // the call may close the window
    asked_ = uri;
    last_ = handler(request);
    if (last_ == NavigationDecision::Cancel) cancelled_ = true;
    return last_;
}

}  // namespace plenora::host::gtk
