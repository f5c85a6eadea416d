// The default icon from the program's icon group: the entry closest to the
// wanted size, PNG and bitmap entries, damaged directories.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/gtk/gtk_backend.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG of a square of one colour.
Bytes png(int size, std::uint8_t red) {
    GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, size, size);
    // gdk_pixbuf_fill takes 0xRRGGBBAA, so every pixel is (red, 0, 0, 255). The red value marks
    // which entry a test decoded.
    gdk_pixbuf_fill(pixbuf, (guint32(red) << 24) | 0x0000ffu);
    gchar* buffer = nullptr;
    gsize length = 0;
    gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &length, "png", nullptr, nullptr);
    Bytes bytes(buffer, buffer + length);
    g_free(buffer);
    g_object_unref(pixbuf);
    return bytes;
}

// A 32-bit bitmap entry (header, bottom-up BGRA rows, AND mask) of one colour.
Bytes bitmap(int size, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    Bytes b;
    auto put32 = [&b](std::uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(std::uint8_t(v >> (8 * i))); };
    auto put16 = [&b](std::uint16_t v) { b.push_back(std::uint8_t(v)), b.push_back(std::uint8_t(v >> 8)); };
    // The header is 40 bytes with width and height, and the height is doubled because an icon
    // entry's height covers the colour rows and the mask together. After those come 1 plane, 32
    // bits per pixel, no compression, and zeros for the rest.
    put32(40), put32(size), put32(size * 2), put16(1), put16(32), put32(0), put32(0), put32(0), put32(0), put32(0),
        put32(0);
    // Bytes go in B, G, R, A order. All rows are the same, so the bottom-up order does not change
    // the result.
    for (int p = 0; p < size * size; ++p) b.insert(b.end(), {blue, green, red, 0xff});
    // The mask has one bit per pixel, with each row padded to 4 bytes. For size 4 that is
    // (4+31)/32*4 = 4 bytes per row and 16 bytes in all. Every bit is zero.
    const int mask_row = ((size + 31) / 32) * 4;
    b.insert(b.end(), std::size_t(mask_row) * size, 0);
    return b;
}

struct Entry {
    int size;
    Bytes image;
    // When nonzero, this replaces the byte count written in the directory, so an entry can claim
    // data beyond the buffer.
    std::uint32_t length_override = 0;
};

Bytes group(const std::vector<Entry>& entries) {
    // A 6-byte header (reserved 0, type 1, entry count in one byte), then 16 bytes per entry, then
    // the images in entry order.
    Bytes out = {0, 0, 1, 0, std::uint8_t(entries.size()), 0};
    // The first image starts after the header and every entry. For three entries that is 6 + 48 =
    // 54.
    std::uint32_t offset = 6 + 16 * std::uint32_t(entries.size());
    Bytes images;
    for (const auto& e : entries) {
        const std::uint32_t length = e.length_override ? e.length_override : std::uint32_t(e.image.size());
        // A width or height byte of 0 stands for 256. The entry goes on with colour count 0,
        // reserved 0, 1 plane and 32 bits.
        Bytes entry = {std::uint8_t(e.size == 256 ? 0 : e.size), std::uint8_t(e.size == 256 ? 0 : e.size), 0, 0, 1, 0, 32, 0};
        // Byte count, then offset, both little-endian. The offset advances by the real image size,
        // not by the override, so later entries stay in place.
        for (std::uint32_t v : {length, offset + std::uint32_t(images.size())})
            for (int i = 0; i < 4; ++i) entry.push_back(std::uint8_t(v >> (8 * i)));
        out.insert(out.end(), entry.begin(), entry.end());
        images.insert(images.end(), e.image.begin(), e.image.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

TEST(IconGroup, TakesTheEntryClosestToTheWantedSize) {
    const Bytes icon = group({{16, png(16, 10)}, {48, png(48, 30)}, {32, png(32, 20)}});
    struct Case {
        std::uint32_t wanted, width;
        std::uint8_t red;
    } cases[] = {{32, 32, 20}, {16, 16, 10}, {24, 32, 20}, {40, 48, 30}, {64, 48, 30}, {8, 16, 10}};
    for (const auto& c : cases) {
        auto image = platform::gtk::decode_icon_group(icon, c.wanted);
        ASSERT_TRUE(image) << c.wanted << ": " << image.error().text;
        EXPECT_EQ(image->width, c.width) << c.wanted;
        EXPECT_EQ(image->height, c.width) << c.wanted;
        EXPECT_EQ(image->rgba.size(), std::size_t(c.width) * c.width * 4);
        EXPECT_EQ(image->rgba[0], c.red) << c.wanted;
        EXPECT_EQ(image->rgba[3], 0xff);
    }
}

TEST(IconGroup, DecodesBitmapEntries) {
    auto image = platform::gtk::decode_icon_group(group({{4, bitmap(4, 0x11, 0x22, 0x33)}, {32, png(32, 1)}}), 4);
    ASSERT_TRUE(image) << image.error().text;
    ASSERT_EQ(image->width, 4u);
    EXPECT_EQ((Bytes{image->rgba.begin(), image->rgba.begin() + 4}), (Bytes{0x33, 0x22, 0x11, 0xff}));
}

TEST(IconGroup, SkipsEntriesOutsideTheDataAndRefusesAGroupWithoutImages) {
    // The 32 entry claims more bytes than there are: the 16 one is used.
    auto image = platform::gtk::decode_icon_group(group({{16, png(16, 5)}, {32, png(32, 6), 1u << 20}}), 32);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image->width, 16u);

    EXPECT_FALSE(platform::gtk::decode_icon_group(group({{32, png(32, 6), 1u << 20}}), 32));
    EXPECT_FALSE(platform::gtk::decode_icon_group(group({}), 32));
    Bytes truncated = group({{16, png(16, 5)}});
    // 10 bytes is the 6-byte header plus only 4 of the entry's 16 directory bytes.
    truncated.resize(10);  // the directory itself is cut
    EXPECT_FALSE(platform::gtk::decode_icon_group(truncated, 32));
    // Shorter than the 6-byte header.
    EXPECT_FALSE(platform::gtk::decode_icon_group(Bytes{1, 2, 3}, 32));
}

TEST(IconGroup, APlainImageIsDecodedAsItIs) {
    // A bare PNG rather than a group, kept at its own 20 pixels even though 32 is asked for.
    auto image = platform::gtk::decode_icon_group(png(20, 9), 32);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image->width, 20u);
}

TEST(IconGroup, TheProgramsOwnIconGroupGivesTheStandardIconSize) {
    // The environment must name the source tree, where config/icons/icon.ico is read.
    const char* source = std::getenv("QUILLO_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/config/icons/icon.ico", std::ios::binary);
    ASSERT_TRUE(file);
    Bytes bytes{std::istreambuf_iterator<char>(file), {}};
    auto image = platform::gtk::decode_icon_group(bytes, 32);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image->width, 32u);
    EXPECT_EQ(image->height, 32u);
}

}  // namespace
