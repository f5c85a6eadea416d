// The image and resources groups as the main window's page calls them: images
// held by resource id, their pixels and size, and closed ids.
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "page_calls.h"

namespace {

using namespace quillo::testing;
using platform::Json;

// Red, green, blue and half-transparent white.
const std::vector<std::uint8_t> PIXELS = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

std::vector<std::uint8_t> png_of(const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    EXPECT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<std::uint8_t> out(size);
    EXPECT_TRUE(png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr));
    out.resize(size);
    return out;
}

// An icon group of one 1x1 PNG image and the 2x2 one.
std::vector<std::uint8_t> ico_of(const std::vector<std::uint8_t>& small, const std::vector<std::uint8_t>& large) {
    std::vector<std::uint8_t> out = {0, 0, 1, 0, 2, 0};
    auto le32 = [&](std::size_t v) { for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(v >> (8 * b))); };
    std::size_t offset = 6 + 2 * 16;
    for (const auto* image : {&small, &large}) {
        const std::uint8_t side = image == &small ? 1 : 2;
        out.insert(out.end(), {side, side, 0, 0, 1, 0, 32, 0});
        le32(image->size());
        le32(offset);
        offset += image->size();
    }
    out.insert(out.end(), small.begin(), small.end());
    out.insert(out.end(), large.begin(), large.end());
    return out;
}

class ImageCommands : public PageCalls {
protected:
    // The resource id of a new image, or 0.
    std::uint32_t made(const PageAnswer& answer) {
        EXPECT_TRUE(answer.ok && answer.value.is_number_unsigned()) << answer.value.dump();
        return answer.ok && answer.value.is_number_unsigned() ? answer.value.get<std::uint32_t>() : 0;
    }
    void expect_pixels(std::uint32_t rid, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
        EXPECT_EQ(call("main", "plugin:image|size", {{"rid", rid}}), ok({{"width", width}, {"height", height}}));
        EXPECT_EQ(call("main", "plugin:image|rgba", {{"rid", rid}}), ok(rgba));
    }
};

TEST_F(ImageCommands, ImagesFromPixelsBytesAndFilesKeepTheirPixels) {
    const auto png = png_of(PIXELS, 2, 2);
    const auto ico = ico_of(png_of({9, 9, 9, 255}, 1, 1), png);
    expect_pixels(made(call("main", "plugin:image|new", {{"rgba", PIXELS}, {"width", 2}, {"height", 2}})), 2, 2, PIXELS);
    expect_pixels(made(call("main", "plugin:image|from_bytes", {{"bytes", png}})), 2, 2, PIXELS);
    expect_pixels(made(call("main", "plugin:image|from_bytes", {{"bytes", ico}})), 2, 2, PIXELS);  // the largest
    const auto file = home_ / "picture.ico";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    expect_pixels(made(call("main", "plugin:image|from_path", {{"path", file.string()}})), 2, 2, PIXELS);
}

TEST_F(ImageCommands, FaultsOfImagesAndArguments) {
    const std::vector<std::uint8_t> jpeg_start = {0xff, 0xd8, 0xff, 0xe0};
    auto cut_png = png_of(PIXELS, 2, 2);
    cut_png.resize(20);
    std::vector<std::tuple<std::string, Json, std::string>> cases = {
        {"new", {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}}, "the pixel data holds 3 bytes, 4 expected for 1x1 RGBA"},
        {"new", {{"rgba", {1, 2, 3, 256}}, {"width", 1}, {"height", 1}}, invalid("new", "rgba", "invalid type, expected a sequence of bytes")},
        {"new", {{"rgba", Json::array()}, {"height", 1}}, missing("new", "width")},
        {"from_bytes", {{"bytes", jpeg_start}}, "unsupported image format: only PNG and ICO images can be read"},
        {"from_bytes", {{"bytes", "iVBOR"}}, invalid("from_bytes", "bytes", "invalid type, expected a sequence of bytes")},
        {"from_path", {{"path", home_.string()}}, fmt::format("cannot read `{}`: Is a directory", home_.string())},
        {"rgba", {{"rid", 999}}, "resource id 999 not found"},
        {"size", Json::object(), missing("size", "rid")},
    };
#ifndef _WIN32
    cases.push_back({"from_path", {{"path", (home_ / "absent.png").string()}},
                     fmt::format("cannot read `{}`: No such file or directory", (home_ / "absent.png").string())});
    // A FIFO would block a plain read until a writer came (Windows has no
    // named pipes in folders).
    const auto fifo = home_ / "picture.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"from_path", {{"path", fifo.string()}}, fmt::format("cannot read `{}`: not a regular file", fifo.string())});
#endif
    for (const auto& [command, args, text] : cases)
        EXPECT_EQ(call("main", "plugin:image|" + command, args), failed(text)) << command;
#ifdef _WIN32
    // A missing file: the system's own description, worded per system.
    const auto absent = call("main", "plugin:image|from_path", {{"path", (home_ / "absent.png").string()}});
    ASSERT_FALSE(absent.ok);
    const std::string absent_prefix = fmt::format("cannot read `{}`: ", (home_ / "absent.png").string());
    ASSERT_TRUE(absent.value.is_string());
    EXPECT_TRUE(absent.value.get<std::string>().starts_with(absent_prefix)) << absent.value.dump();
    EXPECT_GT(absent.value.get<std::string>().size(), absent_prefix.size());
#endif
    // Bytes that are not a whole PNG: the decoder's own reason.
    auto cut = call("main", "plugin:image|from_bytes", {{"bytes", cut_png}});
    EXPECT_FALSE(cut.ok);
}

TEST_F(ImageCommands, AClosedIdAnswersAClearFailure) {
    const std::uint32_t rid = made(call("main", "plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
    const std::uint32_t other = made(call("main", "plugin:image|new", {{"rgba", {5, 6, 7, 8}}, {"width", 1}, {"height", 1}}));
    EXPECT_NE(rid, other);
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", rid}}), ok(nullptr));
    const std::string gone = fmt::format("resource id {} not found", rid);
    EXPECT_EQ(call("main", "plugin:image|size", {{"rid", rid}}), failed(gone));
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", rid}}), failed(gone));
    EXPECT_EQ(call("main", "plugin:image|rgba", {{"rid", other}}), ok(std::vector<int>{5, 6, 7, 8}));  // untouched
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", "x"}}),
              failed(invalid("close", "rid", "invalid value: \"x\", expected u32")));
}

}  // namespace
