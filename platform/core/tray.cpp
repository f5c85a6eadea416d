// The notification-area icon: built on the UI thread and kept by the
// application; its menu-event handler is application-wide.
#include <algorithm>

#include <fmt/format.h>

#include "platform/core/objects.h"
#include "platform/tray.h"

namespace platform {

namespace {

// Calls every application-wide menu-event handler with the item's id.
void dispatch_menu_event(const std::weak_ptr<detail::AppObject>& weak_app, const std::string& id) {
    // The handler holds only a weak pointer, so a tray event does not keep the application alive,
    // and events after the application is gone are dropped.
    auto obj = weak_app.lock();
    if (!obj) return;
    std::vector<MenuEventHandler> handlers;
    {
        std::lock_guard lock(obj->mutex);
        // The handlers are copied under the lock and called without it, so a handler may take the
        // application mutex or register handlers without deadlocking.
        handlers = obj->menu_handlers;
    }
    AppHandle app(obj);
    for (auto& h : handlers) h(app, id);
}

}  // namespace

TrayBuilder tray_builder_new(std::string id) {
    TrayBuilder b;
    b.id = std::move(id);
    return b;
}

void tray_set_tooltip(TrayBuilder& b, std::string text) { b.tooltip = std::move(text); }
void tray_set_menu(TrayBuilder& b, Menu menu) { b.menu = std::move(menu); }
void tray_set_menu_on_left_click(TrayBuilder& b, bool on) { b.menu_on_left_click = on; }
void tray_on_menu_event(TrayBuilder& b, MenuEventHandler h) { b.on_menu_event = std::move(h); }
void tray_set_icon(TrayBuilder& b, Image icon) { b.icon = std::move(icon); }

Result<TrayIcon> tray_build(TrayBuilder b, const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    // The native tray is made on the UI thread while the caller waits for the result.
    return run_on_main_thread_wait(app, [app, b = std::move(b)]() mutable -> Result<TrayIcon> {
        native::TraySpec spec;
        spec.id = b.id;
        spec.tooltip = b.tooltip;
        if (b.menu)
            for (auto& item : b.menu->object().items) {
                // An item belongs to one menu at most, and shows once in it.
                const bool again = std::ranges::find(spec.menu, item.object().handle) != spec.menu.end();
                // in_menu catches items already used by an earlier tray; again catches an item
                // listed twice in this menu. Either fails before anything is created or marked.
                if (item.object().in_menu || again)
                    return fail(fmt::format(fmt::runtime(MENU_ITEM_IN_OTHER_MENU), item.id()));
                spec.menu.push_back(item.object().handle);
            }
        spec.menu_on_left_click = b.menu_on_left_click;
        spec.icon = std::move(b.icon);
        // The callback captures a weak application pointer, for the same reason as in
        // dispatch_menu_event.
        spec.on_menu_event = [weak = std::weak_ptr<detail::AppObject>(app.shared())](const std::string& id) {
            dispatch_menu_event(weak, id);
        };
        auto handle = native::tray_create(spec);
        if (!handle) return std::unexpected(handle.error());
        // Items are marked only once the native tray exists, so a failed build leaves them usable
        // by another tray.
        if (b.menu)
            for (auto& item : b.menu->object().items) item.object().in_menu = true;
        auto obj = std::make_shared<detail::TrayObject>();
        obj->id = b.id;
        obj->handle = std::move(*handle);
        auto& app_obj = app.object();
        std::lock_guard lock(app_obj.mutex);
        app_obj.trays.push_back(obj);
        // The handler joins the application-wide list, so it is called for menu events of every
        // tray, not only this one.
        if (b.on_menu_event) app_obj.menu_handlers.push_back(std::move(b.on_menu_event));
        return TrayIcon(obj);
    });
}

// Returns false when the application is gone.
bool tray_id_taken(const AppHandle& app, std::string_view id) {
    if (!app) return false;
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    return std::ranges::any_of(obj.trays, [&](const auto& tray) { return tray->id == id; });
}

}  // namespace platform
