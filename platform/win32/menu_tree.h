// Private to platform/win32: menu items, menus and tray icons as the backend
// keeps them. A menu owns a Win32 pop-up menu that is refilled from its items
// after every change; a window's menu bar is a second Win32 menu filled from
// the same items. Every item has a command number of its own, so a pick in
// any of them (WM_COMMAND or a pop-up's answer) finds the item.
#pragma once

#include "platform/win32/win32_backend.h"

#include <vector>

namespace platform::native {

struct MenuItemHandle {
    MenuItemSpec spec;
    UINT command = 0;
    MenuHandle* owner = nullptr;  // the menu holding the item, if any
    std::shared_ptr<MenuHandle> submenu;
    HBITMAP bitmap = nullptr;
    std::function<void()> on_activate;
    MenuItemHandle();
    MenuItemHandle(const MenuItemHandle&) = delete;
    MenuItemHandle& operator=(const MenuItemHandle&) = delete;
    ~MenuItemHandle();
};

struct MenuHandle {
    HMENU hmenu = nullptr;
    std::vector<std::shared_ptr<MenuItemHandle>> items;
    HWND bar_window = nullptr;  // the window whose menu bar shows the items
    HMENU bar = nullptr;
    MenuHandle();
    MenuHandle(const MenuHandle&) = delete;
    MenuHandle& operator=(const MenuHandle&) = delete;
    ~MenuHandle();
};

struct TrayHandle {
    HWND hwnd = nullptr;
    UINT uid = 1;
    std::wstring tooltip;
    std::vector<std::shared_ptr<MenuItemHandle>> items;
    std::shared_ptr<MenuHandle> menu;  // set at run time; takes the place of items
    bool menu_on_left_click = true;
    std::function<void(const std::string&)> on_menu_event;
    HICON icon = nullptr;
    bool own_icon = false;
    bool added = false;
    bool visible = true;
    bool removed = false;
    ~TrayHandle();
};

}  // namespace platform::native

namespace platform::win32 {

// Refills the menu (and its menu bar) from its items.
void menu_refresh(native::MenuHandle& menu);
// A pick of the command: a check item's mark flips, then its handler runs.
// False when no enabled item has the command.
bool menu_command(UINT command);
// The window is going away: its menu bar leaves it (the menu keeps its items).
void menu_window_gone(HWND hwnd);
// A 32-bit icon or bitmap of the image, or null.
HICON icon_from_image(const Image& image);
HBITMAP bitmap_from_image(const Image& image);

}  // namespace platform::win32
