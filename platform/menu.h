// Native menus: items, check items, separators and menus as shared handles.
// Creation and changes run on the UI thread; called from another thread they
// wait for the UI thread's answer.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

namespace detail {
struct MenuItemObject;
struct MenuObject;
}  // namespace detail

class MenuItem {  // a plain item, a check item or a separator
public:
    MenuItem() = default;
    explicit MenuItem(std::shared_ptr<detail::MenuItemObject> o) : obj_(std::move(o)) {}
    detail::MenuItemObject& object() const { return *obj_; }
    const std::shared_ptr<detail::MenuItemObject>& shared() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }
    const std::string& id() const;

private:
    std::shared_ptr<detail::MenuItemObject> obj_;
};

class Menu {
public:
    Menu() = default;
    explicit Menu(std::shared_ptr<detail::MenuObject> o) : obj_(std::move(o)) {}
    detail::MenuObject& object() const { return *obj_; }

private:
    std::shared_ptr<detail::MenuObject> obj_;
};

// The kind rules, the same on every desktop: a separator has no text (its
// text reads empty), only a check item has a mark (others read unchecked),
// and an item belongs to one menu at most.
inline constexpr std::string_view MENU_ITEM_HAS_NO_TEXT = "a separator has no text";
inline constexpr std::string_view MENU_ITEM_HAS_NO_CHECK_MARK = "the menu item has no check mark";
inline constexpr std::string_view MENU_ITEM_IN_OTHER_MENU = "the menu item `{}` already belongs to a menu";

[[nodiscard]] Result<MenuItem> menu_item_new(const AppHandle& app, std::string id, std::string text, bool enabled,
                               std::optional<std::string> accelerator);
[[nodiscard]] Result<MenuItem> check_menu_item_new(const AppHandle& app, std::string id, std::string text, bool enabled,
                                     bool checked, std::optional<std::string> accelerator);
[[nodiscard]] Result<MenuItem> menu_separator_new(const AppHandle& app);
[[nodiscard]] Result<Menu> menu_with_items(const AppHandle& app, std::vector<MenuItem> items);

Status menu_item_set_text(const MenuItem& item, std::string text);       // any thread
Status menu_item_set_enabled(const MenuItem& item, bool enabled);        // any thread
Status check_menu_item_set_state(const MenuItem& item, bool checked);    // any thread
[[nodiscard]] Result<std::string> menu_item_text(const MenuItem& item);                // any thread
[[nodiscard]] Result<bool> menu_item_is_enabled(const MenuItem& item);                 // any thread
[[nodiscard]] Result<bool> check_menu_item_is_checked(const MenuItem& item);           // any thread

}  // namespace platform
