// The menu group: menus, submenus and items (plain, check, icon and
// predefined ones) as native objects a page holds by resource id; arranging
// them, reading and changing their text, enabled state, check mark,
// accelerator and icon, pop-up menus and window menu bars.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <map>

#include "platform/commands/menu_objects.h"
#include "platform/commands/resources.h"
#include "platform/native_window.h"
#include "platform/shortcut.h"
#include "platform/window_geometry.h"

namespace platform::commands {

namespace {

using Kind = MenuEntry::Kind;

// These texts name the kind of object a command expected; wrong_kind and the resource lookup put
// them into their failure messages.
constexpr std::string_view A_MENU_OR_ITEM = "a menu or a menu item";
constexpr std::string_view A_MENU_ITEM = "a menu item";
constexpr std::string_view A_CHECK_ITEM = "a check menu item";
constexpr std::string_view AN_ICON_ITEM = "an icon menu item";
constexpr std::string_view A_SUBMENU = "a submenu";
constexpr std::string_view A_MENU_WITH_ITEMS = "a menu or a submenu";
constexpr std::string_view UNKNOWN_KIND = "unknown menu kind `{}`, expected one of {}";
constexpr std::string_view UNKNOWN_PREDEFINED = "unknown predefined menu item `{}`, expected one of {}";
constexpr std::string_view ITEM_IN_A_MENU = "the menu item `{}` already belongs to a menu";
constexpr std::string_view MENU_AS_ITEM = "the menu `{}` is not an item: only a submenu goes into a menu";
constexpr std::string_view MENU_IN_ITSELF = "the submenu `{}` cannot go into itself";
constexpr std::string_view ITEM_NOT_IN_MENU = "the menu item `{}` is not in the menu `{}`";
// The same text serves insertion, where a position equal to the item count is allowed, and
// removal, where it is not.
constexpr std::string_view POSITION_OUT_OF_RANGE = "no menu position {} (the menu holds {} items)";
constexpr std::string_view SEPARATOR_TEXT = "a separator has no text";
constexpr std::string_view A_POSITION = "invalid type, expected a map with the numbers x and y";
constexpr std::string_view ITEM_LIST = "invalid type, expected a sequence of resource ids";
constexpr std::string_view WINDOW_HIDDEN = "the window `{}` is hidden: a pop-up menu needs it shown";
constexpr std::string_view POSITION_OUT_OF_BOUNDS = "invalid value, expected x and y between {} and {}";
// The predefined item that would end the program: refused to pages, as the
// app group's exit is.
constexpr std::string_view QUIT_ITEM = "Quit";
// predefined_arg tests for this name before it searches PREDEFINED, so "Quit" gets this text
// rather than the unknown-item list.
constexpr std::string_view QUIT_REFUSED = "the predefined menu item `Quit` is not available to pages";

struct KindName {
    Kind kind;
    std::string_view name;
};
// This table is used both ways: kind_arg maps a page's name to a Kind, and kind_name maps a Kind
// back to the name sent in answers.
constexpr std::array KIND_NAMES = {
    KindName{Kind::Menu, "Menu"},           KindName{Kind::Submenu, "Submenu"},
    KindName{Kind::Item, "MenuItem"},       KindName{Kind::Check, "CheckMenuItem"},
    KindName{Kind::Icon, "IconMenuItem"},   KindName{Kind::Predefined, "PredefinedMenuItem"},
};

// The predefined items this platform carries out for pages, with their
// default texts. None ends the program.
enum class Predefined { Separator, Hide, Maximize, Fullscreen };
struct PredefinedName {
    Predefined item;
    std::string_view name, text;
};
// The empty text of Separator is never shown, because make_entry clears the text of any separator.
constexpr std::array PREDEFINED = {
    PredefinedName{Predefined::Separator, "Separator", ""},
    PredefinedName{Predefined::Hide, "Hide", "Hide"},
    PredefinedName{Predefined::Maximize, "Maximize", "Maximize"},
    PredefinedName{Predefined::Fullscreen, "Fullscreen", "Toggle Full Screen"},
};

// The separator is added only after the first entry. For PREDEFINED this gives "`Separator`,
// `Hide`, `Maximize`, `Fullscreen`".
template <class Table>
std::string names_of(const Table& table) {
    std::string out;
    for (const auto& entry : table) out += fmt::format("{}`{}`", out.empty() ? "" : ", ", entry.name);
    return out;
}

// Returns an empty name for a kind that has no row in KIND_NAMES.
std::string_view kind_name(Kind kind) {
    for (const auto& k : KIND_NAMES)
        if (k.kind == kind) return k.name;
    return "";
}

// Reads the resource id argument again only to name it in the message; 0 stands in when it cannot
// be read.
Error wrong_kind(const CommandCall& call, std::string_view key, std::string_view what) {
    auto rid = u32_arg(call, key);
    return Error{fmt::format(fmt::runtime(RESOURCE_WRONG_KIND), rid ? *rid : 0, what)};
}

// The entry under "rid" when `fits` holds for its kind, else the failure
// naming the kind expected.
template <class Fits>
Result<std::shared_ptr<MenuEntry>> entry_of(const CommandCall& call, Fits fits, std::string_view what) {
    // The resource lookup comes first, so an unknown id or one that belongs to another page fails
    // before the kind is tested.
    auto entry = menu_entry_arg(call, "rid");
    if (!entry) return entry;
    if (!fits(**entry)) return std::unexpected(wrong_kind(call, "rid", what));
    return entry;
}

// Every kind except Menu counts as an item, submenus included. Only Menu and Submenu hold items.
bool is_item(const MenuEntry& e) { return e.kind != Kind::Menu; }
bool has_items(const MenuEntry& e) { return e.kind == Kind::Menu || e.kind == Kind::Submenu; }

Json entry_json(const CommandCall& call, const std::shared_ptr<MenuEntry>& entry) {
    Json out = menu_entry_answer(call, entry);
    out["kind"] = kind_name(entry->kind);
    return out;
}

// A point of physical pixels; none when a coordinate is not a number that
// a pixel position holds.
std::optional<PhysicalPosition> pixel_position(double x, double y) {
    // NaN, infinities and values outside the int32 range are refused. Values in range are
    // truncated toward zero, so 12.7 becomes 12 and -3.5 becomes -3.
    auto fits = [](double v) {
        return std::isfinite(v) && v >= double(std::numeric_limits<std::int32_t>::min()) &&
               v <= double(std::numeric_limits<std::int32_t>::max());
    };
    if (!fits(x) || !fits(y)) return std::nullopt;
    return PhysicalPosition{std::int32_t(x), std::int32_t(y)};
}

// This counter is shared by id_arg_or_fresh and default_menu, so the fresh ids from both are
// distinct and the first one uses 1.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// ---- making entries -------------------------------------------------------

// Runs a predefined item's action on the window it was made for.
void run_predefined(Predefined item, const Window& window) {
    // Failures of the window calls are ignored. Fullscreen reads the current state and sets the
    // opposite; if the state cannot be read, nothing happens.
    switch (item) {
        case Predefined::Separator: break;
        case Predefined::Hide: (void)window_hide(window); break;
        case Predefined::Maximize: (void)window_toggle_maximize(window); break;
        case Predefined::Fullscreen:
            if (auto on = window_is_fullscreen(window)) (void)window_set_fullscreen(window, !*on);
            break;
    }
}

// A pick of the item: the predefined action, then the page's handler.
void on_pick(const std::shared_ptr<MenuEntry>& entry, const CommandCall& call, std::optional<Predefined> predefined) {
    // The callback holds only weak references, so a native item that outlives its entry, the app
    // or the window keeps none of them alive.
    std::weak_ptr<MenuEntry> weak = entry;
    std::weak_ptr<detail::AppObject> weak_app = call.app.shared();
    std::weak_ptr<detail::WindowObject> weak_window = call.window.shared();
    native::menu_item_on_activate(*entry->item, [weak, weak_app, weak_window, predefined] {
        auto picked = weak.lock();
        if (!picked) return;
        AppHandle app(weak_app.lock());
        if (!app) return;
        // The page's handler receives the item's id as JSON text before any predefined action
        // runs.
        if (picked->handler) picked->handler->send_json(Json(picked->id).dump());
        // The action is applied to the window of the call that made the item, and only while that
        // window still exists.
        if (predefined)
            if (auto w = weak_window.lock()) run_predefined(*predefined, Window(w));
    });
}

// A missing or empty accelerator passes through as none. Any other value is parsed, and the text
// shortcut_to_string gives back for it is used, so the native item gets the parser's spelling
// rather than the page's.
Result<std::optional<std::string>> accelerator_arg(const CommandCall& call) {
    auto text = optional_string_arg(call, "accelerator");
    if (!text || !*text) return text;
    auto parsed = shortcut_parse(**text);
    if (!parsed) return std::unexpected(invalid_arg(call, "accelerator", parsed.error().text));
    return std::optional(shortcut_to_string(*parsed));
}

Result<std::vector<std::shared_ptr<MenuEntry>>> items_arg(const CommandCall& call, bool required);

// Checks that every item may go into the menu; nothing changes on a failure.
Status check_insertable(const MenuEntry& menu, const std::vector<std::shared_ptr<MenuEntry>>& items) {
    // The whole list is checked before insert_items touches anything. An item listed twice in one
    // call is refused like one already in a menu: for [a, b, a] the check fails at the third
    // entry, because only earlier entries are compared.
    for (std::size_t i = 0; i < items.size(); ++i) {
        const MenuEntry& item = *items[i];
        if (item.kind == Kind::Menu) return fail(fmt::format(fmt::runtime(MENU_AS_ITEM), item.id));
        if (&item == &menu) return fail(fmt::format(fmt::runtime(MENU_IN_ITSELF), item.id));
        const bool repeated = std::any_of(items.begin(), items.begin() + std::ptrdiff_t(i),
                                          [&](const auto& earlier) { return earlier.get() == &item; });
        if (item.in_menu || repeated) return fail(fmt::format(fmt::runtime(ITEM_IN_A_MENU), item.id));
    }
    return ok();
}

// Puts the items into the menu from the position on, in their order. The
// menu a submenu opens holds only items that are not in a menu, and a menu
// never goes into a menu, so no menu can come to hold itself.
Status insert_items(MenuEntry& menu, std::vector<std::shared_ptr<MenuEntry>> items, std::size_t position) {
    // The position may equal the item count, which appends. A menu of 3 items accepts positions 0
    // to 3.
    if (position > menu.items.size())
        return fail(fmt::format(fmt::runtime(POSITION_OUT_OF_RANGE), position, menu.items.size()));
    if (auto st = check_insertable(menu, items); !st) return st;
    for (auto& item : items) {
        // Each item is inserted into the native menu first, then recorded in `items` at the same
        // index. The position then advances, so [a, b] inserted at 1 land at 1 and 2 and keep
        // their given order.
        if (auto st = native::menu_insert(*menu.menu, item->item, position); !st) return st;
        item->in_menu = true;
        menu.items.insert(menu.items.begin() + std::ptrdiff_t(position), item);
        ++position;
    }
    return ok();
}

// Takes the item at the position out of the menu; the item taken.
Result<std::shared_ptr<MenuEntry>> remove_item_at(MenuEntry& menu, std::size_t position) {
    // Here the position must be below the count: a menu of 3 items accepts 0 to 2.
    if (position >= menu.items.size())
        return fail(fmt::format(fmt::runtime(POSITION_OUT_OF_RANGE), position, menu.items.size()));
    // The native removal comes before the bookkeeping, so when it fails the entry's item list is
    // left as it was.
    if (auto st = native::menu_remove_at(*menu.menu, position); !st) return std::unexpected(st.error());
    auto removed = menu.items[position];
    // Clearing in_menu lets check_insertable accept the removed item in a menu again.
    removed->in_menu = false;
    menu.items.erase(menu.items.begin() + std::ptrdiff_t(position));
    return removed;
}

// Names match exactly and case-sensitively against KIND_NAMES.
Result<Kind> kind_arg(const CommandCall& call) {
    auto name = string_arg(call, "kind");
    if (!name) return std::unexpected(name.error());
    for (const auto& k : KIND_NAMES)
        if (k.name == *name) return k.kind;
    return std::unexpected(invalid_arg(call, "kind", fmt::format(fmt::runtime(UNKNOWN_KIND), *name, names_of(KIND_NAMES))));
}

// The result points into the static PREDEFINED table, so it remains valid for the life of the
// program.
Result<const PredefinedName*> predefined_arg(const CommandCall& call) {
    auto name = string_arg(call, "item");
    if (!name) return std::unexpected(name.error());
    if (*name == QUIT_ITEM) return fail(std::string(QUIT_REFUSED));
    for (const auto& p : PREDEFINED)
        if (p.name == *name) return &p;
    return std::unexpected(
        invalid_arg(call, "item", fmt::format(fmt::runtime(UNKNOWN_PREDEFINED), *name, names_of(PREDEFINED))));
}

// The item's native object, made from the call's arguments.
Result<std::shared_ptr<MenuEntry>> make_entry(const CommandCall& call, Kind kind) {
    // A page-given "id" is used as it stands; otherwise the entry gets a fresh "menu-N" id. A Menu
    // returns straight after its native menu is made: it has no item, text, handler or pick
    // callback.
    auto entry = std::make_shared<MenuEntry>();
    entry->kind = kind;
    auto id = id_arg_or_fresh(call, "menu");
    if (!id) return std::unexpected(id.error());
    entry->id = *id;
    if (kind == Kind::Menu) {
        auto menu = native::menu_create();
        if (!menu) return std::unexpected(menu.error());
        entry->menu = *menu;
        return entry;
    }
    native::MenuItemSpec spec;
    spec.id = entry->id;
    std::optional<Predefined> predefined;
    // A predefined item's text is optional and defaults to the table's text. A separator drops any
    // text and becomes a native separator.
    if (kind == Kind::Predefined) {
        auto p = predefined_arg(call);
        if (!p) return std::unexpected(p.error());
        predefined = (*p)->item;
        entry->separator = (*p)->item == Predefined::Separator;
        auto text = optional_string_arg(call, "text");
        if (!text) return std::unexpected(text.error());
        spec.text = text->value_or(std::string((*p)->text));
        if (entry->separator) {
            spec.kind = native::MenuItemSpec::Kind::Separator;
            spec.text.clear();
        }
    } else {
        // Every other item kind, submenus included, requires a "text" argument.
        auto text = string_arg(call, "text");
        if (!text) return std::unexpected(text.error());
        spec.text = *text;
    }
    auto enabled = optional_bool_arg(call, "enabled");
    if (!enabled) return std::unexpected(enabled.error());
    // Items are enabled unless told otherwise. Only check items read "checked", which defaults to
    // false.
    spec.enabled = enabled->value_or(true);
    if (kind == Kind::Check) {
        auto checked = optional_bool_arg(call, "checked");
        if (!checked) return std::unexpected(checked.error());
        spec.kind = native::MenuItemSpec::Kind::Check;
        spec.checked = checked->value_or(false);
    }
    // Submenus and separators never read an accelerator, so any value given for them is ignored.
    if (kind != Kind::Submenu && !entry->separator) {
        auto accelerator = accelerator_arg(call);
        if (!accelerator) return std::unexpected(accelerator.error());
        spec.accelerator = *accelerator;
    }
    std::optional<Image> icon;
    // Only icon items read "icon". optional_image_arg hands back a copy of the image resource's
    // pixels.
    if (kind == Kind::Icon) {
        auto image = optional_image_arg(call, "icon");
        if (!image) return std::unexpected(image.error());
        icon = std::move(*image);
    }
    // The handler channel belongs to the calling page. The pick callback reports the item's id
    // through this channel.
    if (auto handler = optional_arg(call, "handler")) {
        auto channel = bridge::channel_from_arg(call.webview, *handler);
        if (!channel) return std::unexpected(invalid_arg(call, "handler", channel.error().text));
        entry->handler = std::move(*channel);
    }
    // The native item is made only after every argument has been read and checked, so an argument
    // fault leaves no native object behind.
    auto item = native::menu_item_create(spec);
    if (!item) return std::unexpected(item.error());
    entry->item = *item;
    if (icon)
        if (auto st = native::menu_item_set_icon(*entry->item, icon); !st) return std::unexpected(st.error());
    if (spec.accelerator)  // shown beside the text where the backend can
        if (auto st = native::menu_item_set_accelerator(*entry->item, spec.accelerator); !st)
            return std::unexpected(st.error());
    // A submenu gets its own native menu, linked to its item, and no pick callback. A separator
    // also gets no pick callback.
    if (kind == Kind::Submenu) {
        auto menu = native::menu_create();
        if (!menu) return std::unexpected(menu.error());
        entry->menu = *menu;
        if (auto st = native::menu_item_set_submenu(*entry->item, entry->menu); !st) return std::unexpected(st.error());
    } else if (!entry->separator) {
        on_pick(entry, call, predefined);
    }
    return entry;
}

// Each element must be a resource id that the calling page holds. One bad element fails the whole
// list. An absent optional list gives an empty vector.
Result<std::vector<std::shared_ptr<MenuEntry>>> items_arg(const CommandCall& call, bool required) {
    std::optional<Json> list;
    if (required) {
        auto value = required_arg(call, "items");
        if (!value) return std::unexpected(value.error());
        list = std::move(*value);
    } else {
        list = optional_arg(call, "items");
        if (!list) return std::vector<std::shared_ptr<MenuEntry>>();
    }
    if (!list->is_array()) return std::unexpected(invalid_arg(call, "items", ITEM_LIST));
    std::vector<std::shared_ptr<MenuEntry>> out;
    for (const Json& rid : *list) {
        // The value is tested against the 32-bit limit before get<std::uint32_t> narrows it, so a
        // large id fails rather than wrapping to another resource.
        if (!rid.is_number_unsigned() || rid.get<std::uint64_t>() > 0xffffffffu)
            return std::unexpected(invalid_arg(call, "items", ITEM_LIST));
        auto entry = resources(call.app).get<MenuEntry>(call.webview, rid.get<std::uint32_t>(), A_MENU_OR_ITEM);
        if (!entry) return std::unexpected(entry.error());
        out.push_back(std::move(*entry));
    }
    return out;
}

// ---- the default menu --------------------------------------------------------

struct DefaultItem {
    // A submenu's visible text and its predefined items, listed in the order they appear.
    std::string_view submenu;
    std::vector<Predefined> items;
};

// Builds an entry straight from the given values rather than from call arguments: an enabled item
// with no handler and no accelerator. Menu and Submenu also get a native menu.
Result<std::shared_ptr<MenuEntry>> plain_entry(Kind kind, std::string id, std::string text,
                                               native::MenuItemSpec::Kind item_kind = native::MenuItemSpec::Kind::Item) {
    auto entry = std::make_shared<MenuEntry>();
    entry->kind = kind;
    entry->id = std::move(id);
    if (kind != Kind::Menu) {
        auto item = native::menu_item_create({item_kind, entry->id, std::move(text), true, false, std::nullopt});
        if (!item) return std::unexpected(item.error());
        entry->item = *item;
    }
    // For a Submenu, `item` is already set, so its native menu is linked to it. A Menu has no item
    // and its native menu stands alone.
    if (has_items(*entry)) {
        auto menu = native::menu_create();
        if (!menu) return std::unexpected(menu.error());
        entry->menu = *menu;
        if (entry->item)
            if (auto st = native::menu_item_set_submenu(*entry->item, entry->menu); !st) return std::unexpected(st.error());
    }
    return entry;
}

// A menu of the standard submenus: "File" with Hide (the page may not end
// the program); "Window" with Maximize and Fullscreen.
Result<std::shared_ptr<MenuEntry>> default_menu(const CommandCall& call) {
    // Submenus and items are appended in this order. On a fresh counter the ids come out as menu-1
    // for the menu, menu-2 for File, menu-3 for Hide, menu-4 for Window, then menu-5 and menu-6;
    // other calls that share the counter shift these numbers.
    const DefaultItem layout[] = {
        {"File", {Predefined::Hide}},
        {"Window", {Predefined::Maximize, Predefined::Fullscreen}},
    };
    auto menu = plain_entry(Kind::Menu, fmt::format("menu-{}", next_serial()), "");
    if (!menu) return menu;
    for (const auto& group : layout) {
        auto sub = plain_entry(Kind::Submenu, fmt::format("menu-{}", next_serial()), std::string(group.submenu));
        if (!sub) return sub;
        for (Predefined p : group.items) {
            // Every Predefined value used in the layout has a row in PREDEFINED, so the
            // dereference always finds one.
            const auto& named = *std::find_if(PREDEFINED.begin(), PREDEFINED.end(), [p](const auto& n) { return n.item == p; });
            const bool separator = p == Predefined::Separator;
            auto item = plain_entry(Kind::Predefined, fmt::format("menu-{}", next_serial()), std::string(named.text),
                                    separator ? native::MenuItemSpec::Kind::Separator : native::MenuItemSpec::Kind::Item);
            if (!item) return item;
            (*item)->separator = separator;
            // The pick callbacks act on the window of the call that asks for the default menu.
            if (!separator) on_pick(*item, call, p);
            // Items are appended at the current end, which keeps the layout's order. insert_items
            // also marks each one as in a menu.
            if (auto st = insert_items(**sub, {*item}, (*sub)->items.size()); !st) return std::unexpected(st.error());
        }
        // A submenu goes into the menu only after it has been filled.
        if (auto st = insert_items(**menu, {*sub}, (*menu)->items.size()); !st) return std::unexpected(st.error());
    }
    return menu;
}

// The menu bars pages set, by window label: a window keeps its bar, and the
// bar's items their handlers, whatever ids the page closes, until the page
// that set it goes (UI thread).
struct PageBars {
    // The strong `menu` reference keeps the bar's entry and item handlers alive while the page
    // closes ids. The weak `maker` reference does not keep the page alive.
    struct Bar {
        std::shared_ptr<MenuEntry> menu;
        std::weak_ptr<bridge::WebViewBridge> maker;
    };
    // Keyed by window label. The transparent comparator allows lookups without building a
    // std::string.
    std::map<std::string, Bar, std::less<>> by_window;
};

// Makes the menu the window's menu bar (it leaves any other window).
Status set_window_menu(const CommandCall& call, const std::shared_ptr<MenuEntry>& menu, const Window& window) {
    // A menu that a tray holds is refused as a bar.
    if (menu->place == MenuEntry::Place::Tray) return fail(std::string(MENU_IN_TRAY));
    auto handle = window_native_handle(window);
    if (!handle) return std::unexpected(handle.error());
    // The native menu is set first. The place and the record change only when that succeeds.
    if (auto st = native::window_set_menu(**handle, menu->menu); !st) return st;
    menu->place = MenuEntry::Place::Bar;
    auto bars = state_of<PageBars>(call.app);
    // Any record of this menu under another label is removed before this window's record is
    // written, so a menu is recorded for at most one window. Setting menu M on window "a" and then
    // on "b" leaves only "b" → M. Writing this window's record also drops its previous bar's
    // reference.
    std::erase_if(bars->by_window, [&](const auto& entry) { return entry.second.menu == menu; });
    bars->by_window[window.label()] = {menu, call.webview};
    return ok();
}

// Searches the menu and its submenus, depth first.
std::shared_ptr<MenuEntry> find_in(const MenuEntry& menu, const std::string& id) {
    // The search is depth first in item order, so a match inside an earlier submenu is found
    // before a later top-level item with the same id.
    for (const auto& item : menu.items) {
        if (item->id == id) return item;
        if (has_items(*item))
            if (auto found = find_in(*item, id)) return found;
    }
    return nullptr;
}

}  // namespace

// ---- shared with the tray group --------------------------------------------------

Result<std::shared_ptr<MenuEntry>> menu_entry_arg(const CommandCall& call, std::string_view key) {
    // Finds the entry under `key` among the calling page's resources, of any menu kind.
    auto rid = u32_arg(call, key);
    if (!rid) return std::unexpected(rid.error());
    return resources(call.app).get<MenuEntry>(call.webview, *rid, A_MENU_OR_ITEM);
}

// An absent argument gives a null pointer; a present one must name a top-level Menu.
Result<std::shared_ptr<MenuEntry>> optional_menu_arg(const CommandCall& call, std::string_view key) {
    if (!optional_arg(call, key)) return std::shared_ptr<MenuEntry>();
    auto entry = menu_entry_arg(call, key);
    if (!entry) return entry;
    if ((*entry)->kind != Kind::Menu) return std::unexpected(wrong_kind(call, key, A_MENU));
    return entry;
}

// An absent argument gives no image. A present one must name the caller's image, and the image is
// copied out of the resource.
Result<std::optional<Image>> optional_image_arg(const CommandCall& call, std::string_view key) {
    if (!optional_arg(call, key)) return std::optional<Image>();
    auto rid = u32_arg(call, key);
    if (!rid) return std::unexpected(rid.error());
    auto image = resources(call.app).get<Image>(call.webview, *rid, "an image");
    if (!image) return std::unexpected(image.error());
    return std::optional<Image>(**image);
}

// A given id is used as it stands. Otherwise the id is the prefix and the next serial, for example
// "menu-7".
Result<std::string> id_arg_or_fresh(const CommandCall& call, std::string_view prefix) {
    auto id = optional_string_arg(call, "id");
    if (!id) return std::unexpected(id.error());
    if (*id) return **id;
    return fmt::format("{}-{}", prefix, next_serial());
}

// The rid answered is the calling page's resource id for this entry, together with the entry's own
// id.
Json menu_entry_answer(const CommandCall& call, const std::shared_ptr<MenuEntry>& entry) {
    return {{"rid", resources(call.app).id_for(call.webview, entry)}, {"id", entry->id}};
}

// ---- the commands ----------------------------------------------------------------

void menu_new(CommandCall& call) {
    // The kind and the item list are checked before make_entry runs, so a list given to a non-menu
    // kind makes no native object. Inserting at 0 into the new, empty menu keeps the list's order.
    auto kind = kind_arg(call);
    if (!kind) return answer_error(call, kind.error());
    auto items = items_arg(call, false);
    if (!items) return answer_error(call, items.error());
    if (!items->empty() && *kind != Kind::Menu && *kind != Kind::Submenu)
        return answer_error(call, invalid_arg(call, "items", "only a menu or a submenu holds items"));
    auto entry = make_entry(call, *kind);
    if (!entry) return answer_error(call, entry.error());
    if (auto st = insert_items(**entry, std::move(*items), 0); !st) return answer_error(call, st.error());
    answer_value(call, menu_entry_answer(call, *entry));
}

void menu_append(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto items = items_arg(call, true);
    if (!items) return answer_error(call, items.error());
    // Appends the items at the current end, in their given order.
    answer_result(call, insert_items(**menu, std::move(*items), (*menu)->items.size()));
}

void menu_prepend(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto items = items_arg(call, true);
    if (!items) return answer_error(call, items.error());
    // The items keep their given order at the front: [a, b] prepended to [c] gives [a, b, c].
    answer_result(call, insert_items(**menu, std::move(*items), 0));
}

void menu_insert(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto items = items_arg(call, true);
    if (!items) return answer_error(call, items.error());
    auto position = u32_arg(call, "position");
    if (!position) return answer_error(call, position.error());
    // The position is checked against the current count inside insert_items.
    answer_result(call, insert_items(**menu, std::move(*items), *position));
}

void menu_remove(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto item = menu_entry_arg(call, "item");
    if (!item) return answer_error(call, item.error());
    auto& items = (*menu)->items;
    // Items are compared by shared pointer, and only the menu's direct items are searched, not
    // those inside its submenus.
    auto at = std::find(items.begin(), items.end(), *item);
    if (at == items.end())
        return answer_error(call, Error{fmt::format(fmt::runtime(ITEM_NOT_IN_MENU), (*item)->id, (*menu)->id)});
    auto removed = remove_item_at(**menu, std::size_t(at - items.begin()));
    if (!removed) return answer_error(call, removed.error());
    answer_value(call, nullptr);
}

void menu_remove_at(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto position = u32_arg(call, "position");
    if (!position) return answer_error(call, position.error());
    auto removed = remove_item_at(**menu, *position);
    if (!removed) return answer_error(call, removed.error());
    // The answer describes the removed item, including its kind, so the page can put it into
    // another menu.
    answer_value(call, entry_json(call, *removed));
}

void menu_items(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    Json list = Json::array();
    // Lists direct items only; a submenu's own items are not included.
    for (const auto& item : (*menu)->items) list.push_back(entry_json(call, item));
    answer_value(call, list);
}

void menu_get(CommandCall& call) {
    auto menu = entry_of(call, has_items, A_MENU_WITH_ITEMS);
    if (!menu) return answer_error(call, menu.error());
    auto id = string_arg(call, "id");
    if (!id) return answer_error(call, id.error());
    // Unlike remove, this search goes into submenus. When nothing matches, the answer is JSON
    // null.
    auto found = find_in(**menu, *id);
    answer_value(call, found ? entry_json(call, found) : Json());
}

void menu_popup(CommandCall& call) {
    // Only a top-level Menu can pop up, and not while it serves as a window's menu bar.
    auto menu = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Menu; }, A_MENU);
    if (!menu) return answer_error(call, menu.error());
    if ((*menu)->place == MenuEntry::Place::Bar) return answer_error(call, Error{std::string(MENU_IS_BAR)});
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto visible = window_is_visible(*window);
    if (!visible) return answer_error(call, visible.error());
    // A hidden target window is refused with its label.
    if (!*visible) return answer_error(call, Error{fmt::format(fmt::runtime(WINDOW_HIDDEN), window->label())});
    std::optional<PhysicalPosition> at;
    if (auto given = optional_arg(call, "at")) {
        auto x = given->is_object() ? json_get(*given, "x") : std::nullopt;
        auto y = given->is_object() ? json_get(*given, "y") : std::nullopt;
        // "at" must be an object with numeric x and y. Values outside the int32 range are refused
        // at the !at check below.
        if (!x || !y || !x->is_number() || !y->is_number())
            return answer_error(call, invalid_arg(call, "at", A_POSITION));
        at = pixel_position(x->get<double>(), y->get<double>());
    } else {
        // Under the pointer, within the window's content.
        auto pointer = cursor_position(call.app);
        if (!pointer) return answer_error(call, pointer.error());
        auto facts = window_facts(*window);
        if (!facts) return answer_error(call, facts.error());
        // The screen pointer is made relative to the window's content origin. A pointer at (500,
        // 300) with the content at (400, 200) gives (100, 100).
        at = pixel_position(pointer->first - facts->inner_x, pointer->second - facts->inner_y);
    }
    if (!at)
        return answer_error(call, invalid_arg(call, "at", fmt::format(fmt::runtime(POSITION_OUT_OF_BOUNDS),
                                                                      std::numeric_limits<std::int32_t>::min(),
                                                                      std::numeric_limits<std::int32_t>::max())));
    auto handle = window_native_handle(*window);
    if (!handle) return answer_error(call, handle.error());
    answer_result(call, native::menu_popup((*menu)->menu, **handle, *at));
}

void menu_create_default(CommandCall& call) {
    auto menu = default_menu(call);
    if (!menu) return answer_error(call, menu.error());
    answer_value(call, menu_entry_answer(call, *menu));
}

// This platform has no application-wide menu bar: the application's menu is
// the calling window's.
void menu_set_as_app_menu(CommandCall& call) {
    auto menu = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Menu; }, A_MENU);
    if (!menu) return answer_error(call, menu.error());
    // The calling window is used directly, so no target_window grant check applies.
    answer_result(call, set_window_menu(call, *menu, call.window));
}

void menu_set_as_window_menu(CommandCall& call) {
    auto menu = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Menu; }, A_MENU);
    if (!menu) return answer_error(call, menu.error());
    // target_window takes the "label" argument and refuses another window unless the caller's
    // grant also names it.
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    answer_result(call, set_window_menu(call, *menu, *window));
}

// The application menus of another system's menu bar: nothing to do here.
void menu_set_as_nsapp_menu(CommandCall& call) {
    // Only the kind is checked; the answer is null either way.
    auto menu = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Submenu; }, A_SUBMENU);
    if (!menu) return answer_error(call, menu.error());
    answer_value(call, nullptr);
}

void menu_text(CommandCall& call) {
    auto item = entry_of(call, is_item, A_MENU_ITEM);
    if (!item) return answer_error(call, item.error());
    // The text is read from the native item each time, not from a stored copy.
    answer_result(call, native::menu_item_text(*(*item)->item));
}

void menu_set_text(CommandCall& call) {
    auto item = entry_of(call, is_item, A_MENU_ITEM);
    if (!item) return answer_error(call, item.error());
    auto text = string_arg(call, "text");
    if (!text) return answer_error(call, text.error());
    // The "text" argument is read before this test, so a missing argument is reported before the
    // separator rule.
    if ((*item)->separator) return answer_error(call, Error{std::string(SEPARATOR_TEXT)});
    answer_result(call, native::menu_item_set_text(*(*item)->item, *text));
}

void menu_is_enabled(CommandCall& call) {
    auto item = entry_of(call, is_item, A_MENU_ITEM);
    if (!item) return answer_error(call, item.error());
    answer_result(call, native::menu_item_is_enabled(*(*item)->item));
}

void menu_set_enabled(CommandCall& call) {
    auto item = entry_of(call, is_item, A_MENU_ITEM);
    if (!item) return answer_error(call, item.error());
    auto enabled = bool_arg(call, "enabled");
    if (!enabled) return answer_error(call, enabled.error());
    answer_result(call, native::menu_item_set_enabled(*(*item)->item, *enabled));
}

void menu_set_accelerator(CommandCall& call) {
    // Accepts every item kind except submenus and separators, which matches where make_entry reads
    // an accelerator.
    auto item = entry_of(call, [](const MenuEntry& e) { return is_item(e) && e.kind != Kind::Submenu && !e.separator; },
                         A_MENU_ITEM);
    if (!item) return answer_error(call, item.error());
    // The argument must be present. Its value then goes through accelerator_arg, and a none result
    // from it is passed on as the new accelerator.
    if (auto st = required_arg(call, "accelerator"); !st) return answer_error(call, st.error());
    auto accelerator = accelerator_arg(call);
    if (!accelerator) return answer_error(call, accelerator.error());
    answer_result(call, native::menu_item_set_accelerator(*(*item)->item, *accelerator));
}

void menu_is_checked(CommandCall& call) {
    auto item = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Check; }, A_CHECK_ITEM);
    if (!item) return answer_error(call, item.error());
    answer_result(call, native::menu_item_is_checked(*(*item)->item));
}

void menu_set_checked(CommandCall& call) {
    auto item = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Check; }, A_CHECK_ITEM);
    if (!item) return answer_error(call, item.error());
    auto checked = bool_arg(call, "checked");
    if (!checked) return answer_error(call, checked.error());
    answer_result(call, native::menu_item_set_checked(*(*item)->item, *checked));
}

void menu_set_icon(CommandCall& call) {
    auto item = entry_of(call, [](const MenuEntry& e) { return e.kind == Kind::Icon; }, AN_ICON_ITEM);
    if (!item) return answer_error(call, item.error());
    // The icon must be given as an argument. What optional_image_arg yields for it is passed on to
    // the native item.
    if (auto st = required_arg(call, "icon"); !st) return answer_error(call, st.error());
    auto icon = optional_image_arg(call, "icon");
    if (!icon) return answer_error(call, icon.error());
    answer_result(call, native::menu_item_set_icon(*(*item)->item, *icon));
}

void release_page_bars(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview) {
    auto bars = state_of<PageBars>(app);
    // A record is removed when its page is this webview or is already gone. Records set by other
    // live pages are kept.
    std::erase_if(bars->by_window, [&](const auto& entry) {
        auto maker = entry.second.maker.lock();
        if (maker && maker != webview) return false;
        // The window's native bar is cleared only if the window still exists. In every case the
        // menu is marked Free, so a tray or another window may take it.
        if (auto window = window_get_by_label(app, entry.first))
            if (auto handle = window_native_handle(*window)) (void)native::window_set_menu(**handle, nullptr);
        entry.second.menu->place = MenuEntry::Place::Free;
        return true;
    });
}

}  // namespace platform::commands
