// The program's resources, read back from an executable built with them:
// the icon group the default window icon is loaded from, the version
// information from the package information, and the manifest.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "config/app_config.h"

namespace {

// The resource id the icon group is stored under; the test loads the group by this id from the
// running executable.
constexpr WORD PROGRAM_ICON = 32512;

#pragma pack(push, 2)
// One entry of an icon group resource. Packing to 2 keeps it at 14 bytes, as stored, rather than
// the 16 that default alignment would give, so sizeof can step through the entries.
struct GroupEntry {
    BYTE width, height, colors, reserved;
    WORD planes, bit_count;
    DWORD bytes;
    WORD id;
};
// The 6-byte group header. The type is 1 for icons, and count is the number of entries that
// follow.
struct GroupHeader {
    WORD reserved, type, count;
};
#pragma pack(pop)

// Finds a resource in the running executable and returns a copy of its bytes. It returns an empty
// string when the resource is missing or cannot be locked, so callers check size instead of
// handles.
std::string resource(LPCWSTR type, LPCWSTR name) {
    HRSRC found = FindResourceW(nullptr, name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(nullptr, found)) : std::string{};
}

// Converts by casting each char to wchar_t, which matches the real text only for ASCII input.
std::wstring widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }

// The group must be exactly the header plus six entries: 6 + 6 * 14 = 90 bytes. Each entry points
// by id to an RT_ICON resource whose size must equal the entry's byte count and which must start
// with the PNG signature.
TEST(ProgramResources, TheIconGroupHoldsTheSixPngImagesInOrder) {
    const std::string group = resource(RT_GROUP_ICON, MAKEINTRESOURCEW(PROGRAM_ICON));
    ASSERT_GE(group.size(), sizeof(GroupHeader));
    GroupHeader header;
    std::memcpy(&header, group.data(), sizeof(header));
    ASSERT_EQ(header.type, 1);
    ASSERT_EQ(header.count, 6);
    ASSERT_EQ(group.size(), sizeof(GroupHeader) + 6 * sizeof(GroupEntry));
    const std::vector<int> sizes = {32, 16, 24, 48, 64, 256};
    for (int i = 0; i < 6; ++i) {
        GroupEntry entry;
        std::memcpy(&entry, group.data() + sizeof(GroupHeader) + i * sizeof(GroupEntry), sizeof(entry));
        // The width is a single byte, so a 256-pixel image is stored as 0 and mapped back here.
        EXPECT_EQ(entry.width == 0 ? 256 : entry.width, sizes[i]) << "image " << i;
        EXPECT_EQ(entry.bit_count, 32) << "image " << i;
        const std::string image = resource(RT_ICON, MAKEINTRESOURCEW(entry.id));
        EXPECT_EQ(image.size(), entry.bytes) << "image " << i;
        EXPECT_EQ(image.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << "image " << i;
    }
    // Loading the icon at 32x32 checks that the system accepts the group as a whole, not only its
    // bytes.
    HANDLE icon = LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(PROGRAM_ICON), IMAGE_ICON, 32, 32,
                             LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr) << GetLastError();
    DestroyIcon(static_cast<HICON>(icon));
}

// Reads from the US English, Unicode string table. A lookup that fails yields "<missing>", so a
// failed comparison shows why.
std::wstring version_string(const std::vector<char>& info, const wchar_t* name) {
    std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || !value) return L"<missing>";
    return std::wstring(static_cast<const wchar_t*>(value));
}

// The fixed version holds four 16-bit numbers. For example, a version of 1.4.2 would give a
// dwFileVersionMS of 0x00010004 and a dwFileVersionLS of 0x00020000, whose low word must be 0.
TEST(ProgramResources, TheVersionInformationIsThePackageInformation) {
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> info(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, info.data()));
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const std::wstring version = widen(config::VERSION);
    const std::wstring numbers = std::to_wstring(HIWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(LOWORD(fixed->dwFileVersionMS)) + L"." +
                                 std::to_wstring(HIWORD(fixed->dwFileVersionLS));
    EXPECT_EQ(numbers, version);
    EXPECT_EQ(LOWORD(fixed->dwFileVersionLS), 0);
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, DWORD(VFT_APP));
    EXPECT_EQ(version_string(info, L"FileVersion"), version);
    EXPECT_EQ(version_string(info, L"ProductVersion"), version);
    EXPECT_EQ(version_string(info, L"ProductName"), widen(config::PRODUCT_NAME));
}

TEST(ProgramResources, TheManifestAsksForCommonControls6PerMonitorDpiAwarenessAndLongPaths) {
    // Type 24 is RT_MANIFEST, and id 1 is the manifest that the loader applies to an executable.
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(manifest.empty());
    // Each fragment is searched for as a plain substring. Attribute order, quoting and spacing
    // must therefore match exactly.
    for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
                             "publicKeyToken=\"6595b64144ccf1df\"", "<dpiAware", ">true/pm</dpiAware>",
                             ">PerMonitorV2, PerMonitor</dpiAwareness>",
                             "<longPathAware xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">true</longPathAware>",
                             "<compatibility xmlns=\"urn:schemas-microsoft-com:compatibility.v1\">"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
    // Without its entry a system treats the program as made for an older one.
    struct System {
        const char* name;
        const char* id;
    };
    // Each system's id must appear as a self-closing supportedOS element in exactly this form.
    for (const auto& os : {System{"Windows 10 and 11", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
                           System{"Windows 8.1", "{1f676c76-80e1-4239-95bb-83d0f6d0da78}"},
                           System{"Windows 8", "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}"},
                           System{"Windows 7", "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}"}})
        EXPECT_NE(manifest.find(std::string("<supportedOS Id=\"") + os.id + "\"/>"), std::string::npos) << os.name;
}

}  // namespace
