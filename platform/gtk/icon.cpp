// Images: the program's default icon decoded with gdk-pixbuf into RGBA, and
// RGBA images turned back into pixbufs for windows and the tray.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstring>
#include <mutex>
#include <span>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/native.h"
#include "platform/icon.h"
#include "platform/resources.h"

namespace platform {
namespace {

std::mutex icon_mutex;
std::optional<Image> default_icon;

}  // namespace

namespace gtk {

// The loader of a PNG or an icon group is named: one left to tell the format
// from the bytes asks the shared MIME database, which then stays mapped in
// the process (some 150 KiB resident) for the program's icons alone.
namespace {
GdkPixbufLoader* loader_for(std::span<const std::uint8_t> bytes) {
    const char* type = is_png(bytes) ? "png" : is_icon_group(bytes) ? "ico" : nullptr;
    if (type) {
        if (GdkPixbufLoader* named = gdk_pixbuf_loader_new_with_type(type, nullptr)) return named;
    }
    return gdk_pixbuf_loader_new();
}
}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
    GdkPixbufLoader* loader = loader_for(bytes);
    GError* error = nullptr;
    bool written = gdk_pixbuf_loader_write(loader, bytes.data(), bytes.size(), &error);
    bool closed = gdk_pixbuf_loader_close(loader, written ? &error : nullptr);
    if (!written || !closed) {
        g_object_unref(loader);
        return fail(fmt::format(fmt::runtime(ICON_DECODE_FAILED), take_error(error).text));
    }
    GdkPixbuf* decoded = gdk_pixbuf_loader_get_pixbuf(loader);
    if (!decoded) {
        g_object_unref(loader);
        return fail(std::string(ICON_INVALID));
    }
    // Eight bits a channel with alpha, whatever the source had.
    GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(decoded) ? g_object_ref(decoded)
                                                        : gdk_pixbuf_add_alpha(decoded, FALSE, 0, 0, 0);
    g_object_unref(loader);
    Image image;
    image.width = static_cast<std::uint32_t>(gdk_pixbuf_get_width(rgba));
    image.height = static_cast<std::uint32_t>(gdk_pixbuf_get_height(rgba));
    const int stride = gdk_pixbuf_get_rowstride(rgba);
    const guint8* pixels = gdk_pixbuf_read_pixels(rgba);
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    for (std::uint32_t row = 0; row < image.height; ++row)
        std::memcpy(image.rgba.data() + std::size_t(row) * image.width * 4, pixels + std::size_t(row) * stride,
                    std::size_t(image.width) * 4);
    g_object_unref(rgba);
    if (image.rgba.empty()) return fail(std::string(ICON_INVALID));
    return image;
}

Result<Image> decode_icon_group(std::span<const std::uint8_t> bytes, std::uint32_t wanted) {
    auto image = icon_group_image(bytes, wanted);
    if (!image) return std::unexpected(image.error());
    return decode_image(*image);
}

GdkPixbuf* pixbuf_from_image(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t(image.width) * image.height * 4)
        return nullptr;
    GBytes* bytes = g_bytes_new(image.rgba.data(), std::size_t(image.width) * image.height * 4);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, int(image.width),
                                                  int(image.height), int(image.width * 4));
    g_bytes_unref(bytes);
    return pixbuf;
}

std::optional<Image> cached_default_icon() {
    std::lock_guard lock(icon_mutex);
    return default_icon;
}

void cache_default_icon(const Image& image) {
    std::lock_guard lock(icon_mutex);
    default_icon = image;
}

}  // namespace gtk

namespace native {

Result<Image> load_default_window_icon() {
    auto bytes = program_resource(DEFAULT_ICON_RESOURCE_ID);
    if (bytes.empty()) return fail(std::string(gtk::NO_ICON_RESOURCE));
    auto image = gtk::decode_icon_group(bytes, FALLBACK_ICON_SIZE);
    if (image) gtk::cache_default_icon(*image);
    return image;
}

}  // namespace native
}  // namespace platform

namespace platform::native {

Result<Image> image_decode(std::span<const std::uint8_t> bytes) { return gtk::decode_icon_group(bytes, 256); }

}  // namespace platform::native
