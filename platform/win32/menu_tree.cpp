// Menu items and menus on Win32 menus: each menu is refilled with
// InsertMenuItemW from its items after a change, pop-ups are shown with
// TrackPopupMenuEx, a window's menu bar is set with SetMenu. Picks arrive as
// command numbers and are matched to the item that holds the number.
#include "platform/win32/menu_tree.h"

#include <fmt/format.h>

#include <map>

#include "platform/menu.h"

namespace platform {
namespace {

using native::MenuHandle;
using native::MenuItemHandle;
using native::MenuItemSpec;

// Command numbers fit the 16 bits WM_COMMAND carries; 0 means no pick.
constexpr UINT FIRST_ITEM_COMMAND = 0x100, LAST_ITEM_COMMAND = 0xFFFF;

// Maps each live item's command number to the item; the constructor adds the entry and the
// destructor removes it, so a pointer here is valid only while its item exists.
std::map<UINT, MenuItemHandle*>& items_by_command() {
    static std::map<UINT, MenuItemHandle*> items;
    return items;
}

// The menu whose bar is set on each window, at most one per window; detach_bar removes the entry.
std::map<HWND, MenuHandle*>& bars_by_window() {
    static std::map<HWND, MenuHandle*> bars;
    return bars;
}

// Hands out numbers round-robin from where the last call stopped, skipping those still in use; the
// loop tries each of the 65280 numbers in range once. After 0xFFFF the next call starts again at
// 0x100.
UINT next_command() {
    static UINT next = FIRST_ITEM_COMMAND;
    auto& used = items_by_command();
    for (UINT tries = 0; tries <= LAST_ITEM_COMMAND - FIRST_ITEM_COMMAND; ++tries) {
        UINT command = next;
        next = next == LAST_ITEM_COMMAND ? FIRST_ITEM_COMMAND : next + 1;
        if (!used.contains(command)) return command;
    }
    return 0;  // every number is taken: the item shows but cannot be picked
}

// Takes every entry out without destroying the submenus (they belong to
// their own menus).
void clear(HMENU menu) {
    while (GetMenuItemCount(menu) > 0) RemoveMenu(menu, 0, MF_BYPOSITION);
}

// Rebuilds the menu from scratch in item order, so every change to an item or a menu goes through
// a full refill.
void fill(HMENU menu, const MenuHandle& from) {
    clear(menu);
    UINT position = 0;
    for (const auto& item : from.items) {
        const auto& s = item->spec;
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        // Declared outside the branch so the buffer dwTypeData points at stays alive until
        // InsertMenuItemW has copied it.
        std::wstring text;
        if (s.kind == MenuItemSpec::Kind::Separator) {
            info.fMask = MIIM_FTYPE;
            info.fType = MFT_SEPARATOR;
        } else {
            // The tab sets the accelerator apart from the label, as in "Open\tCtrl+O", and Win32
            // draws it right-aligned in the menu.
            text = win32::wide(s.accelerator ? s.text + "\t" + *s.accelerator : s.text);
            info.fMask = MIIM_FTYPE | MIIM_STRING | MIIM_ID | MIIM_STATE;
            info.fType = MFT_STRING;
            info.dwTypeData = text.data();
            info.wID = item->command;
            info.fState = (s.enabled ? MFS_ENABLED : MFS_DISABLED) | (s.checked ? MFS_CHECKED : MFS_UNCHECKED);
            if (item->submenu) {
                info.fMask |= MIIM_SUBMENU;
                // The submenu's own popup handle is shared by every menu that shows it; clear only
                // removes entries, so it is not destroyed with them.
                info.hSubMenu = item->submenu->hmenu;
            }
            if (item->bitmap) {
                info.fMask |= MIIM_BITMAP;
                info.hbmpItem = item->bitmap;
            }
        }
        InsertMenuItemW(menu, position++, TRUE, &info);
    }
}

// An item that is in no menu just keeps its spec; the next fill of a menu it is inserted into
// picks the change up.
void refresh_owner(MenuItemHandle& item) {
    if (item.owner) win32::menu_refresh(*item.owner);
}

// The bar is a separate HMENU filled with the same items as hmenu. It is emptied before
// DestroyMenu so the shared submenus survive, and the window is touched only while it still
// exists.
void detach_bar(MenuHandle& menu) {
    if (!menu.bar) return;
    if (menu.bar_window && IsWindow(menu.bar_window)) {
        SetMenu(menu.bar_window, nullptr);
        DrawMenuBar(menu.bar_window);
    }
    bars_by_window().erase(menu.bar_window);
    clear(menu.bar);
    DestroyMenu(menu.bar);
    menu.bar = nullptr;
    menu.bar_window = nullptr;
}

Status position_error(std::size_t index, std::size_t count) {
    return fail(fmt::format(fmt::runtime(win32::NO_MENU_POSITION), index, count));
}

// A top-down 32-bit colour bitmap of the image in the system's blue-first
// order, optionally with its colours multiplied by their alpha.
HBITMAP dib(const Image& image, bool premultiply) {
    // An empty image or one with fewer bytes than width times height times 4 yields no bitmap.
    if (image.width == 0 || image.height == 0 || image.rgba.size() < std::size_t{image.width} * image.height * 4)
        return nullptr;
    BITMAPV5HEADER header{};
    header.bV5Size = sizeof header;
    header.bV5Width = static_cast<LONG>(image.width);
    header.bV5Height = -static_cast<LONG>(image.height);  // top-down rows
    header.bV5Planes = 1;
    header.bV5BitCount = 32;
    // The masks put blue in the lowest byte and alpha in the highest, so each pixel's red and blue
    // are swapped on copy.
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
    // With premultiply, each colour is scaled by alpha with rounding: c = 200 and a = 128 give
    // (25600 + 127) / 255 = 100.
    for (std::size_t i = 0; i < std::size_t{image.width} * image.height; ++i) {
        unsigned a = image.rgba[i * 4 + 3];
        auto scale = [&](std::uint8_t c) {
            return premultiply ? static_cast<std::uint8_t>((c * a + 127) / 255) : c;
        };
        out[i * 4 + 0] = scale(image.rgba[i * 4 + 2]);
        out[i * 4 + 1] = scale(image.rgba[i * 4 + 1]);
        out[i * 4 + 2] = scale(image.rgba[i * 4 + 0]);
        out[i * 4 + 3] = static_cast<std::uint8_t>(a);
    }
    return color;
}

}  // namespace

namespace native {

// An item that got command 0 is not registered, so menu_command can never find it.
MenuItemHandle::MenuItemHandle() : command(next_command()) {
    if (command) items_by_command()[command] = this;
}

MenuItemHandle::~MenuItemHandle() {
    if (command) items_by_command().erase(command);
    if (bitmap) DeleteObject(bitmap);
}

MenuHandle::MenuHandle() : hmenu(CreatePopupMenu()) {}

// Only items whose owner is still this menu are unlinked, so an item now owned by another menu
// keeps that owner.
MenuHandle::~MenuHandle() {
    detach_bar(*this);
    for (auto& item : items)
        if (item->owner == this) item->owner = nullptr;
    if (hmenu) {
        clear(hmenu);
        DestroyMenu(hmenu);
    }
}

// Only check items can carry a check mark; any other kind starts unchecked whatever the spec says.
Result<std::shared_ptr<MenuItemHandle>> menu_item_create(const MenuItemSpec& spec) {
    auto item = std::make_shared<MenuItemHandle>();
    item->spec = spec;
    if (spec.kind != MenuItemSpec::Kind::Check) item->spec.checked = false;
    return item;
}

Status menu_item_set_text(MenuItemHandle& item, const std::string& text) {
    if (item.spec.kind == MenuItemSpec::Kind::Separator) return fail(std::string(MENU_ITEM_HAS_NO_TEXT));
    item.spec.text = text;
    refresh_owner(item);
    return ok();
}

Status menu_item_set_enabled(MenuItemHandle& item, bool enabled) {
    item.spec.enabled = enabled;
    refresh_owner(item);
    return ok();
}

Status menu_item_set_checked(MenuItemHandle& item, bool checked) {
    if (item.spec.kind != MenuItemSpec::Kind::Check) return fail(std::string(MENU_ITEM_HAS_NO_CHECK_MARK));
    item.spec.checked = checked;
    refresh_owner(item);
    return ok();
}

Result<std::string> menu_item_text(MenuItemHandle& item) { return item.spec.text; }
Result<bool> menu_item_is_enabled(MenuItemHandle& item) { return item.spec.enabled; }
Result<bool> menu_item_is_checked(MenuItemHandle& item) { return item.spec.checked; }

Result<std::shared_ptr<MenuHandle>> menu_create() {
    auto menu = std::make_shared<MenuHandle>();
    if (!menu->hmenu) return std::unexpected(win32::last_error());
    return menu;
}

// An index equal to the item count appends; the menu is refilled at once.
Status menu_insert(MenuHandle& menu, const std::shared_ptr<MenuItemHandle>& item, std::size_t index) {
    if (index > menu.items.size()) return position_error(index, menu.items.size());
    menu.items.insert(menu.items.begin() + std::ptrdiff_t(index), item);
    item->owner = &menu;
    win32::menu_refresh(menu);
    return ok();
}

// The local copy keeps the item alive while its owner is reset and the menu is refilled.
Status menu_remove_at(MenuHandle& menu, std::size_t index) {
    if (index >= menu.items.size()) return position_error(index, menu.items.size());
    auto item = menu.items[index];
    menu.items.erase(menu.items.begin() + std::ptrdiff_t(index));
    if (item->owner == &menu) item->owner = nullptr;
    win32::menu_refresh(menu);
    return ok();
}

// The pick reaches the window as WM_COMMAND (window.cpp hands it to menu_command).
Status menu_popup(const std::shared_ptr<MenuHandle>& menu, WindowHandle& window, PhysicalPosition at) {
    // The position is in client coordinates and becomes screen coordinates for TrackPopupMenuEx.
    // The window is brought to the foreground first so that a click elsewhere closes the pop-up.
    auto hwnd = win32::live(window);
    if (!hwnd) return std::unexpected(hwnd.error());
    POINT p{static_cast<LONG>(at.x), static_cast<LONG>(at.y)};
    ClientToScreen(*hwnd, &p);
    SetForegroundWindow(*hwnd);
    TrackPopupMenuEx(menu->hmenu, TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON, p.x, p.y, *hwnd, nullptr);
    return ok();
}

Status menu_item_set_submenu(MenuItemHandle& item, const std::shared_ptr<MenuHandle>& submenu) {
    item.submenu = submenu;
    refresh_owner(item);
    return ok();
}

Status menu_item_set_accelerator(MenuItemHandle& item, const std::optional<std::string>& accelerator) {
    item.spec.accelerator = accelerator;
    refresh_owner(item);
    return ok();
}

// The previous bitmap is freed before it is replaced; an absent icon leaves the item without one.
Status menu_item_set_icon(MenuItemHandle& item, const std::optional<Image>& icon) {
    if (item.bitmap) DeleteObject(item.bitmap);
    item.bitmap = icon ? win32::bitmap_from_image(*icon) : nullptr;
    refresh_owner(item);
    return ok();
}

void menu_item_on_activate(MenuItemHandle& item, std::function<void()> handler) { item.on_activate = std::move(handler); }

// Any bar already on the window is detached first, and a null menu stops there. The menu's own bar
// is also taken from any other window, so a menu is the bar of at most one window. If SetMenu
// fails, the new bar is detached again and the error is returned.
Status window_set_menu(WindowHandle& window, const std::shared_ptr<MenuHandle>& menu) {
    auto hwnd = win32::live(window);
    if (!hwnd) return std::unexpected(hwnd.error());
    auto& bars = bars_by_window();
    if (auto old = bars.find(*hwnd); old != bars.end()) detach_bar(*old->second);
    if (!menu) return ok();
    detach_bar(*menu);
    menu->bar = CreateMenu();
    if (!menu->bar) return std::unexpected(win32::last_error());
    menu->bar_window = *hwnd;
    bars[*hwnd] = menu.get();
    fill(menu->bar, *menu);
    if (!SetMenu(*hwnd, menu->bar)) {
        auto error = win32::last_error();
        detach_bar(*menu);
        return std::unexpected(error);
    }
    DrawMenuBar(*hwnd);
    return ok();
}

}  // namespace native

namespace win32 {

// Refills the pop-up and, when the menu is also a window's bar, the bar, then redraws that bar.
void menu_refresh(native::MenuHandle& menu) {
    if (menu.hmenu) fill(menu.hmenu, menu);
    if (menu.bar) {
        fill(menu.bar, menu);
        DrawMenuBar(menu.bar_window);
    }
}

// Returns false for an unknown command, a separator, a disabled item or an item that opens a
// submenu. A check item's mark is toggled and the menu refilled before the handler runs.
bool menu_command(UINT command) {
    auto& items = items_by_command();
    auto found = items.find(command);
    if (found == items.end()) return false;
    MenuItemHandle& item = *found->second;
    auto& s = item.spec;
    if (s.kind == MenuItemSpec::Kind::Separator || !s.enabled || item.submenu) return false;
    if (s.kind == MenuItemSpec::Kind::Check) {
        s.checked = !s.checked;
        refresh_owner(item);
    }
    auto handler = item.on_activate;  // the handler may drop the item
    if (handler) handler();
    return true;
}

// Called when a window goes away, so that its bar's menu forgets the window and frees the bar.
void menu_window_gone(HWND hwnd) {
    auto& bars = bars_by_window();
    if (auto found = bars.find(hwnd); found != bars.end()) detach_bar(*found->second);
}

// The colours are not premultiplied here, unlike menu bitmaps. Both bitmaps are deleted after
// CreateIconIndirect, which makes its own copies of them.
HICON icon_from_image(const Image& image) {
    HBITMAP color = dib(image, false);
    if (!color) return nullptr;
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

HBITMAP bitmap_from_image(const Image& image) { return dib(image, true); }

}  // namespace win32
}  // namespace platform
