// The sim decodes PNG images with libpng, and icon groups whose chosen image
// is a PNG (the sim reads no bitmap entries).
#include <png.h>

#include <fmt/format.h>

#include "platform/icon.h"
#include "platform/native.h"

namespace platform::native {

namespace {

constexpr std::string_view PNG_DECODE_FAILED = "cannot decode the PNG image: {}";
constexpr std::string_view BITMAP_ENTRY_UNREAD = "the sim reads only PNG images of icon groups";

// Uses libpng's simplified API: the header is read first, then setting format to RGBA asks for 4
// bytes per pixel, and PNG_IMAGE_SIZE sizes the buffer for that format, e.g. 16x16 gives 1024
// bytes.
Result<Image> decode_png(std::span<const std::uint8_t> bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return fail(fmt::format(fmt::runtime(PNG_DECODE_FAILED), png.message));
    png.format = PNG_FORMAT_RGBA;
    Image image;
    image.width = png.width;
    image.height = png.height;
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        // The message is copied before png_image_free releases the structure that holds it.
        std::string message = png.message;
        png_image_free(&png);
        return fail(fmt::format(fmt::runtime(PNG_DECODE_FAILED), message));
    }
    return image;
}

}  // namespace

Result<Image> image_decode(std::span<const std::uint8_t> bytes) {
    // Picks the entry for size 256 when the bytes are an icon group.
    auto image = icon_group_image(bytes, 256);
    if (!image) return std::unexpected(image.error());
    // A chosen image that is_icon_group still recognises is reported as an unread bitmap entry;
    // anything else goes to the PNG decoder, which reports its own failures.
    if (is_icon_group(*image)) return fail(std::string(BITMAP_ENTRY_UNREAD));
    return decode_png(*image);
}

}  // namespace platform::native
