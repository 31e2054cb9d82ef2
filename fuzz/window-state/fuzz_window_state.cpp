// Any file up to the size the store reads: no crash, no undefined behaviour;
// and a file it accepts, written back, reads as the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "desktop/window_state_file.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > plenora::desktop::window_state_max_bytes) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto cache = plenora::desktop::parse_window_state(text);
    if (!cache) return 0;
    const auto written = plenora::desktop::format_window_state(*cache);
    const auto again = plenora::desktop::parse_window_state(written);
    require(again.has_value());
    require(*again == *cache);
    return 0;
}
