// Sizes and positions. Logical pixels are what the program asks for; physical
// pixels are device pixels (logical times the window's scale factor).
#pragma once

#include <cstdint>

namespace plenora::host {

struct LogicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const LogicalSize&) const = default;
};

struct LogicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

struct PhysicalSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

// A monitor's whole area (not its work area), in physical pixels.
struct Monitor {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(const Monitor&) const = default;
};

}  // namespace plenora::host
