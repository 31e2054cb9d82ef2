/*
 * Converts what the engine reports into the host's own terms and remembers the handler's answer
 * for the latest address. A cancellation stays set until started() is called, even if a later
 * address proceeds.
 */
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

NavigationDecision NavigationGate::ask(const char* uri) {
    if (!handler_ || !uri) return NavigationDecision::Proceed;
    // A redirect that fails reaches us twice (redirected, then failed).
    if (asked_ == uri) return last_;
    auto parsed = parse_engine_url(uri);
    if (!parsed) return NavigationDecision::Proceed;
    // The copy keeps the function alive if clear() is called while it runs.
    const NavigationHandler handler = handler_;  // the call may close the window
    asked_ = uri;
    last_ = handler(*parsed);
    if (last_ == NavigationDecision::Cancel) cancelled_ = true;
    return last_;
}

}  // namespace plenora::host::gtk
