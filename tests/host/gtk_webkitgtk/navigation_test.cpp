/*
 * Checks requested_position, which tells a window position the page asked for from one the engine
 * filled in. A reported corner equal to the work area's origin means that none was asked for.
 */
#include "host/gtk_webkitgtk/navigation.hpp"

#include <gtest/gtest.h>

namespace plenora::host::gtk {
namespace {

TEST(RequestedPosition, TheWorkAreaOriginTheEngineFillsInMeansNone) {
    const LogicalPosition panel_origin{0, 32};  // a top panel 32 pixels high
    // The corner 0,0 shows the rule: with the origin at 0,32 it is a real request, with the origin
    // at 0,0 it is none, and with an unknown origin it is taken as none too. An unknown origin
    // still lets 0,32 through as a request.
    const struct {
        GdkRectangle reported;
        std::optional<LogicalPosition> work_area_origin;
        std::optional<LogicalPosition> requested;
    } cases[] = {
        {{0, 32, 1100, 800}, panel_origin, std::nullopt},
        {{200, 150, 400, 300}, panel_origin, LogicalPosition{200, 150}},
        {{0, 0, 400, 300}, panel_origin, LogicalPosition{0, 0}},
        {{48, 0, 400, 300}, LogicalPosition{48, 0}, std::nullopt},  // a left panel
        {{0, 0, 400, 300}, std::nullopt, std::nullopt},
        {{0, 0, 400, 300}, LogicalPosition{0, 0}, std::nullopt},
        {{0, 32, 400, 300}, std::nullopt, LogicalPosition{0, 32}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.reported.x << "," << c.reported.y);
        EXPECT_EQ(requested_position(c.reported, c.work_area_origin), c.requested);
    }
}

}  // namespace
}  // namespace plenora::host::gtk
