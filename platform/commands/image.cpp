// The image group: RGBA images as native objects a page holds by resource
// id, made from pixels, from PNG or ICO bytes or from an image file, and read
// back as pixels and size.
#include <fmt/format.h>

#include "platform/commands/groups.h"
#include "platform/commands/resources.h"
#include "platform/fs.h"
#include "platform/icon.h"
#include "platform/native.h"

namespace platform::commands {

namespace {

constexpr std::string_view PIXELS_MISMATCH = "the pixel data holds {} bytes, {} expected for {}x{} RGBA";
constexpr std::string_view UNSUPPORTED_IMAGE = "unsupported image format: only PNG and ICO images can be read";
constexpr std::string_view AN_IMAGE = "an image";
constexpr std::string_view BYTE_SEQUENCE = "invalid type, expected a sequence of bytes";
constexpr std::string_view CANNOT_READ = "cannot read `{}`: {}";
constexpr std::size_t IMAGE_FILE_LIMIT = std::size_t{64} << 20;

void answer_new_image(CommandCall& call, Result<Image> image) {
    if (!image) return answer_error(call, image.error());
    answer_value(call, resources(call.app).add(call.webview, std::make_shared<Image>(std::move(*image))));
}

Result<Image> decode(std::span<const std::uint8_t> bytes) {
    if (!is_png(bytes) && !is_icon_group(bytes)) return fail(std::string(UNSUPPORTED_IMAGE));
    return native::image_decode(bytes);
}

// A regular file only, so that a page naming a FIFO or a device cannot block
// the call, and bounded.
Result<Bytes> read_file(const std::string& path) {
    auto text = read_regular_file(path, IMAGE_FILE_LIMIT);
    if (!text) return fail(fmt::format(fmt::runtime(CANNOT_READ), path, text.error().text));
    return Bytes(text->begin(), text->end());
}

Result<std::shared_ptr<Image>> image_of(CommandCall& call) {
    auto rid = u32_arg(call, "rid");
    if (!rid) return std::unexpected(rid.error());
    return resources(call.app).get<Image>(call.webview, *rid, AN_IMAGE);
}

}  // namespace

Result<Bytes> bytes_arg(const CommandCall& call, std::string_view key) {
    auto value = required_arg(call, key);
    if (!value) return std::unexpected(value.error());
    if (!value->is_array()) return std::unexpected(invalid_arg(call, key, BYTE_SEQUENCE));
    Bytes out;
    out.reserve(value->size());
    for (const Json& b : *value) {
        if (!b.is_number_unsigned() || b.get<std::uint64_t>() > 255) return std::unexpected(invalid_arg(call, key, BYTE_SEQUENCE));
        out.push_back(std::uint8_t(b.get<std::uint64_t>()));
    }
    return out;
}

void image_new(CommandCall& call) {
    auto rgba = bytes_arg(call, "rgba");
    if (!rgba) return answer_error(call, rgba.error());
    auto width = u32_arg(call, "width");
    if (!width) return answer_error(call, width.error());
    auto height = u32_arg(call, "height");
    if (!height) return answer_error(call, height.error());
    const std::uint64_t expected = std::uint64_t(*width) * *height * 4;
    if (rgba->size() != expected)
        return answer_error(call, Error{fmt::format(fmt::runtime(PIXELS_MISMATCH), rgba->size(), expected, *width, *height)});
    answer_new_image(call, Image{std::move(*rgba), *width, *height});
}

void image_from_bytes(CommandCall& call) {
    auto bytes = bytes_arg(call, "bytes");
    if (!bytes) return answer_error(call, bytes.error());
    answer_new_image(call, decode(*bytes));
}

void image_from_path(CommandCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return answer_error(call, path.error());
    auto bytes = read_file(*path);
    if (!bytes) return answer_error(call, bytes.error());
    answer_new_image(call, decode(*bytes));
}

void image_rgba(CommandCall& call) {
    auto image = image_of(call);
    if (!image) return answer_error(call, image.error());
    answer_value(call, (*image)->rgba);
}

void image_size(CommandCall& call) {
    auto image = image_of(call);
    if (!image) return answer_error(call, image.error());
    answer_value(call, {{"width", (*image)->width}, {"height", (*image)->height}});
}

}  // namespace platform::commands
