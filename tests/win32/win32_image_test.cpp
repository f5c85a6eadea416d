// Images through the system's decoders: PNG files and icon groups (PNG and
// bitmap entries, the largest taken) to RGBA in reading order, bad bytes as
// errors, and the program's own icon at the system's icon size read back
// from its resources.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

std::vector<std::uint8_t> icon_file(const std::string& name) {
    const char* source = std::getenv("QUILLO_SOURCE_DIR");
    EXPECT_NE(source, nullptr);
    std::ifstream in(std::string(source ? source : ".") + "/config/icons/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    for (int b = 0; b < 2; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

// A 32-bit bitmap entry of an icon file: rows bottom-up, blue first, then an
// all-zero mask (4 bytes a row for widths up to 32).
std::vector<std::uint8_t> bitmap_entry(unsigned w, unsigned h, const std::vector<std::uint8_t>& rgba_top_down) {
    std::vector<std::uint8_t> out;
    put32(out, 40);
    put32(out, w);
    put32(out, h * 2);
    put16(out, 1);
    put16(out, 32);
    for (int i = 0; i < 6; ++i) put32(out, 0);
    for (unsigned row = h; row-- > 0;)
        for (unsigned x = 0; x < w; ++x) {
            const std::uint8_t* p = &rgba_top_down[(row * w + x) * 4];
            out.insert(out.end(), {p[2], p[1], p[0], p[3]});
        }
    out.resize(out.size() + std::size_t{h} * 4, 0);
    return out;
}

struct Entry {
    unsigned w, h;
    std::vector<std::uint8_t> rgba;
};

std::vector<std::uint8_t> icon_of(const std::vector<Entry>& entries) {
    std::vector<std::uint8_t> dir, images;
    put16(dir, 0);
    put16(dir, 1);
    put16(dir, static_cast<unsigned>(entries.size()));
    std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * entries.size());
    for (const auto& e : entries) {
        auto bytes = bitmap_entry(e.w, e.h, e.rgba);
        dir.insert(dir.end(), {static_cast<std::uint8_t>(e.w), static_cast<std::uint8_t>(e.h), 0, 0});
        put16(dir, 1);
        put16(dir, 32);
        put32(dir, static_cast<std::uint32_t>(bytes.size()));
        put32(dir, offset + static_cast<std::uint32_t>(images.size()));
        images.insert(images.end(), bytes.begin(), bytes.end());
    }
    dir.insert(dir.end(), images.begin(), images.end());
    return dir;
}

TEST(Win32Image, BitmapEntriesOfAnIconGroupComeOutAsRgbaTopDownTheLargestTaken) {
    const std::vector<std::uint8_t> two_by_two = {
        255, 0, 0, 255, /**/ 0, 255, 0, 255,  // top row: red, green
        0, 0, 255, 255, /**/ 0, 0, 0, 0,      // bottom row: blue, clear
    };
    auto bytes = icon_of({{1, 1, {9, 9, 9, 255}}, {2, 2, two_by_two}, {1, 1, {7, 7, 7, 255}}});
    auto image = native::image_decode(bytes);
    ASSERT_TRUE(image) << image.error().text;
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 2u);
    EXPECT_EQ(image->rgba, two_by_two);
}

TEST(Win32Image, PngFilesAndTheProgramsIconFileDecodeAtTheirSize) {
    struct Case {
        const char* file;
        std::uint32_t size;
    } cases[] = {{"32x32.png", 32}, {"128x128@2x.png", 256}, {"icon.ico", 0}};
    for (const auto& c : cases) {
        auto bytes = icon_file(c.file);
        auto image = native::image_decode(bytes);
        ASSERT_TRUE(image) << c.file << ": " << image.error().text;
        if (c.size) {
            EXPECT_EQ(image->width, c.size) << c.file;
            EXPECT_EQ(image->height, c.size) << c.file;
        }
        EXPECT_EQ(image->rgba.size(), std::size_t{image->width} * image->height * 4) << c.file;
    }
}

TEST(Win32Image, BytesThatAreNoImageAreAnError) {
    std::vector<std::uint8_t> png = icon_file("32x32.png");
    png.resize(png.size() / 3);
    const std::vector<std::vector<std::uint8_t>> cases = {{}, {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'g'}, png};
    for (const auto& bytes : cases) {
        auto image = native::image_decode(bytes);
        ASSERT_FALSE(image) << bytes.size() << " bytes";
        EXPECT_FALSE(image.error().text.empty());
    }
}

// The image of one size in the program's icon file (PNG entries), decoded.
Image icon_file_image(std::uint32_t size) {
    const auto file = icon_file("icon.ico");
    auto u16 = [&](std::size_t at) { return static_cast<std::uint32_t>(file[at] | (file[at + 1] << 8)); };
    auto u32 = [&](std::size_t at) { return u16(at) | (u16(at + 2) << 16); };
    for (std::uint32_t i = 0; i < u16(4); ++i) {
        const std::size_t entry = 6 + 16 * std::size_t{i};
        const std::uint32_t width = file[entry] ? file[entry] : 256;
        if (width != size) continue;
        const std::vector<std::uint8_t> png(file.begin() + u32(entry + 12),
                                            file.begin() + u32(entry + 12) + u32(entry + 8));
        auto image = native::image_decode(png);
        EXPECT_TRUE(image) << size << ": " << image.error().text;
        return image ? *image : Image{};
    }
    ADD_FAILURE() << "the icon file has no image of " << size << " pixels";
    return {};
}

// The program's icon group (its resources are linked into this test) at the
// system's icon size: the image of that size, as the system made the icon.
TEST(Win32Image, TheDefaultWindowIconIsTheProgramsIconAtTheSystemsIconSize) {
    const int metric = GetSystemMetrics(SM_CXICON);
    const std::uint32_t size = metric > 0 ? static_cast<std::uint32_t>(metric) : 32;
    auto icon = native::load_default_window_icon();
    ASSERT_TRUE(icon) << icon.error().text;
    EXPECT_EQ(icon->width, size);
    EXPECT_EQ(icon->height, size);
    // 96 DPI here: the 32-pixel image, not the largest.
    if (GetDpiForSystem() == 96) EXPECT_EQ(size, 32u);
    const Image expected = icon_file_image(size);
    EXPECT_EQ(icon->width, expected.width);
    EXPECT_TRUE(icon->rgba == expected.rgba);
}

// At one and a half times the DPI the system's icon is 48 pixels: the
// group's 48-pixel image.
TEST(Win32Image, TheProgramsIconAtEachSizeOfItsGroupIsThatImage) {
    for (std::uint32_t size : {16u, 32u, 48u, 64u}) {
        auto icon = win32::program_icon_image(static_cast<int>(size), static_cast<int>(size));
        ASSERT_TRUE(icon) << size << ": " << icon.error().text;
        EXPECT_EQ(icon->width, size);
        EXPECT_EQ(icon->height, size);
        EXPECT_EQ(icon->rgba.size(), std::size_t{size} * size * 4);
        EXPECT_TRUE(icon->rgba == icon_file_image(size).rgba) << size;
    }
}

}  // namespace
