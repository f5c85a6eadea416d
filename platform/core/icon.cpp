// The default window icon's pixel rules and the program's resource table.
#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "platform/icon.h"
#include "platform/resources.h"

namespace platform {

namespace {
// Filled with the bitmap's actual byte count, then the expected one.
constexpr std::string_view PIXEL_COUNT_MISMATCH = "the colour bitmap holds {} bytes, {} expected";

// The table set by program_resources_install, kept as a pointer and a length in two separate
// atomics; null until the first install.
std::atomic<const ProgramResource*> resources_data{nullptr};
std::atomic<std::size_t> resources_size{0};
}  // namespace

// A non-positive metric falls back to FALLBACK_ICON_SIZE, so 0 or -1 give that size and 48 gives
// 48.
std::uint32_t icon_dimension_from_metric(int metric) {
    return metric <= 0 ? FALLBACK_ICON_SIZE : static_cast<std::uint32_t>(metric);
}

Result<Image> icon_image_from_bgra(std::vector<std::uint8_t> bgra, std::span<const std::uint8_t> mask_bgra,
                                   std::uint32_t width, std::uint32_t height) {
    // Four bytes per pixel, so a 16 by 16 icon needs 1024 bytes; any other length fails before the
    // buffer is touched.
    const std::size_t expected = std::size_t{width} * height * 4;
    if (bgra.size() != expected) return fail(fmt::format(fmt::runtime(PIXEL_COUNT_MISMATCH), bgra.size(), expected));
    bool any_alpha = false;
    for (std::size_t i = 3; i < bgra.size(); i += 4) any_alpha = any_alpha || bgra[i] != 0;
    // With every alpha byte zero, alpha comes from the mask instead: a mask pixel whose first byte
    // is zero makes its pixel opaque (255), any other value makes it transparent. Only as many
    // pixels as both buffers hold are rewritten.
    if (!any_alpha) {
        std::size_t pixels = std::min(bgra.size(), mask_bgra.size()) / 4;
        for (std::size_t p = 0; p < pixels; ++p) bgra[p * 4 + 3] = mask_bgra[p * 4] == 0 ? 255 : 0;
    }
    // Swapping bytes 0 and 2 of each pixel turns BGRA order into RGBA.
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return Image{std::move(bgra), width, height};
}

namespace {
std::uint32_t le16(std::span<const std::uint8_t> b, std::size_t at) { return std::uint32_t(b[at] | b[at + 1] << 8); }
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }
}  // namespace

bool is_icon_group(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= ICON_GROUP_HEADER_SIZE && le16(bytes, 0) == 0 && le16(bytes, 2) == 1;
}

std::optional<IconGroupEntry> icon_group_pick(std::span<const std::uint8_t> bytes, std::uint32_t wanted) {
    if (!is_icon_group(bytes)) return std::nullopt;
    const std::size_t count = le16(bytes, 4);
    // With no entries, or fewer bytes than the header plus count entries, there is nothing to
    // pick.
    if (count == 0 || bytes.size() < ICON_GROUP_HEADER_SIZE + count * ICON_GROUP_ENTRY_SIZE) return std::nullopt;
    // Lower ranks first: the wanted size, then larger ones growing, then
    // smaller ones shrinking.
    auto rank = [wanted](std::uint32_t size) {
        if (size == wanted) return std::pair<int, std::int64_t>{0, 0};
        return size > wanted ? std::pair<int, std::int64_t>{1, size} : std::pair<int, std::int64_t>{2, -std::int64_t(size)};
    };
    std::optional<IconGroupEntry> best;
    std::pair<int, std::int64_t> best_rank;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = ICON_GROUP_HEADER_SIZE + i * ICON_GROUP_ENTRY_SIZE;
        const std::uint32_t size = bytes[at] ? bytes[at] : 256;  // 0 stands for 256
        const std::uint64_t length = le32(bytes, at + 8), offset = le32(bytes, at + 12);
        // Entries whose image is empty or runs past the buffer are skipped; the sum is taken in 64
        // bits, so two 32-bit fields cannot wrap.
        if (length == 0 || offset + length > bytes.size()) continue;
        // Pairs compare lexicographically and only a strictly lower rank replaces best, so among
        // equal sizes the first entry wins. For wanted 32 and sizes 16, 64, 48 the ranks are
        // (2,-16), (1,64), (1,48), and 48 is chosen.
        if (!best || rank(size) < best_rank) best = IconGroupEntry{i, offset, length}, best_rank = rank(size);
    }
    return best;
}

bool is_png(std::span<const std::uint8_t> bytes) {
    constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= sizeof signature && std::equal(std::begin(signature), std::end(signature), bytes.begin());
}

Result<std::vector<std::uint8_t>> icon_group_image(std::span<const std::uint8_t> bytes, std::uint32_t wanted) {
    // Bytes that are not an icon group are returned whole.
    if (!is_icon_group(bytes)) return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    auto entry = icon_group_pick(bytes, wanted);
    if (!entry) return fail(std::string(ICON_GROUP_INVALID));
    auto image = bytes.subspan(entry->offset, entry->length);
    if (is_png(image)) return std::vector<std::uint8_t>(image.begin(), image.end());
    // The header, the chosen entry with its image's offset right after the
    // directory, then the image.
    const std::size_t at = ICON_GROUP_HEADER_SIZE + entry->index * ICON_GROUP_ENTRY_SIZE;
    std::vector<std::uint8_t> single(bytes.begin(), bytes.begin() + ICON_GROUP_HEADER_SIZE);
    // Bytes 4 and 5 hold the entry count, rewritten to 1.
    single[4] = 1, single[5] = 0;
    single.insert(single.end(), bytes.begin() + at, bytes.begin() + at + ICON_GROUP_ENTRY_SIZE);
    constexpr std::uint32_t offset = ICON_GROUP_HEADER_SIZE + ICON_GROUP_ENTRY_SIZE;
    // Writes that offset little-endian into bytes 12 to 15 of the copied entry, the field
    // icon_group_pick reads the image offset from.
    for (int b = 0; b < 4; ++b) single[ICON_GROUP_HEADER_SIZE + 12 + b] = std::uint8_t(offset >> (8 * b));
    single.insert(single.end(), image.begin(), image.end());
    return single;
}

void program_resources_install(std::span<const ProgramResource> table) {
    resources_size.store(0);
    // Zeroing the size before storing the pointer means a reader that loads the new pointer then
    // reads either zero or the new size, never the old one.
    resources_data.store(table.data());
    resources_size.store(table.size());
}

std::span<const std::uint8_t> program_resource(int id) {
    const ProgramResource* data = resources_data.load();
    std::size_t size = resources_size.load();
    if (!data) return {};
    for (std::size_t i = 0; i < size; ++i)
        if (data[i].id == id) return data[i].bytes;
    return {};
}

}  // namespace platform
