// The sim's menus and tray: items keep their text, enabled state and check
// mark; the tray host shows the menu and delivers clicks on enabled items.
#include "platform/sim/menu_tree.h"

namespace platform::sim {

namespace {

using detail::world;

// Snapshot of a tray, taken while the caller holds the world lock. Items come from the creation
// spec unless a run-time menu is set, which replaces them; has_icon mirrors whether the spec holds
// an icon.
TrayInfo tray_info(const native::TrayHandle& h) {
    const native::TraySpec& s = h.spec;
    TrayInfo t;
    t.id = s.id;
    t.tooltip = s.tooltip;
    t.has_icon = s.icon.has_value();
    t.icon = s.icon;
    t.menu_on_left_click = s.menu_on_left_click;
    for (auto& item : s.menu) t.menu.push_back(detail::item_info(*item));
    if (h.menu) t.menu = detail::menu_info(*h.menu);
    t.title = h.title;
    t.icon_folder = h.icon_folder;
    t.visible = h.visible;
    return t;
}

}  // namespace

// Trays in creation order; removed ones are absent because tray_remove erases them.
std::vector<TrayInfo> trays() {
    std::lock_guard lock(world().mutex);
    std::vector<TrayInfo> out;
    for (auto& t : world().trays) out.push_back(tray_info(*t));
    return out;
}

// The first tray with this id.
std::optional<TrayInfo> tray(const std::string& id) {
    std::lock_guard lock(world().mutex);
    for (auto& t : world().trays)
        if (t->spec.id == id) return tray_info(*t);
    return std::nullopt;
}

// Runs on the UI thread; false when the thread could not run it, the tray or item is unknown, or
// the item is disabled or a separator.
bool click_tray_item(const std::string& tray_id, const std::string& item_id) {
    return detail::on_ui_thread<bool>([tray_id, item_id] {
               std::function<void(const std::string&)> handler;
               // Empty means no match; a present but empty function means an item was picked that
               // has no activate handler, which still counts as a click.
               std::optional<std::function<void()>> picked;  // an item of a menu made at run time
               {
                   std::lock_guard lock(world().mutex);
                   for (auto& t : world().trays) {
                       if (t->spec.id != tray_id) continue;
                       // A tray with a run-time menu is searched only there, enabled submenus
                       // included; its spec items are not consulted.
                       if (t->menu) {
                           picked = detail::menu_pick(*t->menu, item_id);
                           break;
                       }
                       for (auto& item : t->spec.menu) {
                           // take_click also flips a check item's mark, so the new mark is already
                           // stored when the handler runs.
                           if (item->spec.id != item_id || !detail::take_click(item->spec)) continue;
                           handler = t->spec.on_menu_event;
                           break;
                       }
                   }
               }
               // Handlers run after the world lock is released, so they may call back into the
               // sim.
               if (picked) {
                   if (*picked) (*picked)();
                   return true;
               }
               if (!handler) return false;
               handler(item_id);
               return true;
           })
        .value_or(false);
}

// Arms a one-shot failure: the next tray_create returns this text and clears it.
void fail_tray_build(std::string text) {
    auto& f = detail::faults();
    std::lock_guard lock(f.mutex);
    f.tray_build = std::move(text);
}

// Arms a one-shot failure for the next menu item created with this id; faults are keyed by id, so
// several can be armed at once.
void fail_menu_item(const std::string& id, std::string text) {
    auto& f = detail::faults();
    std::lock_guard lock(f.mutex);
    f.menu_item[id] = std::move(text);
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

Result<std::shared_ptr<MenuItemHandle>> menu_item_create(const MenuItemSpec& spec) {
    {
        auto& f = sim::detail::faults();
        std::lock_guard lock(f.mutex);
        // The fault is erased as it is used, so only the first create with this id fails.
        if (auto it = f.menu_item.find(spec.id); it != f.menu_item.end()) {
            auto text = std::move(it->second);
            f.menu_item.erase(it);
            return fail(std::move(text));
        }
    }
    auto item = std::make_shared<MenuItemHandle>();
    item->spec = spec;
    // Only check items keep a checked state; all others are stored unchecked whatever the spec
    // says.
    if (spec.kind != MenuItemSpec::Kind::Check) item->spec.checked = false;
    return item;
}

Status menu_item_set_text(MenuItemHandle& item, const std::string& text) {
    // Setters and getters take the world lock, the same lock the sim's readers hold while building
    // snapshots.
    std::lock_guard lock(world().mutex);
    item.spec.text = text;
    return ok();
}

Status menu_item_set_enabled(MenuItemHandle& item, bool enabled) {
    std::lock_guard lock(world().mutex);
    item.spec.enabled = enabled;
    return ok();
}

Status menu_item_set_checked(MenuItemHandle& item, bool checked) {
    std::lock_guard lock(world().mutex);
    item.spec.checked = checked;
    return ok();
}

Result<std::string> menu_item_text(MenuItemHandle& item) {
    std::lock_guard lock(world().mutex);
    return item.spec.text;
}

Result<bool> menu_item_is_enabled(MenuItemHandle& item) {
    std::lock_guard lock(world().mutex);
    return item.spec.enabled;
}

Result<bool> menu_item_is_checked(MenuItemHandle& item) {
    std::lock_guard lock(world().mutex);
    return item.spec.checked;
}

Result<std::shared_ptr<TrayHandle>> tray_create(const TraySpec& spec) {
    {
        auto& f = sim::detail::faults();
        std::lock_guard lock(f.mutex);
        if (f.tray_build) {
            auto text = std::move(*f.tray_build);
            f.tray_build.reset();
            return fail(std::move(text));
        }
    }
    auto tray = std::make_shared<TrayHandle>();
    tray->spec = spec;
    // The tray joins the notification area only after the fault check passed.
    std::lock_guard lock(world().mutex);
    world().trays.push_back(tray);
    return tray;
}

}  // namespace platform::native
