// Private to platform/sim: menus made at run time, as the tray and the tests
// read and click them.
#pragma once

#include "platform/sim/world.h"

namespace platform::sim::detail {

// The menu's items, submenus within (under world().mutex).
std::vector<MenuItemInfo> menu_info(const native::MenuHandle& menu);

// Picks the item of the menu or of one of its submenus as the user would: an
// enabled item that is not a separator, a check item toggling its mark. The
// item's handler, which the caller runs without the lock; none when no item
// took the click (under world().mutex).
std::optional<std::function<void()>> menu_pick(native::MenuHandle& menu, const std::string& item_id);

}  // namespace platform::sim::detail
