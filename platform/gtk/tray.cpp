// Menu items (GtkMenuItem, GtkCheckMenuItem, GtkSeparatorMenuItem) and the
// tray icon: an indicator (StatusNotifierItem) whose menu the desktop's panel
// reads over D-Bus and opens on a click of either button.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/menu_objects.h"
#include "platform/native.h"


namespace platform {
namespace {

using native::MenuItemHandle;
using native::MenuItemSpec;
using native::TrayHandle;

constexpr std::string_view FALLBACK_ICON_NAME = "tray";

void release_item(MenuItemHandle* item) {
    gtk::on_loop([item] {
        // Handlers of a pick that name this handle go with it.
        if (item->widget) g_signal_handlers_disconnect_matched(item->widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, item);
        if (item->widget) g_object_unref(item->widget);
        delete item;
    });
}

struct Activation {
    TrayHandle* tray;
    std::string id;
};

void on_item_activate(GtkMenuItem*, gpointer data) {
    auto* activation = static_cast<Activation*>(data);
    auto handler = activation->tray->on_menu_event;
    if (handler) handler(activation->id);
}

void release_tray(TrayHandle* tray) {
    gtk::on_loop([tray] {
        for (auto& item : tray->items) g_signal_handlers_disconnect_matched(
            item->widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr, reinterpret_cast<gpointer>(on_item_activate), nullptr);
        if (tray->indicator) {
            app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_PASSIVE);
            g_object_unref(tray->indicator);
        }
        if (tray->menu) g_object_unref(tray->menu);
        gtk::remove_tray_icon(tray->icon);
        delete tray;
    });
}

// A name usable in a file name and an icon name.
std::string icon_name_for(const std::string& id) {
    std::string name;
    for (char c : id)
        if (g_ascii_isalnum(c) || c == '-' || c == '_') name += c;
    return name.empty() ? std::string(FALLBACK_ICON_NAME) : name;
}

// Writes the icon as a PNG into a private folder (below the tray's own base
// folder when it has one); the indicator names it by icon name and theme path.
Status write_icon(TrayHandle& tray, const Image& icon, const std::string& name) {
    GdkPixbuf* pixbuf = gtk::pixbuf_from_image(icon);
    if (!pixbuf) return fail(std::string(gtk::ICON_INVALID));
    auto bases = tray.icon_folder ? std::vector<std::string>{*tray.icon_folder} : gtk::tray_icon_bases(name);
    auto written = gtk::write_tray_icon(pixbuf, name, bases);
    g_object_unref(pixbuf);
    if (!written) return std::unexpected(written.error());
    tray.icon = *written;
    return ok();
}

}  // namespace

namespace native {

Result<std::shared_ptr<MenuItemHandle>> menu_item_create(const MenuItemSpec& spec) {
    auto* item = new MenuItemHandle{nullptr, spec.kind, spec.id};
    switch (spec.kind) {
        case MenuItemSpec::Kind::Separator: item->widget = gtk_separator_menu_item_new(); break;
        case MenuItemSpec::Kind::Check:
            item->widget = gtk_check_menu_item_new_with_label(spec.text.c_str());
            gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item->widget), spec.checked);
            break;
        case MenuItemSpec::Kind::Item: item->widget = gtk_menu_item_new_with_label(spec.text.c_str()); break;
    }
    // Accelerators are not shown: the panel's menu has no key bindings.
    g_object_ref_sink(item->widget);
    gtk_widget_set_sensitive(item->widget, spec.enabled);
    gtk_widget_show(item->widget);
    return std::shared_ptr<MenuItemHandle>(item, release_item);
}

Status menu_item_set_text(MenuItemHandle& item, const std::string& text) {
    if (item.kind == MenuItemSpec::Kind::Separator) return fail(std::string(gtk::SEPARATOR_HAS_NO_TEXT));
    if (item.label) gtk_label_set_label(GTK_LABEL(item.label), text.c_str());
    else gtk_menu_item_set_label(GTK_MENU_ITEM(item.widget), text.c_str());
    return ok();
}

Status menu_item_set_enabled(MenuItemHandle& item, bool enabled) {
    gtk_widget_set_sensitive(item.widget, enabled);
    return ok();
}

Status menu_item_set_checked(MenuItemHandle& item, bool checked) {
    if (item.kind != MenuItemSpec::Kind::Check) return fail(std::string(gtk::NOT_A_CHECK_ITEM));
    // Setting the mark emits "activate" like a click would: the user's
    // activation handler must not see the program's own change.
    g_signal_handlers_block_matched(item.widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                    reinterpret_cast<gpointer>(on_item_activate), nullptr);
    g_signal_handlers_block_matched(item.widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &item);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item.widget), checked);
    g_signal_handlers_unblock_matched(item.widget, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &item);
    g_signal_handlers_unblock_matched(item.widget, G_SIGNAL_MATCH_FUNC, 0, 0, nullptr,
                                      reinterpret_cast<gpointer>(on_item_activate), nullptr);
    return ok();
}

Result<std::string> menu_item_text(MenuItemHandle& item) {
    if (item.kind == MenuItemSpec::Kind::Separator) return std::string();
    const char* label = item.label ? gtk_label_get_label(GTK_LABEL(item.label))
                                   : gtk_menu_item_get_label(GTK_MENU_ITEM(item.widget));
    return std::string(label ? label : "");
}

Result<bool> menu_item_is_enabled(MenuItemHandle& item) { return bool(gtk_widget_get_sensitive(item.widget)); }

Result<bool> menu_item_is_checked(MenuItemHandle& item) {
    if (item.kind != MenuItemSpec::Kind::Check) return false;
    return bool(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item.widget)));
}

Result<std::shared_ptr<TrayHandle>> tray_create(const TraySpec& spec) {
    for (const auto& item : spec.menu)
        if (gtk_widget_get_parent(item->widget))
            return fail(fmt::format(fmt::runtime(gtk::ITEM_IN_OTHER_MENU), item->id));
    std::shared_ptr<TrayHandle> tray(new TrayHandle, release_tray);
    tray->on_menu_event = spec.on_menu_event;
    const std::string name = icon_name_for(spec.id);
    tray->icon_name = name;
    tray->tooltip = spec.tooltip;
    if (spec.icon)
        if (auto st = write_icon(*tray, *spec.icon, name); !st) return std::unexpected(st.error());

    tray->indicator = app_indicator_new(spec.id.c_str(), "", APP_INDICATOR_CATEGORY_APPLICATION_STATUS);
    // The indicator has no tooltip of its own: panels show its title.
    if (spec.tooltip) app_indicator_set_title(tray->indicator, spec.tooltip->c_str());
    if (spec.icon) {
        app_indicator_set_icon_theme_path(tray->indicator, tray->icon.folder.c_str());
        app_indicator_set_icon_full(tray->indicator, name.c_str(), spec.tooltip ? spec.tooltip->c_str() : "");
    }
    if (!spec.menu.empty()) {
        tray->menu = gtk_menu_new();
        g_object_ref_sink(tray->menu);
        for (const auto& item : spec.menu) {
            gtk_menu_shell_append(GTK_MENU_SHELL(tray->menu), item->widget);
            tray->items.push_back(item);
            if (item->kind == MenuItemSpec::Kind::Separator) continue;
            g_signal_connect_data(item->widget, "activate", G_CALLBACK(on_item_activate),
                                  new Activation{tray.get(), item->id},
                                  [](gpointer p, GClosure*) { delete static_cast<Activation*>(p); }, GConnectFlags(0));
        }
        // Menu on either button: an indicator always opens its menu on a click.
        app_indicator_set_menu(tray->indicator, GTK_MENU(tray->menu));
    }
    app_indicator_set_status(tray->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return tray;
}

}  // namespace native

namespace gtk {

// A new image file each time: the panel reloads an icon by its name only
// when the name changes.
Status tray_show_icon(native::TrayHandle& tray, const Image& icon) {
    const auto old = tray.icon;
    const std::string name = fmt::format("{}-{}", tray.icon_name, g_get_monotonic_time());
    if (auto st = write_icon(tray, icon, name); !st) return st;
    app_indicator_set_icon_theme_path(tray.indicator, tray.icon.folder.c_str());
    app_indicator_set_icon_full(tray.indicator, name.c_str(), tray.tooltip ? tray.tooltip->c_str() : "");
    remove_tray_icon(old);
    return ok();
}

}  // namespace gtk
}  // namespace platform
