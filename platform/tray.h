// The notification-area icon with its menu.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/app.h"
#include "platform/context.h"
#include "platform/menu.h"

namespace platform {

namespace detail {
struct TrayObject;
}

class TrayIcon {
public:
    TrayIcon() = default;
    explicit TrayIcon(std::shared_ptr<detail::TrayObject> o) : obj_(std::move(o)) {}
    detail::TrayObject& object() const { return *obj_; }

private:
    std::shared_ptr<detail::TrayObject> obj_;
};

// Called on the UI thread with the clicked item's id.
using MenuEventHandler = std::function<void(AppHandle&, std::string id)>;

struct TrayBuilder {
    std::string id;
    std::optional<std::string> tooltip;
    std::optional<Menu> menu;
    bool menu_on_left_click = true;
    MenuEventHandler on_menu_event;
    std::optional<Image> icon;
};

TrayBuilder tray_builder_new(std::string id);
void tray_set_tooltip(TrayBuilder& b, std::string text);
void tray_set_menu(TrayBuilder& b, Menu menu);
void tray_set_menu_on_left_click(TrayBuilder& b, bool on);
void tray_on_menu_event(TrayBuilder& b, MenuEventHandler h);
void tray_set_icon(TrayBuilder& b, Image icon);
// Builds the icon and registers it with the application, which keeps it alive.
Result<TrayIcon> tray_build(TrayBuilder b, const AppHandle& app);
// Whether the application has built an icon with the id. Any thread.
bool tray_id_taken(const AppHandle& app, std::string_view id);

}  // namespace platform
