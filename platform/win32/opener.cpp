// The opener's seams: the URL goes to its default handler (ShellExecuteW
// with the default verb); a file is shown selected in the file manager
// (SHOpenFolderAndSelectItems), or its folder is opened.
#include "platform/opener.h"
#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <shellapi.h>
#include <shlobj.h>

namespace platform {
namespace {

Status shell_open(const std::wstring& target) {
    // No verb: the handler's default one, which is not "open" for every handler.
    auto result =
        reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, nullptr, target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return ok();
    return std::unexpected(win32::system_error(win32::shell_execute_error(result)));
}

std::wstring parent_of(const std::wstring& path) {
    auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return path;
    if (cut == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);  // "C:\"
    return path.substr(0, cut);
}

}  // namespace

namespace win32 {

// ShellExecuteW's error numbers are its own (SE_ERR_*): only some are the
// system error of the same number.
DWORD shell_execute_error(INT_PTR result) {
    switch (result) {
    case 0:
    case SE_ERR_OOM: return ERROR_NOT_ENOUGH_MEMORY;
    case SE_ERR_FNF: return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF: return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED: return ERROR_ACCESS_DENIED;
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case SE_ERR_SHARE: return ERROR_SHARING_VIOLATION;
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE: return ERROR_NO_ASSOCIATION;
    case SE_ERR_DDETIMEOUT:
    case SE_ERR_DDEFAIL:
    case SE_ERR_DDEBUSY: return ERROR_DDE_FAIL;
    case SE_ERR_DLLNOTFOUND: return ERROR_DLL_NOT_FOUND;
    default: {
        // Not one of its numbers: the system's own error, when it left one.
        DWORD last = GetLastError();
        return last ? last : ERROR_GEN_FAILURE;
    }
    }
}

}  // namespace win32

namespace native {

Status open_url(const std::string& url) { return shell_open(win32::wide(url)); }

Status reveal_path(const std::string& path) {
    std::wstring wpath = win32::wide(path);
    for (auto& c : wpath)
        if (c == L'/') c = L'\\';
    // COM for the shell's calls on this thread, for the length of one call.
    win32::ComScope com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    PIDLIST_ABSOLUTE item = nullptr;
    if (SUCCEEDED(SHParseDisplayName(wpath.c_str(), nullptr, &item, 0, nullptr)) && item) {
        HRESULT hr = SHOpenFolderAndSelectItems(item, 0, nullptr, 0);
        CoTaskMemFree(item);
        if (SUCCEEDED(hr)) return ok();
    }
    return shell_open(parent_of(wpath));
}

}  // namespace native
}  // namespace platform
