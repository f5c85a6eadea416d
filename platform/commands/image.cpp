// The image group: RGBA images as native objects a page holds by resource
// id, made from pixels, from PNG or ICO bytes or from an image file, and read
// back as pixels and size. Pixels and image bytes travel as raw bytes both
// ways; every image is bounded before it is decoded or kept, and decoding
// runs on a worker thread.
#include <fmt/format.h>

#include <charconv>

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
constexpr std::string_view NO_DIMENSION_HEADER = "a bytes payload needs the header `{}` (a number of pixels)";
constexpr std::string_view PAGE_GONE = "the page that asked for the image is gone";
constexpr std::size_t IMAGE_FILE_LIMIT = std::size_t{64} << 20;
// Where a bytes payload of "new" gives the image's width and height.
constexpr std::string_view WIDTH_HEADER = "width";
constexpr std::string_view HEIGHT_HEADER = "height";

// The image's size when it is within the bounds, else IMAGE_TOO_LARGE.
Status check_bounds(std::uint64_t width, std::uint64_t height) {
    // Both are 32-bit numbers at most: the product fits in 64 bits.
    if (width * height > MAX_IMAGE_PIXELS)
        return fail(fmt::format(fmt::runtime(IMAGE_TOO_LARGE), width, height, MAX_IMAGE_PIXELS));
    return ok();
}

std::uint32_t be32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
           std::uint32_t(b[at + 3]) << 24;
}

// The size a PNG's header states: the width and height of its first chunk.
// Bytes too short to say pass: the decoder refuses them.
Status check_png(std::span<const std::uint8_t> png) {
    constexpr std::size_t WIDTH_AT = 16, HEIGHT_AT = 20;
    if (png.size() < HEIGHT_AT + 4) return ok();
    return check_bounds(be32(png, WIDTH_AT), be32(png, HEIGHT_AT));
}

// Every image of an icon group, as its own header states it (a bitmap
// entry's height counts its mask too): a decoder may pick any of them.
Status check_icon_group(std::span<const std::uint8_t> ico) {
    const std::size_t count = std::size_t(ico[4]) | std::size_t(ico[5]) << 8;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = ICON_GROUP_HEADER_SIZE + i * ICON_GROUP_ENTRY_SIZE;
        if (entry + ICON_GROUP_ENTRY_SIZE > ico.size()) break;
        const std::size_t length = le32(ico, entry + 8), offset = le32(ico, entry + 12);
        if (offset >= ico.size() || length > ico.size() - offset) continue;
        auto image = ico.subspan(offset, length);
        if (is_png(image)) {
            if (auto st = check_png(image); !st) return st;
        } else if (image.size() >= 12) {
            const auto width = std::uint32_t(std::abs(std::int64_t(std::int32_t(le32(image, 4)))));
            const auto height = std::uint32_t(std::abs(std::int64_t(std::int32_t(le32(image, 8)))));
            if (auto st = check_bounds(width, height / 2); !st) return st;
        }
    }
    return ok();
}

// Cheap checks before the costly decoding.
Result<Image> decode(std::span<const std::uint8_t> bytes) {
    if (is_png(bytes)) {
        if (auto st = check_png(bytes); !st) return std::unexpected(st.error());
    } else if (is_icon_group(bytes)) {
        if (auto st = check_icon_group(bytes); !st) return std::unexpected(st.error());
    } else {
        return fail(std::string(UNSUPPORTED_IMAGE));
    }
    auto image = native::image_decode(bytes);
    if (image)  // a decoder's own choice of image is bounded too
        if (auto st = check_bounds(image->width, image->height); !st) return std::unexpected(st.error());
    return image;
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

// A dimension of a bytes payload, from its header.
Result<std::uint32_t> dimension_header(const CommandCall& call, std::string_view name) {
    auto text = header_get(call.request.headers, name);
    std::uint32_t value = 0;
    if (text) {
        auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
        if (ec == std::errc() && end == text->data() + text->size() && !text->empty()) return value;
    }
    return fail(fmt::format(fmt::runtime(NO_DIMENSION_HEADER), name));
}

// The bytes of a bytes payload, taken from the request, else the named
// argument's sequence of numbers.
Result<Bytes> payload_bytes(CommandCall& call, std::string_view key) {
    if (auto* raw = std::get_if<Bytes>(&call.request.body)) return std::move(*raw);
    return bytes_arg(call, key);
}

// Decodes on a worker thread and answers with the new image's id for the
// page that asked, if it is still there.
void decode_off_ui_thread(CommandCall& call, std::function<Result<Bytes>()> read) {
    const auto page = resources(call.app).page_of(call.webview);
    run_on_worker(call, [page, read = std::move(read)](CommandCall& later) {
        auto bytes = read();
        if (!bytes) return answer_error(later, bytes.error());
        auto image = decode(*bytes);
        bytes->clear();
        bytes->shrink_to_fit();
        if (!image) return answer_error(later, image.error());
        auto rid = resources(later.app).add_for_page(later.webview, page, std::make_shared<Image>(std::move(*image)));
        if (!rid) return answer_error(later, Error{std::string(PAGE_GONE)});
        answer_value(later, *rid);
    });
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
    const bool raw = std::holds_alternative<Bytes>(call.request.body);
    auto width = raw ? dimension_header(call, WIDTH_HEADER) : u32_arg(call, "width");
    if (!width) return answer_error(call, width.error());
    auto height = raw ? dimension_header(call, HEIGHT_HEADER) : u32_arg(call, "height");
    if (!height) return answer_error(call, height.error());
    if (auto st = check_bounds(*width, *height); !st) return answer_error(call, st.error());
    auto rgba = payload_bytes(call, "rgba");
    if (!rgba) return answer_error(call, rgba.error());
    const std::uint64_t expected = std::uint64_t(*width) * *height * 4;
    if (rgba->size() != expected)
        return answer_error(call, Error{fmt::format(fmt::runtime(PIXELS_MISMATCH), rgba->size(), expected, *width, *height)});
    answer_value(call, resources(call.app).add(call.webview, std::make_shared<Image>(Image{std::move(*rgba), *width, *height})));
}

void image_from_bytes(CommandCall& call) {
    auto bytes = payload_bytes(call, "bytes");
    if (!bytes) return answer_error(call, bytes.error());
    auto shared = std::make_shared<Bytes>(std::move(*bytes));
    decode_off_ui_thread(call, [shared]() -> Result<Bytes> { return std::move(*shared); });
}

void image_from_path(CommandCall& call) {
    auto path = string_arg(call, "path");
    if (!path) return answer_error(call, path.error());
    decode_off_ui_thread(call, [path = *path] { return read_file(path); });
}

void image_rgba(CommandCall& call) {
    auto image = image_of(call);
    if (!image) return answer_error(call, image.error());
    answer_bytes(call, (*image)->rgba);
}

void image_size(CommandCall& call) {
    auto image = image_of(call);
    if (!image) return answer_error(call, image.error());
    answer_value(call, {{"width", (*image)->width}, {"height", (*image)->height}});
}

}  // namespace platform::commands
