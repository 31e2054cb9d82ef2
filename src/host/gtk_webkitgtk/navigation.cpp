#include "host/gtk_webkitgtk/navigation.hpp"

#include <algorithm>
#include <iterator>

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
    if (reported == work_area_origin.value_or(LogicalPosition{0, 0})) return std::nullopt;
    return reported;
}

namespace {
// Enough for the actions one user's click can set off in a page and its frames.
constexpr std::size_t kActionsKept = 16;
}  // namespace

void NavigationGate::action(const char* uri, Gesture gesture) {
    if (!uri) return;
    actions_.push_back({uri, gesture});
    if (actions_.size() > kActionsKept) actions_.pop_front();
}

void NavigationGate::started(const char* uri) {
    asked_.clear();
    cancelled_ = false;
    load_.assign(1, uri ? uri : "");
}

void NavigationGate::redirected(const char* uri) {
    if (uri && (load_.empty() || load_.back() != uri)) load_.emplace_back(uri);
}

// Redirects come before the commit: what redirected is of no use after it.
void NavigationGate::committed(const char* uri) {
    document_ = parse_engine_url(uri);
    load_.clear();
}

Gesture NavigationGate::gesture_for(const char* uri) const {
    if (!uri) return Gesture::None;
    for (auto it = actions_.rbegin(); it != actions_.rend(); ++it)
        if (it->uri == uri) return it->gesture;
    return Gesture::None;
}

NavigationDecision NavigationGate::ask(const char* uri) {
    if (!handler_ || !uri) return NavigationDecision::Proceed;
    // A redirect that fails reaches us twice (redirected, then failed).
    if (asked_ == uri) return last_;
    auto parsed = parse_engine_url(uri);
    if (!parsed) return NavigationDecision::Proceed;
    NavigationRequest request{std::move(*parsed), document_, gesture_for(uri)};
    // A redirect: asked by the address before it, with the gesture of the load.
    const auto at = std::find(load_.begin(), load_.end(), std::string_view(uri));
    if (!load_.empty() && at != load_.begin()) {
        request.initiator = parse_engine_url(at == load_.end() ? load_.back().c_str()
                                                                : std::prev(at)->c_str());
        request.gesture = gesture_for(load_.front().c_str());
    }
    const NavigationHandler handler = handler_;  // the call may close the window
    asked_ = uri;
    last_ = handler(request);
    if (last_ == NavigationDecision::Cancel) cancelled_ = true;
    return last_;
}

}  // namespace plenora::host::gtk
