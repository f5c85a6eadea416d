// Images: the program's default icon decoded with gdk-pixbuf into RGBA, and
// RGBA images turned back into pixbufs for windows and the tray.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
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

Result<Image> decode_image(std::span<const std::uint8_t> bytes) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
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

// An icon group (ICO file) is a directory of images of several sizes, each a
// PNG or a device-independent bitmap.
Result<Image> decode_icon_group(std::span<const std::uint8_t> bytes, std::uint32_t wanted) {
    constexpr std::size_t header_size = 6, entry_size = 16;
    auto u16 = [&](std::size_t at) { return std::uint32_t(bytes[at] | bytes[at + 1] << 8); };
    auto u32 = [&](std::size_t at) { return u16(at) | u16(at + 2) << 16; };
    if (bytes.size() < header_size || u16(0) != 0 || u16(2) != 1) return decode_image(bytes);  // not a group
    const std::size_t count = u16(4);
    if (count == 0 || bytes.size() < header_size + count * entry_size) return fail(std::string(ICON_GROUP_INVALID));
    // Lower ranks first: the wanted size, then larger ones growing, then
    // smaller ones shrinking.
    auto rank = [wanted](std::uint32_t size) {
        if (size == wanted) return std::pair<int, std::int64_t>{0, 0};
        return size > wanted ? std::pair<int, std::int64_t>{1, size} : std::pair<int, std::int64_t>{2, -std::int64_t(size)};
    };
    std::optional<std::size_t> best;
    std::pair<int, std::int64_t> best_rank;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = header_size + i * entry_size;
        const std::uint32_t size = bytes[at] ? bytes[at] : 256;  // 0 stands for 256
        const std::uint64_t length = u32(at + 8), offset = u32(at + 12);
        if (length == 0 || offset + length > bytes.size()) continue;
        if (!best || rank(size) < best_rank) best = i, best_rank = rank(size);
    }
    if (!best) return fail(std::string(ICON_GROUP_INVALID));
    const std::size_t at = header_size + *best * entry_size;
    auto image = bytes.subspan(u32(at + 12), u32(at + 8));
    constexpr std::uint8_t png_signature[] = {0x89, 'P', 'N', 'G'};
    if (image.size() >= 4 && std::equal(std::begin(png_signature), std::end(png_signature), image.begin()))
        return decode_image(image);
    // A bitmap entry: decoded as a group of that one entry.
    std::vector<std::uint8_t> single(bytes.begin(), bytes.begin() + header_size + entry_size);
    std::copy_n(bytes.begin() + at, entry_size, single.begin() + header_size);
    single[4] = 1, single[5] = 0;
    const std::uint32_t offset = header_size + entry_size;
    for (int b = 0; b < 4; ++b) single[header_size + 12 + b] = std::uint8_t(offset >> (8 * b));
    single.insert(single.end(), image.begin(), image.end());
    return decode_image(single);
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
