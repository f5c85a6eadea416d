// The sim's menus made at run time: items in order with submenus, pop-up
// menus, window menu bars, and trays changed after creation. A removed item
// is gone from its menu, a removed tray from the notification area.
#include "platform/sim/menu_tree.h"

#include <fmt/format.h>

namespace platform::sim {

namespace detail {

namespace {

// Filled with the requested index and the item count, e.g. removing at 3 from a 3-item menu
// reports position 3 and 3 items.
constexpr std::string_view INDEX_OUT_OF_RANGE = "no menu position {} (the menu holds {} items)";
constexpr std::string_view TRAY_REMOVED = "the tray icon was removed";
constexpr std::string_view WINDOW_CLOSED = "the window is closed";

// Every tray setter goes through here: the change runs under the world lock, and a tray already
// removed is refused with TRAY_REMOVED and left unchanged.
Status tray_change(native::TrayHandle& tray, const std::function<void(native::TrayHandle&)>& change) {
    std::lock_guard lock(world().mutex);
    if (tray.removed) return fail(std::string(TRAY_REMOVED));
    change(tray);
    return ok();
}

// Runs the handler of the item picked in the menu, outside the lock.
bool pick_and_run(const std::function<std::shared_ptr<native::MenuHandle>()>& menu_of, const std::string& item_id,
                  bool close_popup) {
    // Empty when no item matched; holds a possibly empty function when one did.
    std::optional<std::function<void()>> handler;
    {
        std::lock_guard lock(world().mutex);
        // menu_of runs under the world lock, so it may read world state but must not take the lock
        // itself.
        auto menu = menu_of();
        if (!menu) return false;
        handler = menu_pick(*menu, item_id);
        // A successful pick closes the pop-up; a missed one leaves it shown.
        if (handler && close_popup) world().popup.reset();
    }
    if (!handler) return false;
    // An item without an activate handler still counts as picked.
    if (*handler) (*handler)();
    return true;
}

}  // namespace

// The cast maps the native item kind onto MenuItemInfo::Kind by value. Submenus are described
// recursively, so the result is the full tree.
MenuItemInfo item_info(const native::MenuItemHandle& item) {
    const auto& s = item.spec;
    MenuItemInfo info{static_cast<MenuItemInfo::Kind>(s.kind), s.id, s.text, s.enabled, s.checked,
                      s.accelerator.has_value()};
    info.accelerator = s.accelerator;
    info.has_icon = item.icon.has_value();
    if (item.submenu) info.submenu = menu_info(*item.submenu);
    return info;
}

// Items in menu order.
std::vector<MenuItemInfo> menu_info(const native::MenuHandle& menu) {
    std::vector<MenuItemInfo> out;
    for (const auto& item : menu.items) out.push_back(item_info(*item));
    return out;
}

// Separators and disabled items take no click; a check item's mark toggles on each accepted click,
// e.g. an unchecked item clicked twice ends up unchecked.
bool take_click(native::MenuItemSpec& item) {
    using Kind = native::MenuItemSpec::Kind;
    if (item.kind == Kind::Separator || !item.enabled) return false;
    if (item.kind == Kind::Check) item.checked = !item.checked;
    return true;
}

// Depth-first in item order, and the first match wins, so a duplicate id inside an earlier submenu
// shadows a later one. An item with a submenu is never picked itself, and a disabled one hides its
// whole subtree. A match that take_click refuses is skipped and the search goes on.
std::optional<std::function<void()>> menu_pick(native::MenuHandle& menu, const std::string& item_id) {
    for (auto& item : menu.items) {
        auto& s = item->spec;
        if (item->submenu) {
            if (!s.enabled) continue;
            if (auto found = menu_pick(*item->submenu, item_id)) return found;
            continue;
        }
        if (s.id != item_id || !take_click(s)) continue;
        return item->on_activate;
    }
    return std::nullopt;
}

}  // namespace detail

// None when the window is unknown or has no menu bar.
std::optional<std::vector<MenuItemInfo>> window_menu(const std::string& label) {
    std::lock_guard lock(detail::world().mutex);
    auto w = detail::find_window(label);
    if (!w || !w->menu) return std::nullopt;
    return detail::menu_info(*w->menu);
}

// None when nothing is shown or the pop-up's window is destroyed or gone; the window is held
// weakly, so a pop-up does not keep it alive.
std::optional<PopupInfo> popup() {
    std::lock_guard lock(detail::world().mutex);
    auto& shown = detail::world().popup;
    if (!shown) return std::nullopt;
    auto w = shown->window.lock();
    if (!w || w->destroyed) return std::nullopt;
    return PopupInfo{w->info.label, shown->at.x, shown->at.y, detail::menu_info(*shown->menu)};
}

// true here closes the pop-up after a successful pick.
bool click_popup_item(const std::string& item_id) {
    return detail::on_ui_thread<bool>([item_id] {
               return detail::pick_and_run(
                   [] {
                       auto& shown = detail::world().popup;
                       return shown ? shown->menu : nullptr;
                   },
                   item_id, true);
           })
        .value_or(false);
}

// false here: the menu bar stays after a pick, unlike a pop-up.
bool click_window_menu_item(const std::string& label, const std::string& item_id) {
    return detail::on_ui_thread<bool>([label, item_id] {
               return detail::pick_and_run(
                   [label] {
                       auto w = detail::find_window(label);
                       return w ? w->menu : nullptr;
                   },
                   item_id, false);
           })
        .value_or(false);
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

// Never fails in the sim.
Result<std::shared_ptr<MenuHandle>> menu_create() { return std::make_shared<MenuHandle>(); }

// index may equal the size, which appends; e.g. for a 2-item menu 0, 1 and 2 are valid and 3
// fails.
Status menu_insert(MenuHandle& menu, const std::shared_ptr<MenuItemHandle>& item, std::size_t index) {
    std::lock_guard lock(world().mutex);
    if (index > menu.items.size())
        return fail(fmt::format(fmt::runtime(sim::detail::INDEX_OUT_OF_RANGE), index, menu.items.size()));
    menu.items.insert(menu.items.begin() + std::ptrdiff_t(index), item);
    return ok();
}

// Here the index must name an existing item: 0 to size - 1.
Status menu_remove_at(MenuHandle& menu, std::size_t index) {
    std::lock_guard lock(world().mutex);
    if (index >= menu.items.size())
        return fail(fmt::format(fmt::runtime(sim::detail::INDEX_OUT_OF_RANGE), index, menu.items.size()));
    menu.items.erase(menu.items.begin() + std::ptrdiff_t(index));
    return ok();
}

// The window is looked up by label to get the shared handle the pop-up stores weakly; any pop-up
// already shown is replaced.
Status menu_popup(const std::shared_ptr<MenuHandle>& menu, WindowHandle& window, PhysicalPosition at) {
    std::lock_guard lock(world().mutex);
    auto w = sim::detail::find_window(window.info.label);
    if (window.destroyed || !w) return fail(std::string(sim::detail::WINDOW_CLOSED));
    world().popup = sim::detail::World::Popup{w, menu, at};
    return ok();
}

Status menu_item_set_submenu(MenuItemHandle& item, const std::shared_ptr<MenuHandle>& submenu) {
    std::lock_guard lock(world().mutex);
    item.submenu = submenu;
    return ok();
}

Status menu_item_set_accelerator(MenuItemHandle& item, const std::optional<std::string>& accelerator) {
    std::lock_guard lock(world().mutex);
    item.spec.accelerator = accelerator;
    return ok();
}

Status menu_item_set_icon(MenuItemHandle& item, const std::optional<Image>& icon) {
    std::lock_guard lock(world().mutex);
    item.icon = icon;
    return ok();
}

void menu_item_on_activate(MenuItemHandle& item, std::function<void()> handler) {
    std::lock_guard lock(world().mutex);
    item.on_activate = std::move(handler);
}

Status window_set_menu(WindowHandle& window, const std::shared_ptr<MenuHandle>& menu) {
    std::lock_guard lock(world().mutex);
    if (window.destroyed) return fail(std::string(sim::detail::WINDOW_CLOSED));
    // A menu is the bar of at most one window: attaching it takes it off any window that has it
    // first.
    if (menu)
        for (auto& w : world().windows)
            if (w->menu == menu) w->menu.reset();
    window.menu = menu;
    return ok();
}

// A run-time menu replaces the spec's items, which are cleared so that tray_info and
// click_tray_item use only the new menu.
Status tray_set_menu(TrayHandle& tray, const std::shared_ptr<MenuHandle>& menu) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) {
        t.menu = menu;
        t.spec.menu.clear();
    });
}

Status tray_set_tooltip(TrayHandle& tray, const std::optional<std::string>& text) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.spec.tooltip = text; });
}

Status tray_set_title(TrayHandle& tray, const std::optional<std::string>& title) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.title = title; });
}

Status tray_set_icon(TrayHandle& tray, const std::optional<Image>& icon) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.spec.icon = icon; });
}

Status tray_set_icon_folder(TrayHandle& tray, const std::optional<std::string>& folder) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.icon_folder = folder; });
}

Status tray_set_visible(TrayHandle& tray, bool visible) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.visible = visible; });
}

Status tray_set_menu_on_left_click(TrayHandle& tray, bool on) {
    return sim::detail::tray_change(tray, [&](TrayHandle& t) { t.spec.menu_on_left_click = on; });
}

// A second removal fails. The handle stays with its owner but is erased from the world's trays, so
// trays(), tray() and clicks no longer find it, and later setters are refused.
Status tray_remove(TrayHandle& tray) {
    std::lock_guard lock(world().mutex);
    if (tray.removed) return fail(std::string(sim::detail::TRAY_REMOVED));
    tray.removed = true;
    std::erase_if(world().trays, [&](const auto& t) { return t.get() == &tray; });
    return ok();
}

}  // namespace platform::native
