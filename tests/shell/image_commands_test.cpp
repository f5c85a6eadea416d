// The image and resources groups as the main window's page calls them: images
// held by resource id, their pixels and size, and closed ids.
#include <png.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "page_calls.h"

namespace {

using namespace quillo::testing;
using platform::Json;

// Red, green, blue and half-transparent white.
const std::vector<std::uint8_t> PIXELS = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};

// libpng's simplified API is used in two passes: a first call with a null buffer reports the
// encoded size, a second one writes into a buffer of that size, and the vector is then trimmed to
// the size actually written. A row stride of 0 lets libpng derive it from the width.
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
    // The ICO header fields are reserved 0, type 1 (icon) and a count of 2, each as a
    // little-endian 16-bit value.
    std::vector<std::uint8_t> out = {0, 0, 1, 0, 2, 0};
    auto le32 = [&](std::size_t v) { for (int b = 0; b < 4; ++b) out.push_back(std::uint8_t(v >> (8 * b))); };
    // Image data begins after the 6-byte header and the two 16-byte directory entries, at byte 38.
    std::size_t offset = 6 + 2 * 16;
    for (const auto* image : {&small, &large}) {
        const std::uint8_t side = image == &small ? 1 : 2;
        // Each directory entry holds width and height, no palette, a reserved byte, 1 plane and 32
        // bits per pixel; its byte size and data offset are appended next.
        out.insert(out.end(), {side, side, 0, 0, 1, 0, 32, 0});
        le32(image->size());
        le32(offset);
        offset += image->size();
    }
    out.insert(out.end(), small.begin(), small.end());
    out.insert(out.end(), large.begin(), large.end());
    return out;
}

// A PNG of width x height transparent pixels, compressed row by row so that
// the test never holds the decoded size.
std::vector<std::uint8_t> blank_png(std::uint32_t width, std::uint32_t height) {
    // The PNG signature; chunks follow, each as a big-endian length, the 4-byte type, the data and
    // a CRC-32 over type and data.
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t n) {
        for (int b = 3; b >= 0; --b) v.push_back(std::uint8_t(n >> (8 * b)));
    };
    auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        be32(out, std::uint32_t(data.size()));
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        be32(out, std::uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
    };
    std::vector<std::uint8_t> header;
    be32(header, width);
    be32(header, height);
    // The last three bytes are compression, filter and interlace method 0.
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", header);
    z_stream z{};
    EXPECT_EQ(deflateInit(&z, 1), Z_OK);
    // Each scanline is one filter byte (0, none) plus width x 4 zero bytes, all fully transparent;
    // for width 4097 that is 16389 bytes, and the same row is fed height times.
    std::vector<std::uint8_t> row(std::size_t(width) * 4 + 1, 0), compressed, buffer(1 << 16);
    // The loop runs height + 1 times: the extra pass feeds no input and flushes with Z_FINISH. The
    // inner loop keeps draining while deflate fills the whole 64 KiB buffer.
    for (std::uint32_t y = 0; y <= height; ++y) {
        z.next_in = row.data();
        z.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    // All compressed rows go into a single IDAT chunk.
    chunk("IDAT", compressed);
    chunk("IEND", {});
    return out;
}

class ImageCommands : public PageCalls {
protected:
    // The resource id of a new image, or 0.
    std::uint32_t made(const PageAnswer& answer) {
        EXPECT_TRUE(answer.ok && answer.value.is_number_unsigned()) << answer.value.dump();
        return answer.ok && answer.value.is_number_unsigned() ? answer.value.get<std::uint32_t>() : 0;
    }
    // Size and pixels are read back through two separate commands; the pixels come back as a
    // binary JSON value, not an array of numbers.
    void expect_pixels(std::uint32_t rid, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
        EXPECT_EQ(call("main", "plugin:image|size", {{"rid", rid}}), ok({{"width", width}, {"height", height}}));
        EXPECT_EQ(call("main", "plugin:image|rgba", {{"rid", rid}}), ok(Json::binary(rgba)));
    }
};

TEST_F(ImageCommands, ImagesFromPixelsBytesAndFilesKeepTheirPixels) {
    const auto png = png_of(PIXELS, 2, 2);
    const auto ico = ico_of(png_of({9, 9, 9, 255}, 1, 1), png);
    expect_pixels(made(call("main", "plugin:image|new", {{"rgba", PIXELS}, {"width", 2}, {"height", 2}})), 2, 2, PIXELS);
    expect_pixels(made(call("main", "plugin:image|from_bytes", {{"bytes", png}})), 2, 2, PIXELS);
    // The icon group holds a 1x1 and a 2x2 image, and the 2x2 one is the image expected back.
    expect_pixels(made(call("main", "plugin:image|from_bytes", {{"bytes", ico}})), 2, 2, PIXELS);  // the largest
    const auto file = home_ / "picture.ico";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(ico.data()), std::streamsize(ico.size()));
    expect_pixels(made(call("main", "plugin:image|from_path", {{"path", file.string()}})), 2, 2, PIXELS);
}

TEST_F(ImageCommands, PixelsAndImageBytesTravelAsRawBytes) {
    const auto png = png_of(PIXELS, 2, 2);
    // The header name `Width` is capitalised here and still accepted, so header names are matched
    // regardless of case.
    expect_pixels(made(call_bytes("main", "plugin:image|new", PIXELS, {{"Width", "2"}, {"height", "2"}})), 2, 2, PIXELS);
    expect_pixels(made(call_bytes("main", "plugin:image|from_bytes", png)), 2, 2, PIXELS);
    // A negative height is reported the same way as a missing one; the last case gives 16 bytes
    // for 2 x 1 x 4 = 8 expected.
    const std::tuple<platform::HeaderMap, std::string> faults[] = {
        {{{"height", "2"}}, "a bytes payload needs the header `width` (a number of pixels)"},
        {{{"width", "2"}, {"height", "-2"}}, "a bytes payload needs the header `height` (a number of pixels)"},
        {{{"width", "2"}, {"height", "1"}}, "the pixel data holds 16 bytes, 8 expected for 2x1 RGBA"},
    };
    for (const auto& [headers, text] : faults)
        EXPECT_EQ(call_bytes("main", "plugin:image|new", PIXELS, headers), failed(text)) << text;
}

// Sizes are checked before anything is decoded or kept, without overflow.
TEST_F(ImageCommands, ImagesBeyondTheBoundsAreRefusedBeforeDecoding) {
    // The limit of 16777216 pixels equals 4096 x 4096.
    const auto too_large = [](std::uint64_t w, std::uint64_t h) {
        return failed(fmt::format("image too large: {}x{} pixels, at most 16777216 pixels", w, h));
    };
    // The byte count of width x height x 4 wraps to 0 and to 4 in 64 bits.
    EXPECT_EQ(call("main", "plugin:image|new", {{"rgba", Json::array()}, {"width", 1u << 31}, {"height", 1u << 31}}),
              too_large(1u << 31, 1u << 31));
    // 2147418113 = 2^31 - 65535 and 2147549185 = 2^31 + 65537, whose product is 2^62 + 1; times 4
    // that is 2^64 + 4, so the 4 bytes given would match a wrapped count.
    EXPECT_EQ(call("main", "plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 2147418113u}, {"height", 2147549185u}}),
              too_large(2147418113u, 2147549185u));
    // 4097 x 4096 = 16781312 pixels, 4096 over the limit.
    EXPECT_EQ(call("main", "plugin:image|new", {{"rgba", Json::array()}, {"width", 4097}, {"height", 4096}}),
              too_large(4097, 4096));
    // At the bound the size passes: only the bytes are missing.
    EXPECT_EQ(call("main", "plugin:image|new", {{"rgba", Json::array()}, {"width", 4096}, {"height", 4096}}),
              failed("the pixel data holds 0 bytes, 67108864 expected for 4096x4096 RGBA"));
    // A small file of a large image, alone and in an icon group.
    const auto big = blank_png(4097, 4096);
    // The encoded file stays under 1 MiB, while its decoded pixels would take 4097 x 4096 x 4
    // bytes, about 67 MB, so the refusal must come from the header alone.
    EXPECT_LT(big.size(), std::size_t{1} << 20);
    EXPECT_EQ(call_bytes("main", "plugin:image|from_bytes", big), too_large(4097, 4096));
    EXPECT_EQ(call_bytes("main", "plugin:image|from_bytes", ico_of(png_of({9, 9, 9, 255}, 1, 1), big)),
              too_large(4097, 4096));
    const auto file = home_ / "large.png";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(big.data()), std::streamsize(big.size()));
    EXPECT_EQ(call("main", "plugin:image|from_path", {{"path", file.string()}}), too_large(4097, 4096));
    // Nothing was kept: the next image gets the first id.
    EXPECT_EQ(call("main", "plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}), ok(1));
}

TEST_F(ImageCommands, FaultsOfImagesAndArguments) {
    const std::vector<std::uint8_t> jpeg_start = {0xff, 0xd8, 0xff, 0xe0};
    auto cut_png = png_of(PIXELS, 2, 2);
    // Only the signature and part of the IHDR chunk remain.
    cut_png.resize(20);
    // A value of 256 does not fit in a byte, and a string is refused where a byte sequence is
    // expected.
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
    // The FIFO gets the name of an ordinary PNG, so it is refused for its file type, not for its
    // name.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    cases.push_back({"from_path", {{"path", fifo.string()}}, fmt::format("cannot read `{}`: not a regular file", fifo.string())});
#endif
    for (const auto& [command, args, text] : cases)
        EXPECT_EQ(call("main", "plugin:image|" + command, args), failed(text)) << command;
#ifdef _WIN32
    // A missing file: the system's own description, worded per system.
    const auto absent = call("main", "plugin:image|from_path", {{"path", (home_ / "absent.png").string()}});
    // On Windows only the prefix is fixed; a nonempty reason must follow it.
    ASSERT_FALSE(absent.ok);
    const std::string absent_prefix = fmt::format("cannot read `{}`: ", (home_ / "absent.png").string());
    ASSERT_TRUE(absent.value.is_string());
    EXPECT_TRUE(absent.value.get<std::string>().starts_with(absent_prefix)) << absent.value.dump();
    EXPECT_GT(absent.value.get<std::string>().size(), absent_prefix.size());
#endif
    // Bytes that are not a whole PNG: the decoder's own reason.
    auto cut = call("main", "plugin:image|from_bytes", {{"bytes", cut_png}});
    // Only the failure is checked, since the reason text comes from the decoder.
    EXPECT_FALSE(cut.ok);
}

TEST_F(ImageCommands, AClosedIdAnswersAClearFailure) {
    const std::uint32_t rid = made(call("main", "plugin:image|new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}));
    const std::uint32_t other = made(call("main", "plugin:image|new", {{"rgba", {5, 6, 7, 8}}, {"width", 1}, {"height", 1}}));
    EXPECT_NE(rid, other);
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", rid}}), ok(nullptr));
    const std::string gone = fmt::format("resource id {} not found", rid);
    EXPECT_EQ(call("main", "plugin:image|size", {{"rid", rid}}), failed(gone));
    // A second close of the same id fails with the same message as any use of it.
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", rid}}), failed(gone));
    EXPECT_EQ(call("main", "plugin:image|rgba", {{"rid", other}}), ok(Json::binary({5, 6, 7, 8})));  // untouched
    // A string id is refused by argument parsing, before any resource lookup.
    EXPECT_EQ(call("main", "plugin:resources|close", {{"rid", "x"}}),
              failed(invalid("close", "rid", "invalid value: \"x\", expected u32")));
}

}  // namespace
