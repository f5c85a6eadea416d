// The program's icon and image decoding with the Windows Imaging Component:
// the system's own decoders read PNG files and every entry kind of an icon
// group (PNG and bitmap entries alike), so no image library is linked. The
// default window icon is the program's icon at the system's icon size, read
// back from the icon the system made of it.
#include "platform/win32/webview2_com.h"
// (keep: after <windows.h>)
#include <wincodec.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace platform {
namespace {

constexpr std::string_view IMAGE_UNREADABLE = "cannot decode the image: {}";
constexpr std::string_view IMAGE_EMPTY = "the image holds no picture";
constexpr std::string_view MONOCHROME_ICON = "monochrome icons are not supported";
constexpr std::string_view SCAN_LINES_COPIED = "GetDIBits copied {} of {} scan lines: {}";

using win32::Com;

Error image_error(HRESULT hr) {
    return Error{fmt::format(fmt::runtime(IMAGE_UNREADABLE), win32::system_error_text(static_cast<DWORD>(hr)))};
}

Result<Image> decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty() || bytes.size() > 0xFFFFFFFFu) return fail(std::string(IMAGE_EMPTY));
    // COM on the calling thread for the length of one decode (any thread may decode).
    win32::ComScope com(COINIT_MULTITHREADED);
    Com<IWICImagingFactory> factory;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                  reinterpret_cast<void**>(factory.put()));
    if (FAILED(hr)) return std::unexpected(image_error(hr));
    Com<IWICStream> stream;
    if (FAILED(hr = factory->CreateStream(stream.put()))) return std::unexpected(image_error(hr));
    // The stream reads the caller's bytes in place; the decoder is done with them before returning.
    if (FAILED(hr = stream->InitializeFromMemory(const_cast<BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()))))
        return std::unexpected(image_error(hr));
    Com<IWICBitmapDecoder> decoder;
    if (FAILED(hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                     decoder.put())))
        return std::unexpected(image_error(hr));
    UINT frames = 0;
    if (FAILED(hr = decoder->GetFrameCount(&frames))) return std::unexpected(image_error(hr));
    if (frames == 0) return fail(std::string(IMAGE_EMPTY));
    // An icon group holds one frame per size: the largest is taken.
    UINT best = 0;
    std::uint64_t best_area = 0;
    for (UINT i = 0; i < frames; ++i) {
        Com<IWICBitmapFrameDecode> frame;
        UINT w = 0, h = 0;
        if (FAILED(decoder->GetFrame(i, frame.put())) || FAILED(frame->GetSize(&w, &h))) continue;
        if (std::uint64_t{w} * h > best_area) {
            best_area = std::uint64_t{w} * h;
            best = i;
        }
    }
    if (best_area == 0) return fail(std::string(IMAGE_EMPTY));
    Com<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(best, frame.put()))) return std::unexpected(image_error(hr));
    Com<IWICBitmapSource> bgra;
    if (FAILED(hr = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.get(), bgra.put())))
        return std::unexpected(image_error(hr));
    UINT w = 0, h = 0;
    if (FAILED(hr = bgra->GetSize(&w, &h))) return std::unexpected(image_error(hr));
    Image image;
    image.width = w;
    image.height = h;
    image.rgba.resize(std::size_t{w} * h * 4);
    if (FAILED(hr = bgra->CopyPixels(nullptr, w * 4, static_cast<UINT>(image.rgba.size()), image.rgba.data())))
        return std::unexpected(image_error(hr));
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

}  // namespace

namespace win32 {

Result<Image> program_icon_image(int width, int height) {
    // The system picks the group's image for the size (scaling the nearest).
    auto icon = static_cast<HICON>(LoadImageW(module(), MAKEINTRESOURCEW(PROGRAM_ICON), IMAGE_ICON, width, height,
                                              LR_DEFAULTCOLOR));
    if (!icon) return std::unexpected(last_error());
    ICONINFO info{};
    const bool got = GetIconInfo(icon, &info) != FALSE;
    const DWORD info_error = got ? ERROR_SUCCESS : GetLastError();
    DestroyIcon(icon);
    if (!got) return std::unexpected(system_error(info_error));
    struct Bitmaps {
        ICONINFO& info;
        ~Bitmaps() {
            if (info.hbmColor) DeleteObject(info.hbmColor);
            if (info.hbmMask) DeleteObject(info.hbmMask);
        }
    } release{info};
    if (!info.hbmColor) return fail(std::string(MONOCHROME_ICON));
    const auto w = static_cast<std::uint32_t>(width), h = static_cast<std::uint32_t>(height);
    // 32-bit pixels, rows from the top (a negative height), blue first.
    auto read = [w, h](HBITMAP bitmap) -> Result<std::vector<std::uint8_t>> {
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof bmi.bmiHeader;
        bmi.bmiHeader.biWidth = static_cast<LONG>(w);
        bmi.bmiHeader.biHeight = -static_cast<LONG>(h);
        bmi.bmiHeader.biPlanes = 1;
        bmi.bmiHeader.biBitCount = 32;
        bmi.bmiHeader.biCompression = BI_RGB;
        std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
        HDC dc = CreateCompatibleDC(nullptr);
        const int lines = GetDIBits(dc, bitmap, 0, h, pixels.data(), &bmi, DIB_RGB_COLORS);
        const DWORD error = GetLastError();
        if (dc) DeleteDC(dc);
        if (lines != static_cast<int>(h))
            return fail(fmt::format(fmt::runtime(SCAN_LINES_COPIED), std::max(lines, 0), h, system_error_text(error)));
        return pixels;
    };
    auto pixels = read(info.hbmColor);
    if (!pixels) return std::unexpected(pixels.error());
    Image image;
    image.width = w;
    image.height = h;
    image.rgba = std::move(*pixels);
    const bool any_alpha = [&] {
        for (std::size_t i = 3; i < image.rgba.size(); i += 4)
            if (image.rgba[i]) return true;
        return false;
    }();
    if (!any_alpha && info.hbmMask) {
        // No alpha at all: the mask gives the transparency, opaque where it is black.
        auto mask = read(info.hbmMask);
        if (!mask) return std::unexpected(mask.error());
        const std::size_t n = std::min(image.rgba.size(), mask->size()) / 4;
        for (std::size_t p = 0; p < n; ++p) image.rgba[p * 4 + 3] = (*mask)[p * 4] == 0 ? 255 : 0;
    }
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

HICON program_icon(int width_metric, int height_metric) {
    return static_cast<HICON>(LoadImageW(module(), MAKEINTRESOURCEW(PROGRAM_ICON), IMAGE_ICON,
                                         GetSystemMetrics(width_metric), GetSystemMetrics(height_metric),
                                         LR_DEFAULTCOLOR | LR_SHARED));
}

}  // namespace win32

namespace native {

Result<Image> image_decode(std::span<const std::uint8_t> bytes) { return decode(bytes); }

Result<Image> load_default_window_icon() {
    auto metric = [](int index) {
        int value = GetSystemMetrics(index);
        return value > 0 ? value : 32;
    };
    return win32::program_icon_image(metric(SM_CXICON), metric(SM_CYICON));
}

}  // namespace native
}  // namespace platform
