// Native menus: creation and changes on the UI thread; from another thread
// the caller waits for the UI thread's answer.
#include "platform/core/objects.h"
#include "platform/menu.h"

namespace platform {

namespace {

// Fails with APP_GONE on a null app; otherwise builds the native item on the UI thread and blocks
// until that result comes back. The object keeps only a weak reference to the app, so an item does
// not keep it alive.
Result<MenuItem> create_item(const AppHandle& app, native::MenuItemSpec spec) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [app, spec = std::move(spec)]() -> Result<MenuItem> {
        auto handle = native::menu_item_create(spec);
        if (!handle) return std::unexpected(handle.error());
        auto obj = std::make_shared<detail::MenuItemObject>();
        obj->id = spec.id;
        obj->kind = spec.kind;
        obj->app = app.shared();
        obj->handle = std::move(*handle);
        return MenuItem(obj);
    });
}

using Kind = native::MenuItemSpec::Kind;

// Runs op on the item's native handle on the UI thread and waits for its answer. If the item's app
// has already been released, it returns APP_GONE without running op, so R must be constructible
// from an unexpected Error.
template <class R>
R on_item(const MenuItem& item, std::function<R(native::MenuItemHandle&)> op) {
    auto obj = item.shared();
    AppHandle app(obj->app.lock());
    if (!app) return std::unexpected(Error{std::string(detail::APP_GONE)});
    return run_on_main_thread_wait(app, [obj, op = std::move(op)]() -> R { return op(*obj->handle); });
}

}  // namespace

const std::string& MenuItem::id() const { return obj_->id; }

Result<MenuItem> menu_item_new(const AppHandle& app, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator) {
    // Kind Item with the checked flag, the bool after enabled, always false.
    return create_item(app, {native::MenuItemSpec::Kind::Item, std::move(id), std::move(text), enabled, false,
                             std::move(accelerator)});
}

Result<MenuItem> check_menu_item_new(const AppHandle& app, std::string id, std::string text, bool enabled,
                                     bool checked, std::optional<std::string> accelerator) {
    return create_item(app, {native::MenuItemSpec::Kind::Check, std::move(id), std::move(text), enabled, checked,
                             std::move(accelerator)});
}

Result<MenuItem> menu_separator_new(const AppHandle& app) {
    // A separator has an empty id and text, and is enabled and unchecked.
    return create_item(app, {native::MenuItemSpec::Kind::Separator, "", "", true, false, std::nullopt});
}

Result<Menu> menu_with_items(const AppHandle& app, std::vector<MenuItem> items) {
    // No UI-thread hop: the menu object only stores the items, in the given order.
    if (!app) return fail(std::string(detail::APP_GONE));
    auto obj = std::make_shared<detail::MenuObject>();
    obj->items = std::move(items);
    return Menu(obj);
}

// The kind rules (menu.h) are decided here, once: a backend's item is only
// asked for what its kind has.
Status menu_item_set_text(const MenuItem& item, std::string text) {
    // A separator has no text, so this fails before any UI-thread call.
    if (item.object().kind == Kind::Separator) return fail(std::string(MENU_ITEM_HAS_NO_TEXT));
    return on_item<Status>(item, [text = std::move(text)](native::MenuItemHandle& h) {
        return native::menu_item_set_text(h, text);
    });
}

Status menu_item_set_enabled(const MenuItem& item, bool enabled) {
    // Every kind, separators included, goes to the backend.
    return on_item<Status>(item, [enabled](native::MenuItemHandle& h) { return native::menu_item_set_enabled(h, enabled); });
}

Status check_menu_item_set_state(const MenuItem& item, bool checked) {
    // Only check items have a check mark; other kinds fail without reaching the backend.
    if (item.object().kind != Kind::Check) return fail(std::string(MENU_ITEM_HAS_NO_CHECK_MARK));
    return on_item<Status>(item, [checked](native::MenuItemHandle& h) { return native::menu_item_set_checked(h, checked); });
}

Result<std::string> menu_item_text(const MenuItem& item) {
    // A separator answers an empty string directly, while the setter fails for it.
    if (item.object().kind == Kind::Separator) return std::string();
    return on_item<Result<std::string>>(item, [](native::MenuItemHandle& h) { return native::menu_item_text(h); });
}

Result<bool> menu_item_is_enabled(const MenuItem& item) {
    return on_item<Result<bool>>(item, [](native::MenuItemHandle& h) { return native::menu_item_is_enabled(h); });
}

Result<bool> check_menu_item_is_checked(const MenuItem& item) {
    // A non-check item reads as unchecked instead of failing.
    if (item.object().kind != Kind::Check) return false;
    return on_item<Result<bool>>(item, [](native::MenuItemHandle& h) { return native::menu_item_is_checked(h); });
}

}  // namespace platform
