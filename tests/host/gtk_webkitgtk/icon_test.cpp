/*
 * Checks that the built-in window icon decodes to 128 by 128 RGBA pixels with real transparency,
 * and that bytes which are no complete image give nullopt.
 */
#include "host/gtk_webkitgtk/icon.hpp"

#include <gtest/gtest.h>

#include "host/platform.hpp"

namespace plenora::host::gtk {
namespace {

TEST(DefaultIcon, IsTheEmbeddedMarkAsRgba) {
    auto icon = default_window_icon();
    ASSERT_TRUE(icon.has_value());
    EXPECT_EQ(icon->width, 128u);
    EXPECT_EQ(icon->height, 128u);
    // 128 * 128 * 4 is 65536 bytes, which leaves no room for padding at the end of the rows.
    ASSERT_EQ(icon->rgba.size(), 128u * 128u * 4u);
    bool transparent = false, opaque = false;
    // Alpha is the fourth byte of each pixel, hence the start at 3 and the step of 4.
    for (std::size_t i = 3; i < icon->rgba.size(); i += 4) {
        transparent |= icon->rgba[i] == 0;
        opaque |= icon->rgba[i] == 255;
    }
    EXPECT_TRUE(transparent && opaque) << "the alpha channel is carried over";
}

TEST(DefaultIcon, UndecodableBytesGiveNoIcon) {
    static constexpr std::uint8_t kNotAnImage[] = {'n', 'o', 't', ' ', 'a', 'n',
                                                   ' ', 'i', 'm', 'a', 'g', 'e'};
    // Starts as a PNG file does but ends after twelve bytes, so recognising the format is not
    // enough to succeed.
    static constexpr std::uint8_t kCutPng[] = {0x89, 'P',  'N', 'G', '\r', '\n',
                                               0x1a, '\n', 0,   0,   0,    13};
    EXPECT_EQ(decode_icon(kNotAnImage), std::nullopt);
    EXPECT_EQ(decode_icon(kCutPng), std::nullopt);
    EXPECT_EQ(decode_icon({}), std::nullopt);
}

}  // namespace
}  // namespace plenora::host::gtk
