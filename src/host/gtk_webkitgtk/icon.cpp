/*
 * Turns the bytes of an encoded image into an Icon: a GdkPixbufLoader parses them, the result is
 * brought to 8-bit RGBA and then copied out row by row. A step that reports failure yields no icon
 * rather than a partial one. default_window_icon sends the embedded image down the same path.
 */
#include "host/gtk_webkitgtk/icon.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "host/gtk_webkitgtk/embedded_icon.hpp"
#include "host/gtk_webkitgtk/gobject_ptr.hpp"
#include "host/platform.hpp"

namespace plenora::host::gtk {

std::optional<Icon> decode_icon(std::span<const std::uint8_t> image) {
    if (image.empty()) return std::nullopt;
    auto loader = gobject_ptr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
    gerror_ptr error;
    const bool written =
        gdk_pixbuf_loader_write(loader.get(), image.data(), image.size(), error.out());
    // Close even after a failed write, so the loader does not complain when finalised.
    gerror_ptr close_error;
    const bool closed = gdk_pixbuf_loader_close(loader.get(), close_error.out());
    if (!written || !closed) return std::nullopt;
    // The loader owns this pixbuf and no reference is taken here, so it is usable only while
    // loader lives.
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader.get());
    if (!decoded || gdk_pixbuf_get_colorspace(decoded) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(decoded) != 8)
        return std::nullopt;
    // A new four-channel copy that we own; FALSE means no colour is made transparent.
    auto rgba = gobject_ptr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0));
    if (!rgba) return std::nullopt;

    const int width = gdk_pixbuf_get_width(rgba.get());
    const int height = gdk_pixbuf_get_height(rgba.get());
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    if (width <= 0 || height <= 0) return std::nullopt;
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba.get());
    Icon icon;
    icon.width = static_cast<std::uint32_t>(width);
    icon.height = static_cast<std::uint32_t>(height);
    icon.rgba.reserve(std::size_t{icon.width} * icon.height * 4);
    for (int row = 0; row < height; ++row) {
        // Rows can be padded, so they start stride bytes apart while only width * 4 bytes are
        // copied: a 3-pixel row gives 12 bytes whatever the stride.
        const guint8* line = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        icon.rgba.insert(icon.rgba.end(), line, line + static_cast<std::ptrdiff_t>(width) * 4);
    }
    return icon;
}

}  // namespace plenora::host::gtk

namespace plenora::host {

std::optional<Icon> default_window_icon() { return gtk::decode_icon(gtk::embedded_icon_png()); }

}  // namespace plenora::host
