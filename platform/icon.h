// The rules of loading the default window icon from an icon resource, kept
// apart from the OS calls so that every backend (and the Windows one) shares
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"

namespace platform {

inline constexpr std::uint32_t FALLBACK_ICON_SIZE = 32;
inline constexpr std::string_view MONOCHROME_ICON_UNSUPPORTED = "monochrome icons are not supported";
inline constexpr std::string_view SCAN_LINES_COPIED = "GetDIBits copied {} of {} scan lines";

// A system icon metric as a size: 0 or less becomes FALLBACK_ICON_SIZE.
std::uint32_t icon_dimension_from_metric(int metric);

// Turns the colour bitmap's pixels (blue, green, red, alpha; rows top to
// bottom) into an RGBA image. When no pixel has a non-zero alpha, alpha comes
// from the mask bitmap's pixels (same layout): 255 where the mask pixel's
// first byte is 0, else 0, over the shorter of the two pixel runs. Then blue
// and red are swapped. The colour bitmap must hold width * height pixels.
Result<Image> icon_image_from_bgra(std::vector<std::uint8_t> bgra, std::span<const std::uint8_t> mask_bgra,
                                   std::uint32_t width, std::uint32_t height);

// An icon group (ICO file) is a directory of images of several sizes, each a
// PNG or a device-independent bitmap.
inline constexpr std::size_t ICON_GROUP_HEADER_SIZE = 6, ICON_GROUP_ENTRY_SIZE = 16;
struct IconGroupEntry {
    std::size_t index;   // in the directory
    std::size_t offset;  // of the image's bytes
    std::size_t length;
};
// True when the bytes start with an icon group's header.
bool is_icon_group(std::span<const std::uint8_t> bytes);
// The group's image closest to the wanted size: that size, else the smallest
// larger one, else the largest; none when no entry is usable.
std::optional<IconGroupEntry> icon_group_pick(std::span<const std::uint8_t> bytes, std::uint32_t wanted);
// True when the bytes start with the PNG signature.
bool is_png(std::span<const std::uint8_t> bytes);

inline constexpr std::string_view ICON_GROUP_INVALID = "the icon group holds no usable image";
// What a system image decoder is given for an icon group: the bytes of the
// entry icon_group_pick chooses when it is a PNG, else an icon group of that
// one bitmap entry. Bytes that are no icon group are given as they are.
[[nodiscard]] Result<std::vector<std::uint8_t>> icon_group_image(std::span<const std::uint8_t> bytes,
                                                                 std::uint32_t wanted);

}  // namespace platform
