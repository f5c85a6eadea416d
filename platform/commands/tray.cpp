// The tray group: notification-area icons a page makes, held by resource id
// and found by their own id across the application, with their icon, menu,
// tooltip, title and visibility. A removed icon fails every later call; an
// icon goes with the page that made it. The application's own icons keep
// their ids.
#include <fmt/format.h>

#include <map>

#include "platform/commands/menu_objects.h"
#include "platform/commands/resources.h"
#include "platform/tray.h"

namespace platform::commands {

namespace {

// Formats for errors about tray icons; the {} takes the tray's id, and A_TRAY_ICON is the kind
// named when a resource id holds something else.
constexpr std::string_view A_TRAY_ICON = "a tray icon";
constexpr std::string_view TRAY_ID_TAKEN = "a tray icon with the id `{}` already exists";
constexpr std::string_view TRAY_ID_OF_APP = "the tray icon id `{}` belongs to the application";
constexpr std::string_view NO_SUCH_TRAY = "no tray icon with the id `{}`";
constexpr std::string_view TRAY_REMOVED = "the tray icon `{}` was removed";

// A tray is shared by the page map and the resource table. removed lets resource ids still held
// fail with TRAY_REMOVED instead of reaching a removed native icon.
struct TrayEntry {
    std::string id;
    std::shared_ptr<native::TrayHandle> handle;
    std::shared_ptr<MenuEntry> menu;
    bool removed = false;
    std::weak_ptr<bridge::WebViewBridge> maker;  // the web view whose page made it
};

// The icons pages made, by id (UI thread).
struct PageTrays {
    // std::less<> allows lookups with other string types without building a std::string.
    std::map<std::string, std::shared_ptr<TrayEntry>, std::less<>> by_id;
};

// Fails when rid is missing, unknown in this web view, not a tray, or names a removed tray.
Result<std::shared_ptr<TrayEntry>> tray_of(const CommandCall& call) {
    auto rid = u32_arg(call, "rid");
    if (!rid) return std::unexpected(rid.error());
    auto tray = resources(call.app).get<TrayEntry>(call.webview, *rid, A_TRAY_ICON);
    if (!tray) return tray;
    if ((*tray)->removed) return fail(fmt::format(fmt::runtime(TRAY_REMOVED), (*tray)->id));
    return tray;
}

// The menu may become the tray's: a menu bar cannot, nor another tray's menu.
Status check_tray_menu(const TrayEntry* tray, const std::shared_ptr<MenuEntry>& menu) {
    if (!menu) return ok();
    if (menu->place == MenuEntry::Place::Bar) return fail(std::string(MENU_IS_BAR));
    if (menu->place == MenuEntry::Place::Tray && (!tray || tray->menu != menu)) return fail(std::string(MENU_IN_TRAY));
    return ok();
}

// The old menu is freed only when it differs from the new one, so setting the same menu again
// keeps it marked as a tray menu. A null menu just frees the old one.
void take_menu(TrayEntry& tray, std::shared_ptr<MenuEntry> menu) {
    if (tray.menu && tray.menu != menu) tray.menu->place = MenuEntry::Place::Free;
    tray.menu = std::move(menu);
    if (tray.menu) tray.menu->place = MenuEntry::Place::Tray;
}

// Takes the icon out of the notification area for good.
Status remove_tray(TrayEntry& tray) {
    tray.removed = true;
    take_menu(tray, nullptr);
    return native::tray_remove(*tray.handle);
}

// Answers what `change` does to the tray's native icon.
template <class Change>
void change_tray(CommandCall& call, Change change) {
    auto tray = tray_of(call);
    if (!tray) return answer_error(call, tray.error());
    answer_result(call, change(**tray));
}

}  // namespace

// Every argument and id check runs before tray_create, so a failure among them leaves no native
// icon behind.
void tray_new(CommandCall& call) {
    auto id = id_arg_or_fresh(call, "tray");
    if (!id) return answer_error(call, id.error());
    if (tray_id_taken(call.app, *id)) return answer_error(call, Error{fmt::format(fmt::runtime(TRAY_ID_OF_APP), *id)});
    auto trays = state_of<PageTrays>(call.app);
    if (trays->by_id.contains(*id)) return answer_error(call, Error{fmt::format(fmt::runtime(TRAY_ID_TAKEN), *id)});
    auto icon = optional_image_arg(call, "icon");
    if (!icon) return answer_error(call, icon.error());
    auto menu = optional_menu_arg(call, "menu");
    if (!menu) return answer_error(call, menu.error());
    auto tooltip = optional_string_arg(call, "tooltip");
    if (!tooltip) return answer_error(call, tooltip.error());
    auto title = optional_string_arg(call, "title");
    if (!title) return answer_error(call, title.error());
    auto on_left = optional_bool_arg(call, "menuOnLeftClick");
    if (!on_left) return answer_error(call, on_left.error());
    if (auto st = check_tray_menu(nullptr, *menu); !st) return answer_error(call, st.error());

    native::TraySpec spec;
    spec.id = *id;
    spec.tooltip = *tooltip;
    spec.icon = std::move(*icon);
    // An absent menuOnLeftClick means the menu opens on a left click.
    spec.menu_on_left_click = on_left->value_or(true);
    auto handle = native::tray_create(spec);
    if (!handle) return answer_error(call, handle.error());
    auto tray = std::make_shared<TrayEntry>(TrayEntry{*id, *handle, nullptr, false, call.webview});
    // From here on the icon exists: a failure below removes it again.
    auto made = [&]() -> Status {
        if (*menu)
            if (auto st = native::tray_set_menu(*tray->handle, (*menu)->menu); !st) return st;
        if (*title)
            if (auto st = native::tray_set_title(*tray->handle, *title); !st) return st;
        return ok();
    }();
    if (!made) {
        (void)native::tray_remove(*tray->handle);
        return answer_error(call, made.error());
    }
    // The menu is marked as this tray's only after every native step succeeded, so a failed create
    // leaves its place unchanged.
    take_menu(*tray, *menu);
    trays->by_id.emplace(*id, tray);
    // id_for puts the tray in the resource table, which may make this page's table and so hook its
    // release at page end.
    answer_value(call, {{"rid", resources(call.app).id_for(call.webview, tray)}, {"id", *id}});
}

void tray_get_by_id(CommandCall& call) {
    auto id = string_arg(call, "id");
    if (!id) return answer_error(call, id.error());
    auto trays = state_of<PageTrays>(call.app);
    auto it = trays->by_id.find(*id);
    // A missing id is not an error: the answer is null.
    if (it == trays->by_id.end()) return answer_value(call, nullptr);
    // Any page's tray can be found here; it gets an id in the calling web view, reusing one if it
    // already has one there.
    answer_value(call, resources(call.app).id_for(call.webview, it->second));
}

void tray_remove_by_id(CommandCall& call) {
    auto id = string_arg(call, "id");
    if (!id) return answer_error(call, id.error());
    auto trays = state_of<PageTrays>(call.app);
    auto it = trays->by_id.find(*id);
    if (it == trays->by_id.end()) return answer_error(call, Error{fmt::format(fmt::runtime(NO_SUCH_TRAY), *id)});
    auto tray = it->second;
    // Dropped from the map even if native removal fails; resource ids still held then fail through
    // the removed flag.
    trays->by_id.erase(it);
    answer_result(call, remove_tray(*tray));
}

void tray_set_icon_command(CommandCall& call) {
    // required_arg only insists that "icon" is given; its value is then read with
    // optional_image_arg and passed on as read.
    auto icon = required_arg(call, "icon");
    if (!icon) return answer_error(call, icon.error());
    auto image = optional_image_arg(call, "icon");
    if (!image) return answer_error(call, image.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_icon(*t.handle, *image); });
}

void tray_set_menu_command(CommandCall& call) {
    if (auto given = required_arg(call, "menu"); !given) return answer_error(call, given.error());
    auto menu = optional_menu_arg(call, "menu");
    if (!menu) return answer_error(call, menu.error());
    change_tray(call, [&](TrayEntry& t) -> Status {
        if (auto st = check_tray_menu(&t, *menu); !st) return st;
        // A null menu clears the native menu; the old menu is freed only after the native call
        // succeeds.
        if (auto st = native::tray_set_menu(*t.handle, *menu ? (*menu)->menu : nullptr); !st) return st;
        take_menu(t, *menu);
        return ok();
    });
}

void tray_set_tooltip_command(CommandCall& call) {
    if (auto given = required_arg(call, "tooltip"); !given) return answer_error(call, given.error());
    auto text = optional_string_arg(call, "tooltip");
    if (!text) return answer_error(call, text.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_tooltip(*t.handle, *text); });
}

void tray_set_title_command(CommandCall& call) {
    if (auto given = required_arg(call, "title"); !given) return answer_error(call, given.error());
    auto title = optional_string_arg(call, "title");
    if (!title) return answer_error(call, title.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_title(*t.handle, *title); });
}

void tray_set_visible_command(CommandCall& call) {
    auto visible = bool_arg(call, "visible");
    if (!visible) return answer_error(call, visible.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_visible(*t.handle, *visible); });
}

void tray_set_temp_dir_path(CommandCall& call) {
    if (auto given = required_arg(call, "path"); !given) return answer_error(call, given.error());
    auto path = optional_string_arg(call, "path");
    if (!path) return answer_error(call, path.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_icon_folder(*t.handle, *path); });
}

void tray_set_show_menu_on_left_click(CommandCall& call) {
    auto on = bool_arg(call, "onLeft");
    if (!on) return answer_error(call, on.error());
    change_tray(call, [&](TrayEntry& t) { return native::tray_set_menu_on_left_click(*t.handle, *on); });
}

// Template icons (drawn in the menu bar's own colours) belong to another
// system: the flag changes nothing here.
void tray_set_icon_as_template(CommandCall& call) {
    auto as_template = bool_arg(call, "asTemplate");
    if (!as_template) return answer_error(call, as_template.error());
    // Still checks rid and that the tray was not removed, so a bad id fails as it does elsewhere.
    change_tray(call, [](TrayEntry&) { return ok(); });
}

void tray_set_icon_with_as_template(CommandCall& call) {
    // asTemplate is only checked, then the call goes on as set_icon.
    auto as_template = bool_arg(call, "asTemplate");
    if (!as_template) return answer_error(call, as_template.error());
    tray_set_icon_command(call);
}

// Removes the trays this web view's page made, and those whose maker is gone; trays made by other
// live web views stay.
void release_page_trays(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview) {
    auto trays = state_of<PageTrays>(app);
    std::erase_if(trays->by_id, [&](const auto& entry) {
        auto maker = entry.second->maker.lock();
        if (maker && maker != webview) return false;
        (void)remove_tray(*entry.second);
        return true;
    });
}

}  // namespace platform::commands
