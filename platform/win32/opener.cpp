// The opener's seams: the URL goes to its default handler (ShellExecuteW,
// verb "open"); a file is shown selected in the file manager
// (SHOpenFolderAndSelectItems), or its folder is opened.
#include "platform/opener.h"
#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <shellapi.h>
#include <shlobj.h>

namespace platform {
namespace {

// ShellExecuteW's result: above 32 on success, an error number otherwise.
Status shell_open(const std::wstring& target) {
    auto result = reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32) return ok();
    // SE_ERR_* numbers below 32 are the Win32 errors of the same meaning
    // for the ones that have one; the rest report the last error.
    DWORD code = result == 0 ? ERROR_OUTOFMEMORY : static_cast<DWORD>(result);
    if (code == SE_ERR_NOASSOC || code == SE_ERR_ASSOCINCOMPLETE) code = ERROR_NO_ASSOCIATION;
    if (code == SE_ERR_ACCESSDENIED) code = ERROR_ACCESS_DENIED;
    return std::unexpected(win32::system_error(code));
}

std::wstring parent_of(const std::wstring& path) {
    auto cut = path.find_last_of(L"\\/");
    if (cut == std::wstring::npos) return path;
    if (cut == 2 && path.size() > 1 && path[1] == L':') return path.substr(0, 3);  // "C:\"
    return path.substr(0, cut);
}

}  // namespace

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
