// The program's icon and image decoding with the Windows Imaging Component:
// the system's own decoders read PNG files and every entry kind of an icon
// group (PNG and bitmap entries alike), so no image library is linked.
#include "platform/win32/webview2_com.h"
// (keep: after <windows.h>)
#include <wincodec.h>

#include <fmt/format.h>

#include <cstring>

namespace platform {
namespace {

constexpr std::string_view IMAGE_UNREADABLE = "cannot decode the image: {}";
constexpr std::string_view IMAGE_EMPTY = "the image holds no picture";
constexpr std::string_view NO_PROGRAM_ICON = "the program has no icon resource";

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

HICON program_icon(int width_metric, int height_metric) {
    return static_cast<HICON>(LoadImageW(module(), MAKEINTRESOURCEW(PROGRAM_ICON), IMAGE_ICON,
                                         GetSystemMetrics(width_metric), GetSystemMetrics(height_metric),
                                         LR_DEFAULTCOLOR | LR_SHARED));
}

}  // namespace win32

namespace native {

Result<Image> image_decode(std::span<const std::uint8_t> bytes) { return decode(bytes); }

// The icon group resource is rebuilt as an icon file (each entry's offset in
// place of its resource number) and decoded like any other.
Result<Image> load_default_window_icon() {
    HMODULE module = win32::module();
    HRSRC group_res = FindResourceW(module, MAKEINTRESOURCEW(win32::PROGRAM_ICON), MAKEINTRESOURCEW(14));
    HGLOBAL group_data = group_res ? LoadResource(module, group_res) : nullptr;
    const auto* group = group_data ? static_cast<const std::uint8_t*>(LockResource(group_data)) : nullptr;
    DWORD group_size = group_res ? SizeofResource(module, group_res) : 0;
    if (!group || group_size < 6) return fail(std::string(NO_PROGRAM_ICON));
    std::uint16_t count = static_cast<std::uint16_t>(group[4] | (group[5] << 8));
    constexpr std::size_t GROUP_ENTRY = 14, FILE_ENTRY = 16;
    if (group_size < 6 + std::size_t{count} * GROUP_ENTRY) return fail(std::string(NO_PROGRAM_ICON));
    std::vector<std::uint8_t> file(group, group + 6);
    file.resize(6 + std::size_t{count} * FILE_ENTRY);
    std::vector<std::uint8_t> images;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* entry = group + 6 + i * GROUP_ENTRY;
        WORD id = static_cast<WORD>(entry[12] | (entry[13] << 8));
        HRSRC res = FindResourceW(module, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(3));
        HGLOBAL data = res ? LoadResource(module, res) : nullptr;
        const auto* bytes = data ? static_cast<const std::uint8_t*>(LockResource(data)) : nullptr;
        if (!bytes) return fail(std::string(NO_PROGRAM_ICON));
        DWORD size = SizeofResource(module, res);
        std::uint32_t offset = static_cast<std::uint32_t>(file.size() + images.size());
        std::uint8_t* out = file.data() + 6 + i * FILE_ENTRY;
        std::memcpy(out, entry, 8);  // sizes, colours, planes, bit count
        for (int b = 0; b < 4; ++b) {
            out[8 + b] = static_cast<std::uint8_t>(size >> (8 * b));
            out[12 + b] = static_cast<std::uint8_t>(offset >> (8 * b));
        }
        images.insert(images.end(), bytes, bytes + size);
    }
    file.insert(file.end(), images.begin(), images.end());
    return decode(file);
}

}  // namespace native
}  // namespace platform
