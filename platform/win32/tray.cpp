// Menu items and the notification-area icon: Shell_NotifyIconW on a hidden
// top-level window (the shell's "TaskbarCreated" broadcast reaches only
// top-level windows, and the icon is added on it: again after the shell
// restarted, or for the first time when the shell refused it at creation). A
// click shows the popup menu made from the items as they are at that moment;
// the pick is handled from the event loop once the menu has closed, never
// inside the tray's window procedure or a loop that the click came through.
#include "platform/win32/menu_tree.h"
// (keep: after <windows.h>)
#include <shellapi.h>

#include <cstring>


namespace platform {
namespace {

using native::MenuItemHandle;
using native::MenuItemSpec;
using native::TrayHandle;

constexpr UINT WM_TRAY_CALLBACK = win32::TRAY_CALLBACK_MESSAGE;
constexpr wchar_t TRAY_CLASS[] = L"QuilloTrayWindow";
constexpr UINT FIRST_COMMAND = 1;

UINT taskbar_created() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

HICON program_tray_icon() {
    HICON icon = win32::program_icon(SM_CXSMICON, SM_CYSMICON);
    return icon ? icon : LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
}

NOTIFYICONDATAW icon_data(const TrayHandle& t) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = t.hwnd;
    data.uID = t.uid;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAY_CALLBACK;
    data.hIcon = t.icon;
    wcsncpy(data.szTip, t.tooltip.c_str(), std::size(data.szTip) - 1);
    return data;
}

bool add_icon(TrayHandle& t) {
    NOTIFYICONDATAW data = icon_data(t);
    t.added = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
    return t.added;
}

// The tray whose window this is, while it lives (its destructor clears the
// window's record before destroying it).
TrayHandle* tray_of(HWND hwnd) {
    return IsWindow(hwnd) ? reinterpret_cast<TrayHandle*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)) : nullptr;
}

// Queues the pick of item k of the tray's own menu to the event loop; a tray
// gone by then takes no pick.
void defer_pick(TrayHandle& t, std::size_t index) {
    win32::loop_defer([hwnd = t.hwnd, record = &t, index] {
        if (TrayHandle* live = tray_of(hwnd); live == record) win32::tray_activate(*live, index);
    });
}

void show_menu(TrayHandle& t) {
    // A menu set at run time is shown as it stands, its picks found by command.
    if (t.menu) {
        if (t.menu->items.empty()) return;
        POINT p{};
        GetCursorPos(&p);
        SetForegroundWindow(t.hwnd);
        UINT command = static_cast<UINT>(TrackPopupMenuEx(t.menu->hmenu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
                                                          p.x, p.y, t.hwnd, nullptr));
        PostMessageW(t.hwnd, WM_NULL, 0, 0);
        if (command) win32::loop_defer([command] { win32::menu_command(command); });
        return;
    }
    HMENU menu = win32::tray_popup_menu(t);
    if (!menu) return;
    POINT p{};
    GetCursorPos(&p);
    // The menu closes when the user clicks elsewhere only while the owner is
    // the foreground window.
    SetForegroundWindow(t.hwnd);
    UINT command = static_cast<UINT>(
        TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, p.x, p.y, 0, t.hwnd, nullptr));
    PostMessageW(t.hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
    if (command >= FIRST_COMMAND) defer_pick(t, command - FIRST_COMMAND);
}

LRESULT CALLBACK tray_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto* t = static_cast<TrayHandle*>(win32::window_record(hwnd, msg, lparam));
    if (t && msg == taskbar_created()) {
        if (t->visible && !t->removed) add_icon(*t);
        return 0;
    }
    if (t && msg == WM_TRAY_CALLBACK) {
        UINT event = LOWORD(lparam);
        if (event == WM_RBUTTONUP || (event == WM_LBUTTONUP && t->menu_on_left_click)) show_menu(*t);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

namespace native {

TrayHandle::~TrayHandle() {
    if (added) {
        NOTIFYICONDATAW data = icon_data(*this);
        Shell_NotifyIconW(NIM_DELETE, &data);
    }
    if (hwnd) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        DestroyWindow(hwnd);
    }
    if (own_icon && icon) DestroyIcon(icon);
}

Result<std::shared_ptr<TrayHandle>> tray_create(const TraySpec& spec) {
    if (auto st = win32::register_class({.lpfnWndProc = tray_proc, .lpszClassName = TRAY_CLASS}); !st)
        return std::unexpected(st.error());
    (void)taskbar_created();
    auto t = std::make_shared<TrayHandle>();
    t->tooltip = win32::wide(spec.tooltip.value_or(std::string()));
    t->items = spec.menu;
    t->menu_on_left_click = spec.menu_on_left_click;
    t->on_menu_event = spec.on_menu_event;
    if (spec.icon) {
        t->icon = win32::icon_from_image(*spec.icon);
        t->own_icon = t->icon != nullptr;
    }
    if (!t->icon) t->icon = program_tray_icon();
    // Hidden and top-level, so that the shell's broadcast reaches it. The
    // icon's look-up above may leave an error code behind that is not this one's.
    SetLastError(ERROR_SUCCESS);
    t->hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              win32::module(), t.get());
    if (!t->hwnd) return std::unexpected(win32::last_error());
    // A shell that is not ready yet (early at logon) refuses the icon: it is
    // added when the shell announces its taskbar.
    add_icon(*t);
    return t;
}

namespace {

// Runs the change on a tray still in the notification area, then shows it
// there as it now is.
Status tray_change(TrayHandle& t, const std::function<void(TrayHandle&)>& change) {
    if (t.removed) return fail(std::string(win32::TRAY_REMOVED));
    change(t);
    if (!t.visible) return ok();
    NOTIFYICONDATAW data = icon_data(t);
    if (t.added ? Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE : add_icon(t)) return ok();
    return fail(std::string(win32::TRAY_ADD_FAILED));
}

}  // namespace

Status tray_set_menu(TrayHandle& tray, const std::shared_ptr<MenuHandle>& menu) {
    return tray_change(tray, [&](TrayHandle& t) { t.menu = menu; });
}

Status tray_set_tooltip(TrayHandle& tray, const std::optional<std::string>& text) {
    return tray_change(tray, [&](TrayHandle& t) { t.tooltip = win32::wide(text.value_or(std::string())); });
}

// The notification area shows no text beside an icon: the title changes nothing.
Status tray_set_title(TrayHandle& tray, const std::optional<std::string>&) {
    return tray_change(tray, [](TrayHandle&) {});
}

Status tray_set_icon(TrayHandle& tray, const std::optional<Image>& icon) {
    return tray_change(tray, [&](TrayHandle& t) {
        HICON made = icon ? win32::icon_from_image(*icon) : nullptr;
        if (t.own_icon && t.icon) DestroyIcon(t.icon);
        t.own_icon = made != nullptr;
        t.icon = made ? made : program_tray_icon();
    });
}

// The icon is handed to the shell as a handle: no image file is written.
Status tray_set_icon_folder(TrayHandle& tray, const std::optional<std::string>&) {
    return tray_change(tray, [](TrayHandle&) {});
}

Status tray_set_visible(TrayHandle& tray, bool visible) {
    if (tray.removed) return fail(std::string(win32::TRAY_REMOVED));
    tray.visible = visible;
    if (visible) {
        if (tray.added || add_icon(tray)) return ok();
        return fail(std::string(win32::TRAY_ADD_FAILED));
    }
    if (tray.added) {
        NOTIFYICONDATAW data = icon_data(tray);
        Shell_NotifyIconW(NIM_DELETE, &data);
        tray.added = false;
    }
    return ok();
}

Status tray_set_menu_on_left_click(TrayHandle& tray, bool on) {
    if (tray.removed) return fail(std::string(win32::TRAY_REMOVED));
    tray.menu_on_left_click = on;
    return ok();
}

Status tray_remove(TrayHandle& tray) {
    if (tray.removed) return fail(std::string(win32::TRAY_REMOVED));
    if (auto st = tray_set_visible(tray, false); !st) return st;
    tray.removed = true;
    tray.menu.reset();
    return ok();
}

}  // namespace native

namespace win32 {

HMENU tray_popup_menu(native::TrayHandle& t) {
    if (t.items.empty()) return nullptr;
    HMENU menu = CreatePopupMenu();
    if (!menu) return nullptr;
    UINT command = FIRST_COMMAND;
    for (const auto& item : t.items) {
        const auto& s = item->spec;
        if (s.kind == MenuItemSpec::Kind::Separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            UINT flags = MF_STRING | (s.enabled ? MF_ENABLED : MF_GRAYED) | (s.checked ? MF_CHECKED : MF_UNCHECKED);
            std::wstring text = wide(s.text);
            AppendMenuW(menu, flags, command, text.c_str());
        }
        ++command;
    }
    return menu;
}

bool tray_activate(native::TrayHandle& t, std::size_t index) {
    if (index >= t.items.size()) return false;
    auto item = t.items[index];
    auto& s = item->spec;
    if (s.kind == MenuItemSpec::Kind::Separator || !s.enabled) return false;
    if (s.kind == MenuItemSpec::Kind::Check) s.checked = !s.checked;
    auto handler = t.on_menu_event;
    if (handler) handler(s.id);
    return true;
}

HWND tray_window(native::TrayHandle& t) { return t.hwnd; }

}  // namespace win32
}  // namespace platform
