// Menus made at run time: a GtkMenu of items (a GtkMenuBar once it is a
// window's menu bar), submenus, pop-up menus at a point of a window, and the
// indicator's menu, icon, title and status changed after creation.
#include <gtk/gtk.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/menu_objects.h"

namespace platform {
namespace {

using native::MenuHandle;
using native::MenuItemHandle;
using native::TrayHandle;

// The message shows the position asked for and the current count, e.g. "no menu position 5 (the
// menu holds 3 items)".
constexpr std::string_view INDEX_OUT_OF_RANGE = "no menu position {} (the menu holds {} items)";
constexpr std::string_view TRAY_REMOVED = "the tray icon was removed";
// The window's box is stored on the window under this key, so that menu_box_of finds it again
// instead of nesting a second box.
constexpr std::string_view MENU_BOX_KEY = "quillo-menu-box";
// Every item icon is scaled to this many pixels on each side, whatever the image's size.
constexpr int ICON_SIZE = 16;

// This is the deleter of the shared_ptr from menu_create. The last owner may let go on any thread,
// so the unref and the delete go through on_loop, which runs them at once when already on the loop
// thread.
void release_menu(MenuHandle* menu) {
    gtk::on_loop([menu] {
        if (menu->shell) g_object_unref(menu->shell);
        delete menu;
    });
}

// The handler is read at each activation, so a handler replaced by menu_item_on_activate works
// without a new connection. A copy is called, so the handler may replace itself.
void on_activate(GtkMenuItem*, gpointer data) {
    auto handler = static_cast<MenuItemHandle*>(data)->on_activate;
    if (handler) handler();
}

// "Ctrl+Shift+S" as GTK writes it ("<Control><Shift>S").
std::string gtk_accelerator(const std::string& text) {
    // Example: in "Ctrl+Shift+S", "Ctrl" and "Shift" come before a '+' and become
    // "<Control><Shift>"; the last token "S" is appended as it is. Unknown modifier words are
    // dropped, and a text without '+' comes back unchanged.
    std::string out, token;
    for (std::size_t start = 0;;) {
        const auto plus = text.find('+', start);
        token = text.substr(start, plus == std::string::npos ? std::string::npos : plus - start);
        // The token after the last '+' is the key, so the loop ends before that token is compared
        // with the modifier names.
        if (plus == std::string::npos) break;
        if (token == "Ctrl") out += "<Control>";
        else if (token == "Alt") out += "<Alt>";
        else if (token == "Shift") out += "<Shift>";
        else if (token == "Super") out += "<Super>";
        start = plus + 1;
    }
    return out + token;
}

// The label that shows the item's text and accelerator.
GtkWidget* label_of(MenuItemHandle& item) {
    // Once menu_item_set_icon has run, the item's child is a box, so the stored label is used;
    // before that, the child is the label itself.
    if (item.label) return item.label;
    return gtk_bin_get_child(GTK_BIN(item.widget));
}

void show_accelerator(MenuItemHandle& item) {
    GtkWidget* label = label_of(item);
    // A child that is not an accel label cannot show an accelerator, so nothing is done.
    if (!GTK_IS_ACCEL_LABEL(label)) return;
    guint key = 0;
    GdkModifierType mods = GdkModifierType(0);
    // With no accelerator, key and mods stay 0, and setting them clears the accelerator that was
    // shown.
    if (item.accelerator) gtk_accelerator_parse(gtk_accelerator(*item.accelerator).c_str(), &key, &mods);
    gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, mods);
}

// This guard is shared by the tray setters. After tray_remove the indicator is null, so the change
// is skipped and a failure is returned.
Status tray_change(TrayHandle& tray, const std::function<void()>& change) {
    if (tray.removed) return fail(std::string(TRAY_REMOVED));
    change();
    return ok();
}

// The window's box of menu bar and content, made on first use.
GtkWidget* menu_box_of(GtkWindow* window) {
    if (auto* box = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(window), MENU_BOX_KEY.data()))) return box;
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(window));
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The extra reference keeps the content alive while it is out of any container. The content is
    // packed at the end, so a bar that window_set_menu packs at the start sits above it.
    if (content) {
        g_object_ref(content);
        gtk_container_remove(GTK_CONTAINER(window), content);
        gtk_box_pack_end(GTK_BOX(box), content, TRUE, TRUE, 0);
        g_object_unref(content);
    }
    gtk_container_add(GTK_CONTAINER(window), box);
    gtk_widget_show(box);
    g_object_set_data(G_OBJECT(window), MENU_BOX_KEY.data(), box);
    return box;
}

// Moves the menu's items into a menu bar, which takes the menu's place.
void make_bar(MenuHandle& menu) {
    // A menu that is already a bar is left as it is. It is never turned back into a GtkMenu, so
    // menu_popup refuses it from then on.
    if (GTK_IS_MENU_BAR(menu.shell)) return;
    GtkWidget* bar = gtk_menu_bar_new();
    // The floating bar is sunk, so menu.shell again holds one reference of ours, as the old
    // GtkMenu did.
    g_object_ref_sink(bar);
    for (auto& item : menu.items) {
        // The item is held while it sits in no shell, because removing it drops the shell's
        // reference.
        g_object_ref(item->widget);
        gtk_container_remove(GTK_CONTAINER(menu.shell), item->widget);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item->widget);
        g_object_unref(item->widget);
    }
    g_object_unref(menu.shell);
    menu.shell = bar;
    gtk_widget_show(bar);
}

}  // namespace

namespace native {

Result<std::shared_ptr<MenuHandle>> menu_create() {
    auto* menu = new MenuHandle;
    menu->shell = gtk_menu_new();
    // The floating reference is sunk; it is the reference that release_menu drops.
    g_object_ref_sink(menu->shell);
    return std::shared_ptr<MenuHandle>(menu, release_menu);
}

Status menu_insert(MenuHandle& menu, const std::shared_ptr<MenuItemHandle>& item, std::size_t index) {
    // An index equal to the count appends, so a menu of 3 items accepts positions 0 to 3.
    if (index > menu.items.size()) return fail(fmt::format(fmt::runtime(INDEX_OUT_OF_RANGE), index, menu.items.size()));
    // A widget can sit in only one shell, so an item that already has a parent is refused.
    if (gtk_widget_get_parent(item->widget)) return fail(fmt::format(fmt::runtime(gtk::ITEM_IN_OTHER_MENU), item->id));
    gtk_menu_shell_insert(GTK_MENU_SHELL(menu.shell), item->widget, gint(index));
    // The items are kept in the same order as the shell's children, and menu_remove_at relies on
    // that to find the widget by index.
    menu.items.insert(menu.items.begin() + std::ptrdiff_t(index), item);
    return ok();
}

Status menu_remove_at(MenuHandle& menu, std::size_t index) {
    if (index >= menu.items.size()) return fail(fmt::format(fmt::runtime(INDEX_OUT_OF_RANGE), index, menu.items.size()));
    gtk_container_remove(GTK_CONTAINER(menu.shell), menu.items[index]->widget);
    menu.items.erase(menu.items.begin() + std::ptrdiff_t(index));
    return ok();
}

Status menu_popup(const std::shared_ptr<MenuHandle>& menu, WindowHandle& window, PhysicalPosition at) {
    GtkWindow* toplevel = gtk::toplevel_of(window);
    if (!toplevel) return fail(std::string(gtk::WINDOW_CLOSED));
    if (!GTK_IS_MENU(menu->shell)) return fail("the menu is a window's menu bar");
    GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(toplevel));
    if (!surface) return fail(std::string(gtk::WINDOW_CLOSED));
    // Integer division turns physical pixels into window coordinates: (300, 200) at scale 2 gives
    // a spot at (150, 100).
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(toplevel));
    const GdkRectangle spot{at.x / scale, at.y / scale, 1, 1};
    // The menu takes the pointer as a click would: the call stands in for
    // the click that opens it.
    GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
    // The event holds its own reference on the window, which is released when the event is freed.
    trigger->button.window = GDK_WINDOW(g_object_ref(surface));
    trigger->button.time = GDK_CURRENT_TIME;
    trigger->button.button = GDK_BUTTON_PRIMARY;
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(surface)))
        gdk_event_set_device(trigger, gdk_seat_get_pointer(seat));
    // Both gravities are north-west, so the menu's top-left corner is placed at the spot.
    gtk_menu_popup_at_rect(GTK_MENU(menu->shell), surface, &spot, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                           trigger);
    gdk_event_free(trigger);
    return ok();
}

Status menu_item_set_submenu(MenuItemHandle& item, const std::shared_ptr<MenuHandle>& submenu) {
    // A null submenu detaches the current one. Keeping the handle in item.submenu keeps that shell
    // alive while the item shows it.
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(item.widget), submenu ? submenu->shell : nullptr);
    item.submenu = submenu;
    return ok();
}

Status menu_item_set_accelerator(MenuItemHandle& item, const std::optional<std::string>& accelerator) {
    item.accelerator = accelerator;
    // The accelerator goes on whichever label is current; menu_item_set_icon applies it again when
    // it swaps the label.
    show_accelerator(item);
    return ok();
}

Status menu_item_set_icon(MenuItemHandle& item, const std::optional<Image>& icon) {
    // The box is built only on the first call; later calls change only the image.
    if (!item.image) {
        // The item's child becomes a box of the icon and the label.
        GtkWidget* old = gtk_bin_get_child(GTK_BIN(item.widget));
        // The old label's text is carried over; a child that is not a label gives an empty text.
        const char* text = GTK_IS_LABEL(old) ? gtk_label_get_label(GTK_LABEL(old)) : "";
        GtkWidget* label = gtk_accel_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(label), 0);
        // The accel widget ties the label to the item, so the label can show the item's
        // accelerator.
        gtk_accel_label_set_accel_widget(GTK_ACCEL_LABEL(label), item.widget);
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
        item.image = gtk_image_new();
        gtk_box_pack_start(GTK_BOX(box), item.image, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), label, TRUE, TRUE, 0);
        if (old) gtk_container_remove(GTK_CONTAINER(item.widget), old);
        gtk_container_add(GTK_CONTAINER(item.widget), box);
        gtk_widget_show_all(box);
        item.label = label;
        // The new label starts without an accelerator, so the stored one is applied again.
        show_accelerator(item);
    }
    GdkPixbuf* pixbuf = icon ? gtk::pixbuf_from_image(*icon) : nullptr;
    // An image that cannot be read fails here, after the box is built; the image shown before
    // stays.
    if (icon && !pixbuf) return fail(std::string(gtk::ICON_INVALID));
    if (pixbuf) {
        // Scaling ignores the aspect ratio: a 32x16 image becomes 16x16.
        GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pixbuf, ICON_SIZE, ICON_SIZE, GDK_INTERP_BILINEAR);
        gtk_image_set_from_pixbuf(GTK_IMAGE(item.image), scaled);
        g_object_unref(scaled);
        g_object_unref(pixbuf);
    } else {
        // With no icon the image is cleared, but the box and the label stay.
        gtk_image_clear(GTK_IMAGE(item.image));
    }
    return ok();
}

void menu_item_on_activate(MenuItemHandle& item, std::function<void()> handler) {
    // The signal is connected only when the item had no handler. It keeps &item, so the handle
    // must stay at this address for as long as the widget can emit activate.
    const bool connected = bool(item.on_activate);
    item.on_activate = std::move(handler);
    if (!connected) g_signal_connect(item.widget, "activate", G_CALLBACK(on_activate), &item);
}

Status window_set_menu(WindowHandle& window, const std::shared_ptr<MenuHandle>& menu) {
    GtkWindow* toplevel = gtk::toplevel_of(window);
    if (!toplevel) return fail(std::string(gtk::WINDOW_CLOSED));
    GtkWidget* box = menu_box_of(toplevel);
    // The window's bar goes; the new one leaves its former window.
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    // A bar that is removed keeps living through its MenuHandle's reference. A null menu stops
    // after this, which leaves the window without a bar.
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_MENU_BAR(c->data)) gtk_container_remove(GTK_CONTAINER(box), GTK_WIDGET(c->data));
    g_list_free(children);
    if (!menu) return ok();
    // The bar must be made before it is placed, because it is a different widget from the GtkMenu
    // it replaces.
    make_bar(*menu);
    // A bar that is still in another window's box is taken out of it, so each bar shows in one
    // window at a time.
    if (GtkWidget* parent = gtk_widget_get_parent(menu->shell))
        gtk_container_remove(GTK_CONTAINER(parent), menu->shell);
    gtk_box_pack_start(GTK_BOX(box), menu->shell, FALSE, FALSE, 0);
    return ok();
}

Status tray_set_menu(TrayHandle& tray, const std::shared_ptr<MenuHandle>& menu) {
    return tray_change(tray, [&] {
        // An indicator cannot be left without a menu: an empty one stands in.
        GtkWidget* shown = menu ? menu->shell : nullptr;
        if (!shown) {
            // The empty menu is made once and kept in tray.menu for later calls with no menu.
            if (!tray.menu) tray.menu = GTK_WIDGET(g_object_ref_sink(gtk_menu_new()));
            shown = tray.menu;
        }
        app_indicator_set_menu(tray.indicator, GTK_MENU(shown));
        // Holding the handle keeps the shown menu's shell alive while the indicator uses it.
        tray.run_time_menu = menu;
    });
}

Status tray_set_tooltip(TrayHandle& tray, const std::optional<std::string>& text) {
    return tray_change(tray, [&] {
        // Panels show the indicator's title as its tooltip.
        tray.tooltip = text;
        // Without text the title is set to the empty string.
        app_indicator_set_title(tray.indicator, text ? text->c_str() : "");
    });
}

Status tray_set_title(TrayHandle& tray, const std::optional<std::string>& title) {
    return tray_change(tray, [&] { app_indicator_set_label(tray.indicator, title ? title->c_str() : "", ""); });
}

Status tray_set_icon(TrayHandle& tray, const std::optional<Image>& icon) {
    // The removal check is made here instead of through tray_change, so that the status of
    // tray_show_icon can be returned.
    if (tray.removed) return fail(std::string(TRAY_REMOVED));
    if (icon) return gtk::tray_show_icon(tray, *icon);
    // An empty icon name clears the indicator's icon before its file is removed.
    app_indicator_set_icon_full(tray.indicator, "", "");
    gtk::remove_tray_icon(tray.icon);
    tray.icon = {};
    return ok();
}

Status tray_set_icon_folder(TrayHandle& tray, const std::optional<std::string>& folder) {
    // The folder is only stored; nothing that is shown changes here.
    return tray_change(tray, [&] { tray.icon_folder = folder; });
}

Status tray_set_visible(TrayHandle& tray, bool visible) {
    return tray_change(tray, [&] {
        // The passive status hides the item without removing it, which is the same step that
        // tray_remove takes first.
        app_indicator_set_status(tray.indicator, visible ? APP_INDICATOR_STATUS_ACTIVE : APP_INDICATOR_STATUS_PASSIVE);
    });
}

// An indicator's menu opens on a click of either button: the choice is kept
// and changes nothing here.
Status tray_set_menu_on_left_click(TrayHandle& tray, bool) { return tray_change(tray, [] {}); }

Status tray_remove(TrayHandle& tray) {
    if (tray.removed) return fail(std::string(TRAY_REMOVED));
    // The flag is set first, so every later call fails on it instead of using the null indicator.
    tray.removed = true;
    app_indicator_set_status(tray.indicator, APP_INDICATOR_STATUS_PASSIVE);
    // The item leaves the bus with the indicator's last reference.
    g_object_unref(tray.indicator);
    tray.indicator = nullptr;
    // The icon's file is removed, and an empty TrayIconFile marks that no icon is written.
    gtk::remove_tray_icon(tray.icon);
    tray.icon = {};
    return ok();
}

}  // namespace native
}  // namespace platform
