// Which image of an icon group a system decoder is given: the entry closest
// to the wanted size, a PNG entry as it is, a bitmap entry as a group of its
// own, and damaged directories refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/icon.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stand-ins for the entries' images: only their first bytes tell their kind.
Bytes png_like(std::uint8_t marker) { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', marker, marker}; }
Bytes bitmap_like(std::uint8_t marker) { return {40, 0, 0, 0, marker, marker, marker}; }

struct Entry {
    int size;  // 256 is written as 0
    Bytes image;
    std::uint32_t length_override = 0, offset_override = 0;
};

void put32(Bytes& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i)));
}

Bytes group(const std::vector<Entry>& entries) {
    Bytes out = {0, 0, 1, 0, std::uint8_t(entries.size()), 0};
    std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
    Bytes images;
    for (const auto& e : entries) {
        const std::uint8_t side = e.size == 256 ? 0 : std::uint8_t(e.size);
        out.insert(out.end(), {side, side, 0, 0, 1, 0, 32, 0});
        put32(out, e.length_override ? e.length_override : std::uint32_t(e.image.size()));
        put32(out, e.offset_override ? e.offset_override : offset + std::uint32_t(images.size()));
        images.insert(images.end(), e.image.begin(), e.image.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

TEST(IconGroupImage, GivesThePngEntryClosestToTheWantedSize) {
    const Bytes icon = group({{16, png_like(16)}, {48, png_like(48)}, {32, png_like(32)}, {256, png_like(0)}});
    struct Case {
        std::uint32_t wanted;
        std::uint8_t marker;
    } cases[] = {{32, 32}, {16, 16}, {24, 32}, {40, 48}, {64, 0}, {256, 0}, {300, 0}, {8, 16}};
    for (const auto& c : cases) {
        auto image = platform::icon_group_image(icon, c.wanted);
        ASSERT_TRUE(image) << c.wanted << ": " << image.error().text;
        EXPECT_EQ(*image, png_like(c.marker)) << "wanted " << c.wanted;
    }
}

TEST(IconGroupImage, GivesABitmapEntryAsAGroupOfItsOwn) {
    const Bytes bitmap = bitmap_like(7);
    const Bytes icon = group({{48, png_like(48)}, {16, bitmap}});
    auto image = platform::icon_group_image(icon, 16);
    ASSERT_TRUE(image) << image.error().text;
    // One entry, the chosen one's directory record with its image right after
    // the directory, then the image.
    Bytes expected = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0};
    put32(expected, std::uint32_t(bitmap.size()));
    put32(expected, 6 + 16);
    expected.insert(expected.end(), bitmap.begin(), bitmap.end());
    EXPECT_EQ(*image, expected);
    EXPECT_TRUE(platform::is_icon_group(*image));
    EXPECT_EQ(platform::icon_group_pick(*image, 16)->offset, 22u);
}

TEST(IconGroupImage, OtherBytesAreGivenAsTheyAre) {
    for (const Bytes& bytes : {png_like(1), Bytes{1, 2, 3}, Bytes{}}) {
        auto image = platform::icon_group_image(bytes, 32);
        ASSERT_TRUE(image);
        EXPECT_EQ(*image, bytes);
    }
}

TEST(IconGroupImage, UnusableEntriesAreSkippedAndAGroupWithoutAnyIsRefused) {
    const Bytes good = png_like(9);
    // Entries pointing past the end or holding nothing are passed over.
    auto skipped = platform::icon_group_image(
        group({{32, png_like(1), 1000}, {32, png_like(2), 0, 5000}, {16, good}}), 32);
    ASSERT_TRUE(skipped) << skipped.error().text;
    EXPECT_EQ(*skipped, good);

    Bytes truncated_directory = group({{16, good}, {32, good}});
    truncated_directory.resize(6 + 16);
    Bytes empty_entry = group({{16, {}}});
    const Bytes refused[] = {
        Bytes{0, 0, 1, 0, 0, 0},                                   // no entries
        truncated_directory,                                       // fewer records than it counts
        group({{16, png_like(1), 0xfffffff0u}}),                   // longer than the file
        group({{16, png_like(1), 0, 0xfffffff0u}}),                // starts past the end
        empty_entry,                                               // holds nothing
    };
    for (const auto& bytes : refused) {
        auto image = platform::icon_group_image(bytes, 16);
        ASSERT_FALSE(image) << bytes.size() << " bytes";
        EXPECT_EQ(image.error().text, platform::ICON_GROUP_INVALID);
    }
}

}  // namespace
