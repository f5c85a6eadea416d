// Private to platform/gtk: the backend's menu items, menus and tray icons,
// as tray.cpp and menu_tree.cpp share them. Loop thread only.
#pragma once

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/tray_icon_folder.h"
#include "platform/native.h"

namespace platform::native {

struct MenuItemHandle {
    GtkWidget* widget = nullptr;  // one reference of ours
    MenuItemSpec::Kind kind = MenuItemSpec::Kind::Item;
    std::string id;
    // Once the item has an icon, its child is a box of the icon and this
    // label; none before.
    GtkWidget* label = nullptr;
    GtkWidget* image = nullptr;
    std::optional<std::string> accelerator;
    std::shared_ptr<MenuHandle> submenu;
    std::function<void()> on_activate;
};

struct MenuHandle {
    GtkWidget* shell = nullptr;  // a GtkMenu, or a GtkMenuBar once it is a window's; one reference of ours
    std::vector<std::shared_ptr<MenuItemHandle>> items;
};

struct TrayHandle {
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    std::vector<std::shared_ptr<MenuItemHandle>> items;
    std::function<void(const std::string&)> on_menu_event;
    gtk::TrayIconFile icon;  // empty: no icon written
    // Changed after creation.
    std::shared_ptr<MenuHandle> run_time_menu;
    std::optional<std::string> tooltip, icon_folder;
    std::string icon_name;
    bool removed = false;
};

}  // namespace platform::native

namespace platform::gtk {

// Writes the icon and shows it on the indicator (tray.cpp).
Status tray_show_icon(native::TrayHandle& tray, const Image& icon);

}  // namespace platform::gtk
