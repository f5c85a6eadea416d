// The default window icon's pixel rules and the program's resource table.
#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "platform/icon.h"
#include "platform/resources.h"

namespace platform {

namespace {
constexpr std::string_view PIXEL_COUNT_MISMATCH = "the colour bitmap holds {} bytes, {} expected";

std::atomic<const ProgramResource*> resources_data{nullptr};
std::atomic<std::size_t> resources_size{0};
}  // namespace

std::uint32_t icon_dimension_from_metric(int metric) {
    return metric <= 0 ? FALLBACK_ICON_SIZE : static_cast<std::uint32_t>(metric);
}

Result<Image> icon_image_from_bgra(std::vector<std::uint8_t> bgra, std::span<const std::uint8_t> mask_bgra,
                                   std::uint32_t width, std::uint32_t height) {
    const std::size_t expected = std::size_t{width} * height * 4;
    if (bgra.size() != expected) return fail(fmt::format(fmt::runtime(PIXEL_COUNT_MISMATCH), bgra.size(), expected));
    bool any_alpha = false;
    for (std::size_t i = 3; i < bgra.size(); i += 4) any_alpha = any_alpha || bgra[i] != 0;
    if (!any_alpha) {
        std::size_t pixels = std::min(bgra.size(), mask_bgra.size()) / 4;
        for (std::size_t p = 0; p < pixels; ++p) bgra[p * 4 + 3] = mask_bgra[p * 4] == 0 ? 255 : 0;
    }
    for (std::size_t i = 0; i + 3 < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
    return Image{std::move(bgra), width, height};
}

void program_resources_install(std::span<const ProgramResource> table) {
    resources_size.store(0);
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
