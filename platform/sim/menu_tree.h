// Private to platform/sim: menus made at run time, as the tray and the tests
// read and click them.
#pragma once

#include "platform/sim/world.h"

namespace platform::sim::detail {

// The item as tests read it, its submenu within (under world().mutex).
MenuItemInfo item_info(const native::MenuItemHandle& item);
// The menu's items, submenus within (under world().mutex).
std::vector<MenuItemInfo> menu_info(const native::MenuHandle& menu);

// Whether a click on the item is taken as the user's: an enabled item that
// is not a separator; a check item toggles its mark (under world().mutex).
bool take_click(native::MenuItemSpec& item);

// Picks the item of the menu or of one of its submenus as the user would: an
// enabled item that is not a separator, a check item toggling its mark. The
// item's handler, which the caller runs without the lock; none when no item
// took the click (under world().mutex).
std::optional<std::function<void()>> menu_pick(native::MenuHandle& menu, const std::string& item_id);

}  // namespace platform::sim::detail
