// Task dialogs on Windows: TaskDialogIndirect (Common Controls 6, looked up
// at run time), without an owner; a click on a link in the content runs the
// dialog's link handler and leaves the dialog open.
#include <windows.h>
#include <commctrl.h>

#include <fmt/format.h>

#include "platform/native.h"
#include "platform/web_view.h"
#include "platform/win32/webview2_com.h"

namespace platform::native {

namespace {

constexpr std::string_view NO_TASK_DIALOG = "this system has no task dialogs (Common Controls 6)";
constexpr const wchar_t* COMMON_CONTROLS = L"comctl32.dll";
constexpr const char* TASK_DIALOG_INDIRECT = "TaskDialogIndirect";

using TaskDialogIndirectFn = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);
using LinkHandler = std::function<void(const std::string& href)>;

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR data) {
    if (notification == TDN_HYPERLINK_CLICKED && lparam) {
        auto* handler = reinterpret_cast<const LinkHandler*>(data);
        if (*handler) (*handler)(win32::narrow(reinterpret_cast<LPCWSTR>(lparam)));
    }
    return S_OK;
}

TaskDialogIndirectFn task_dialog_indirect() {
    // The program's manifest binds comctl32 to version 6, which alone has it.
    HMODULE module = GetModuleHandleW(COMMON_CONTROLS);
    if (!module) module = LoadLibraryExW(COMMON_CONTROLS, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return nullptr;
    return reinterpret_cast<TaskDialogIndirectFn>(
        reinterpret_cast<void*>(GetProcAddress(module, TASK_DIALOG_INDIRECT)));
}

}  // namespace

Status task_dialog_show(const TaskDialog& dialog, const std::function<void(const std::string& href)>& on_link) {
    auto show = task_dialog_indirect();
    if (!show) return fail(std::string(NO_TASK_DIALOG));
    const std::wstring title = win32::wide(dialog.title), content = win32::wide(dialog.content);
    const LinkHandler handler = on_link;
    TASKDIALOGCONFIG config{};
    config.cbSize = sizeof(config);
    config.hwndParent = nullptr;
    config.dwFlags = (dialog.hyperlinks ? TDF_ENABLE_HYPERLINKS : 0) |
                     (dialog.allow_cancellation ? TDF_ALLOW_DIALOG_CANCELLATION : 0);
    config.dwCommonButtons = TDCBF_OK_BUTTON;
    config.pszWindowTitle = title.c_str();
    if (dialog.icon == TaskDialog::Icon::Error) config.pszMainIcon = TD_ERROR_ICON;
    config.pszContent = content.c_str();
    config.pfCallback = on_notification;
    config.lpCallbackData = reinterpret_cast<LONG_PTR>(&handler);
    int button = 0;
    // Runs its own message loop until OK (or Esc and the close box, where allowed).
    return win32::check(show(&config, &button, nullptr, nullptr), TASK_DIALOG_INDIRECT);
}

}  // namespace platform::native
