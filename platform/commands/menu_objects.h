// Private to platform/commands: the menus, submenus and items pages make, as
// the menu and tray groups share them. Every change runs on the UI thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/commands/groups.h"
#include "platform/native.h"

namespace platform::commands {

inline constexpr std::string_view A_MENU = "a menu";
inline constexpr std::string_view MENU_IS_BAR = "the menu is a window's menu bar";
inline constexpr std::string_view MENU_IN_TRAY = "the menu is a tray icon's menu";

struct MenuEntry {
    enum class Kind { Menu, Submenu, Item, Check, Icon, Predefined };
    // Where a menu (kind Menu) is shown besides pop-ups. A menu that became
    // a menu bar stays one.
    enum class Place { Free, Bar, Tray };

    Kind kind = Kind::Item;
    std::string id;
    std::shared_ptr<native::MenuItemHandle> item;   // all kinds but Menu
    std::shared_ptr<native::MenuHandle> menu;       // Menu and Submenu
    std::vector<std::shared_ptr<MenuEntry>> items;  // Menu and Submenu, in order
    bool in_menu = false;                           // an item belongs to one menu at a time
    Place place = Place::Free;
    bool separator = false;                         // a predefined separator
    std::shared_ptr<bridge::Channel> handler;       // told the id of each pick
};

// The menu entry under the call's resource id argument.
Result<std::shared_ptr<MenuEntry>> menu_entry_arg(const CommandCall& call, std::string_view key);
// The same for a menu of kind Menu; an absent or null argument gives none.
Result<std::shared_ptr<MenuEntry>> optional_menu_arg(const CommandCall& call, std::string_view key);
// The image under the call's optional resource id argument; none when absent or null.
Result<std::optional<Image>> optional_image_arg(const CommandCall& call, std::string_view key);

// The identifier given in the "id" argument, else a fresh one with the prefix.
Result<std::string> id_arg_or_fresh(const CommandCall& call, std::string_view prefix);

// {rid, id} of an object for the calling web view.
Json menu_entry_answer(const CommandCall& call, const std::shared_ptr<MenuEntry>& entry);

}  // namespace platform::commands
