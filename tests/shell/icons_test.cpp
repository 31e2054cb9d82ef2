// The committed icon files: what the executable's icon group, the package
// and the window icon are made from.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Binary mode keeps Windows from translating line-ending bytes inside the images. A file that
// cannot be opened gives an empty vector, so the size checks at the start of each test are what
// report it.
std::vector<std::uint8_t> read(const std::string& name) {
    std::ifstream in(std::string(PLENORA_TEST_ICONS) + "/" + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Does no bounds check: the caller must know that both bytes exist. The shift binds tighter than
// the |, so bytes 20 00 (hex) give 32.
std::uint32_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8;
}
std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return le16(b, at) | le16(b, at + 2) << 16;
}
// PNG and ICNS store numbers high byte first: 00 00 01 00 gives 256. The first byte is made
// unsigned before the shift by 24, which could otherwise reach the sign bit of int.
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
}

TEST(Icons, PngFilesAreRgbaOfTheirSize) {
    const std::pair<const char*, std::uint32_t> files[] = {
        {"32x32.png", 32}, {"128x128.png", 128}, {"128x128@2x.png", 256}};
    for (const auto& [name, size] : files) {
        const auto png = read(name);
        // The 8-byte signature and the 25-byte IHDR chunk make 33 bytes, which covers the fixed
        // offsets read below.
        ASSERT_GT(png.size(), 33u) << name;
        EXPECT_EQ(std::string(png.begin() + 12, png.begin() + 16), "IHDR") << name;
        EXPECT_EQ(be32(png, 16), size) << name;
        EXPECT_EQ(be32(png, 20), size) << name;
        EXPECT_EQ(png[24], 8) << name;  // bits per channel
        EXPECT_EQ(png[25], 6) << name;  // RGBA
    }
}

TEST(Icons, IcoHoldsSixSquareImagesAt32BitsPerPixel) {
    const auto ico = read("icon.ico");
    ASSERT_GE(ico.size(), 6u);
    EXPECT_EQ(le16(ico, 0), 0u);
    EXPECT_EQ(le16(ico, 2), 1u);  // icon, not cursor
    ASSERT_EQ(le16(ico, 4), 6u);
    const std::uint32_t sizes[] = {16, 24, 32, 48, 64, 256};
    for (std::size_t i = 0; i < 6; ++i) {
        // A 6-byte header comes before the 16-byte entries, so the third entry (i = 2) starts at
        // 38.
        const std::size_t entry = 6 + 16 * i;
        ASSERT_LE(entry + 16, ico.size());
        // The field is one byte wide, so 256 does not fit and is stored as 0.
        const std::uint32_t width = ico[entry] == 0 ? 256 : ico[entry];
        const std::uint32_t height = ico[entry + 1] == 0 ? 256 : ico[entry + 1];
        EXPECT_EQ(width, sizes[i]);
        EXPECT_EQ(height, sizes[i]);
        EXPECT_EQ(le16(ico, entry + 6), 32u) << sizes[i];
        const std::uint32_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
        // Added in 64 bits, since a 32-bit sum could wrap and pass the check.
        ASSERT_LE(std::uint64_t(offset) + length, ico.size()) << sizes[i];
        if (ico[offset] == 0x89) {
            EXPECT_EQ(be32(ico, offset + 16), sizes[i]);  // PNG image
        } else {
            EXPECT_EQ(le32(ico, offset + 4), sizes[i]);      // DIB width
            EXPECT_EQ(le32(ico, offset + 8), 2 * sizes[i]);  // colour and mask rows
            EXPECT_EQ(le16(ico, offset + 14), 32u);          // bits per pixel
        }
    }
}

TEST(Icons, IcnsEntriesFillTheFile) {
    const auto icns = read("icon.icns");
    ASSERT_GE(icns.size(), 8u);
    EXPECT_EQ(std::string(icns.begin(), icns.begin() + 4), "icns");
    ASSERT_EQ(be32(icns, 4), icns.size());
    std::size_t at = 8, entries = 0;
    while (at < icns.size()) {
        ASSERT_LE(at + 8, icns.size());
        const std::uint32_t length = be32(icns, at + 4);
        // The length includes the entry's own 8-byte header. A length of 0 would also keep the
        // loop from advancing.
        ASSERT_GE(length, 8u);
        EXPECT_EQ(icns[at + 8], 0x89) << "entry " << entries << " is not a PNG";
        at += length;
        ++entries;
    }
    // A last entry that claims too many bytes ends the loop with `at` beyond the file size and
    // fails here.
    EXPECT_EQ(at, icns.size());
    EXPECT_GT(entries, 0u);
}

}  // namespace
