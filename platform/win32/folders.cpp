// Per-user folders: the shell's known folders (roaming and local
// application data as the configuration and data bases).
#include <fmt/format.h>

#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

namespace platform::native {
namespace {

// Asks the shell for the folder and frees the returned buffer on every path, since
// SHGetKnownFolderPath can hand back memory even when it fails; a failed call or an empty path
// both end in the NO_USER_FOLDER error naming the role.
Result<std::string> known_folder(REFKNOWNFOLDERID id, std::string_view role) {
    PWSTR path = nullptr;
    HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    std::string out;
    if (SUCCEEDED(hr) && path) out = win32::narrow(path);
    if (path) CoTaskMemFree(path);
    if (out.empty()) return fail(fmt::format(fmt::runtime(win32::NO_USER_FOLDER), role));
    return out;
}

// GetTempPathW returns 0 on failure and the needed length when the buffer is too small, so any n
// that does not fit the buffer is treated as failure.
Result<std::string> temp_folder() {
    wchar_t buffer[MAX_PATH + 2];
    DWORD n = GetTempPathW(static_cast<DWORD>(std::size(buffer)), buffer);
    if (n == 0 || n >= std::size(buffer)) return fail(fmt::format(fmt::runtime(win32::NO_USER_FOLDER), "temporary"));
    std::wstring path(buffer, n);
    // The system's answer ends with a separator; the other folders do not.
    if (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    return win32::narrow(path);
}

}  // namespace

Result<std::string> user_config_base() { return known_folder(FOLDERID_RoamingAppData, "configuration"); }
Result<std::string> user_data_base() { return known_folder(FOLDERID_LocalAppData, "data"); }

// Matches kind against the table by exact name; "cache" gives the same local application data
// folder as user_data_base, "temp" goes to the temporary folder, and any other name is an error.
Result<std::string> user_folder(std::string_view kind) {
    struct Known {
        std::string_view name;
        const KNOWNFOLDERID* id;
    };
    static const Known KNOWN[] = {
        {"home", &FOLDERID_Profile},         {"cache", &FOLDERID_LocalAppData},  {"desktop", &FOLDERID_Desktop},
        {"documents", &FOLDERID_Documents}, {"downloads", &FOLDERID_Downloads}, {"music", &FOLDERID_Music},
        {"pictures", &FOLDERID_Pictures},   {"public", &FOLDERID_Public},       {"videos", &FOLDERID_Videos},
        {"templates", &FOLDERID_Templates}, {"fonts", &FOLDERID_Fonts},
    };
    for (const auto& k : KNOWN)
        if (k.name == kind) return known_folder(*k.id, k.name);
    if (kind == "temp") return temp_folder();
    return fail(std::string("no such user folder"));
}

}  // namespace platform::native
