// Menu items and the notification-area icon: Shell_NotifyIconW on a hidden
// top-level window (the shell's "TaskbarCreated" broadcast reaches only
// top-level windows, and the icon is added again on it). A click shows the
// popup menu made from the items as they are at that moment.
#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <shellapi.h>

#include <cstring>

namespace platform::native {

struct MenuItemHandle {
    MenuItemSpec spec;
};

struct TrayHandle {
    HWND hwnd = nullptr;
    UINT uid = 1;
    std::wstring tooltip;
    std::vector<std::shared_ptr<MenuItemHandle>> items;
    bool menu_on_left_click = true;
    std::function<void(const std::string&)> on_menu_event;
    HICON icon = nullptr;
    bool own_icon = false;
    bool added = false;
    ~TrayHandle();
};

}  // namespace platform::native

namespace platform {
namespace {

using native::MenuItemHandle;
using native::MenuItemSpec;
using native::TrayHandle;

constexpr UINT WM_TRAY_CALLBACK = WM_APP + 2;
constexpr wchar_t TRAY_CLASS[] = L"QuilloTrayWindow";
constexpr UINT FIRST_COMMAND = 1;

UINT taskbar_created() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

TrayHandle* tray_of(HWND hwnd) { return reinterpret_cast<TrayHandle*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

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

void show_menu(TrayHandle& t) {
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
    if (command >= FIRST_COMMAND) win32::tray_activate(t, command - FIRST_COMMAND);
}

LRESULT CALLBACK tray_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
    TrayHandle* t = tray_of(hwnd);
    if (t && msg == taskbar_created()) {
        add_icon(*t);
        return 0;
    }
    if (t && msg == WM_TRAY_CALLBACK) {
        UINT event = LOWORD(lparam);
        if (event == WM_RBUTTONUP || (event == WM_LBUTTONUP && t->menu_on_left_click)) show_menu(*t);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HICON icon_from_image(const Image& image) {
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    header.bV5Compression = BI_BITFIELDS;
    header.bV5RedMask = 0x00FF0000;
    header.bV5GreenMask = 0x0000FF00;
    header.bV5BlueMask = 0x000000FF;
    header.bV5AlphaMask = 0xFF000000;
    void* bits = nullptr;
    HDC dc = GetDC(nullptr);
    HBITMAP color = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, dc);
    if (!color) return nullptr;
    auto* out = static_cast<std::uint8_t*>(bits);
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {
        out[i * 4 + 0] = image.rgba[i * 4 + 2];
        out[i * 4 + 1] = image.rgba[i * 4 + 1];
        out[i * 4 + 2] = image.rgba[i * 4 + 0];
        out[i * 4 + 3] = image.rgba[i * 4 + 3];
    }
    HBITMAP mask = CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1, nullptr);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = color;
    info.hbmMask = mask;
    HICON icon = CreateIconIndirect(&info);
    DeleteObject(color);
    if (mask) DeleteObject(mask);
    return icon;
}

Status register_tray_class() {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = tray_proc;
    wc.hInstance = win32::module();
    wc.lpszClassName = TRAY_CLASS;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return std::unexpected(win32::last_error());
    return ok();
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

Result<std::shared_ptr<MenuItemHandle>> menu_item_create(const MenuItemSpec& spec) {
    auto item = std::make_shared<MenuItemHandle>();
    item->spec = spec;
    if (spec.kind != MenuItemSpec::Kind::Check) item->spec.checked = false;
    return item;
}

Status menu_item_set_text(MenuItemHandle& item, const std::string& text) {
    if (item.spec.kind == MenuItemSpec::Kind::Separator) return fail(std::string(win32::SEPARATOR_HAS_NO_TEXT));
    item.spec.text = text;
    return ok();
}

Status menu_item_set_enabled(MenuItemHandle& item, bool enabled) {
    item.spec.enabled = enabled;
    return ok();
}

Status menu_item_set_checked(MenuItemHandle& item, bool checked) {
    if (item.spec.kind != MenuItemSpec::Kind::Check) return fail(std::string(win32::NOT_A_CHECK_ITEM));
    item.spec.checked = checked;
    return ok();
}

Result<std::string> menu_item_text(MenuItemHandle& item) { return item.spec.text; }
Result<bool> menu_item_is_enabled(MenuItemHandle& item) { return item.spec.enabled; }
Result<bool> menu_item_is_checked(MenuItemHandle& item) { return item.spec.checked; }

Result<std::shared_ptr<TrayHandle>> tray_create(const TraySpec& spec) {
    if (auto st = register_tray_class(); !st) return std::unexpected(st.error());
    (void)taskbar_created();
    auto t = std::make_shared<TrayHandle>();
    t->tooltip = win32::wide(spec.tooltip.value_or(std::string()));
    t->items = spec.menu;
    t->menu_on_left_click = spec.menu_on_left_click;
    t->on_menu_event = spec.on_menu_event;
    if (spec.icon) {
        t->icon = icon_from_image(*spec.icon);
        t->own_icon = t->icon != nullptr;
    }
    if (!t->icon)
        t->icon = static_cast<HICON>(LoadImageW(win32::module(), MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    if (!t->icon) t->icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    // Hidden and top-level, so that the shell's broadcast reaches it.
    t->hwnd = CreateWindowExW(WS_EX_TOOLWINDOW, TRAY_CLASS, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                              win32::module(), t.get());
    if (!t->hwnd) return std::unexpected(win32::last_error());
    if (!add_icon(*t)) return fail(std::string(win32::TRAY_ADD_FAILED));
    return t;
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
