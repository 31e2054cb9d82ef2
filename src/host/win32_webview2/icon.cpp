/*
 * Converts between Windows icon handles and RGBA pixel images. Reading goes through read_icon,
 * which fetches the colour bitmap and, on request, the mask as 32-bit pixels, and to_rgba, which
 * reorders the channels; derive_icon adds transparency from the mask between the two. icon_handle
 * goes the other way and builds a colour bitmap and a mask for a new handle. Windows holds the
 * pixels as BGRA, so each direction swaps red and blue.
 */
#include "host/win32_webview2/icon.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/platform.hpp"

namespace plenora::host::win32 {

namespace {

constexpr int kFallbackIconSize = 32;

class Bitmap {
public:
    // Takes ownership of the handle, which may be null, and deletes it on destruction. Copying is
    // disabled because two owners would delete the same bitmap twice.
    explicit Bitmap(HBITMAP bitmap) : bitmap_(bitmap) {}
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    ~Bitmap() {
        if (bitmap_) DeleteObject(bitmap_);
    }
    HBITMAP get() const { return bitmap_; }

private:
    HBITMAP bitmap_;
};

// The bitmap as 32-bit top-down BGRA, width by height.
std::optional<std::vector<std::uint8_t>> read_bgra(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first; a positive one would return the image upside
    // down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    HDC screen = GetDC(nullptr);
    if (!screen) return std::nullopt;
    const int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                                DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // Fewer lines than asked for would leave the remaining rows zero, so a partial read counts as
    // a failure.
    if (lines != height) return std::nullopt;
    return pixels;
}

struct IconBitmaps {
    std::optional<std::vector<std::uint8_t>> colour;
    std::optional<std::vector<std::uint8_t>> mask;
    int width = 0;
    int height = 0;
    bool monochrome = false;
};

// A failure leaves colour empty, so callers test that before using the sizes. The mask is read
// only when with_mask is set.
IconBitmaps read_icon(HICON icon, bool with_mask) {
    IconBitmaps out;
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return out;
    // GetIconInfo creates new bitmaps that the caller must delete, so both are wrapped before any
    // return.
    const Bitmap colour(info.hbmColor), mask(info.hbmMask);
    if (!colour.get()) {
        out.monochrome = true;
        return out;
    }
    BITMAP shape{};
    if (!GetObjectW(colour.get(), sizeof(shape), &shape) || shape.bmWidth <= 0 ||
        shape.bmHeight <= 0)
        return out;
    out.width = shape.bmWidth;
    out.height = shape.bmHeight;
    out.colour = read_bgra(colour.get(), out.width, out.height);
    if (with_mask && mask.get()) out.mask = read_bgra(mask.get(), out.width, out.height);
    return out;
}

Icon to_rgba(std::vector<std::uint8_t> bgra, int width, int height) {
    // Swaps bytes 0 and 2 of each pixel in place: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return Icon{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                std::move(bgra)};
}

}  // namespace

std::optional<Icon> derive_icon(HMODULE module, int id, SystemMetric metric) {
    int width = metric(SM_CXICON);
    int height = metric(SM_CYICON);
    if (width < 1) width = kFallbackIconSize;
    if (height < 1) height = kFallbackIconSize;
    const HICON icon = static_cast<HICON>(
        LoadImageW(module, MAKEINTRESOURCEW(id), IMAGE_ICON, width, height, 0));
    if (!icon) return std::nullopt;
    IconBitmaps bitmaps = read_icon(icon, true);
    // The pixels have been copied out by now, so the handle can go before any of the checks below
    // return.
    DestroyIcon(icon);
    if (bitmaps.monochrome || !bitmaps.colour) return std::nullopt;

    auto& pixels = *bitmaps.colour;
    // A single pixel with alpha above 0 is enough to keep the bitmap's own alpha and ignore the
    // mask.
    bool no_alpha = true;
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        if (pixels[i] != 0) {
            no_alpha = false;
            break;
        }
    if (no_alpha) {
        if (!bitmaps.mask) return std::nullopt;
        const auto& mask = *bitmaps.mask;
        // The mask was read at the same size and in 32 bits, so i addresses the same pixel in
        // both. A mask value of 0 means opaque; anything else is transparent.
        for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
            pixels[i + 3] = mask[i] == 0 ? 255 : 0;
    }
    return to_rgba(std::move(pixels), bitmaps.width, bitmaps.height);
}

HICON icon_handle(const Icon& icon) {
    // The copy loop writes as many bytes as rgba holds, so the size must match the bitmap exactly:
    // a 2 by 2 image needs 16 bytes.
    if (icon.width == 0 || icon.height == 0 ||
        icon.rgba.size() != std::size_t{icon.width} * icon.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof(header);
    header.bV5Width = static_cast<LONG>(icon.width);
    header.bV5Height = -static_cast<LONG>(icon.height);
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    // These masks put blue in the lowest byte, which in memory gives the order B, G, R, A that the
    // loop below writes.
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC screen = GetDC(nullptr);
    const Bitmap colour(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header),
                                         DIB_RGB_COLORS, &bits, nullptr, 0));
    if (screen) ReleaseDC(nullptr, screen);
    if (!colour.get() || !bits) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
        out[i] = icon.rgba[i + 2];
        out[i + 1] = icon.rgba[i + 1];
        out[i + 2] = icon.rgba[i];
        out[i + 3] = icon.rgba[i + 3];
    }
    // The alpha decides wherever Windows draws with it; the AND mask serves
    // where it does not, so it follows the alpha: set (transparent) below half.
    const std::size_t row_bytes = (std::size_t{icon.width} + 15) / 16 * 2;  // WORD-aligned rows
    // One bit per pixel, starting opaque. A width of 20 gives (20 + 15) / 16 * 2 = 4 bytes a row.
    std::vector<std::uint8_t> mask_bits(row_bytes * icon.height, 0);
    for (std::uint32_t y = 0; y < icon.height; ++y)
        for (std::uint32_t x = 0; x < icon.width; ++x)
            if (icon.rgba[(std::size_t{y} * icon.width + x) * 4 + 3] < 128)
                mask_bits[y * row_bytes + x / 8] |= static_cast<std::uint8_t>(0x80u >> (x % 8));
    const Bitmap mask(CreateBitmap(static_cast<int>(icon.width), static_cast<int>(icon.height), 1,
                                   1, mask_bits.data()));
    if (!mask.get()) return nullptr;
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = colour.get();
    info.hbmMask = mask.get();
    // CreateIconIndirect copies both bitmaps, so ours may be deleted on return.
    return CreateIconIndirect(&info);
}

std::optional<Icon> icon_pixels(HICON icon) {
    IconBitmaps bitmaps = read_icon(icon, false);
    // Also covers a monochrome icon, for which read_icon leaves colour empty.
    if (!bitmaps.colour) return std::nullopt;
    return to_rgba(std::move(*bitmaps.colour), bitmaps.width, bitmaps.height);
}

}  // namespace plenora::host::win32

namespace plenora::host {

std::optional<Icon> default_window_icon() {
    return win32::derive_icon(GetModuleHandleW(nullptr), win32::kApplicationIconId,
                              GetSystemMetrics);
}

}  // namespace plenora::host
