// The tray icon and menu: built in the setup hook, clicks dispatched by id.
#include <fmt/format.h>

#include "platform/autostart.h"
#include "platform/fs.h"
#include "platform/menu.h"
#include "platform/tray.h"
#include "src/capture_window.h"
#include "src/main_window.h"
#include "src/shell_state.h"
#include "src/tray.h"
#include "src/autostart.h"
#include "src/update_install.h"

namespace quillo {

namespace {

// Whether launch at login is on; an error counts as off.
bool launch_at_login_is_on(const platform::AppHandle& app) {
    // A missing autostart service and a failed query both count as off, so the check item then
    // starts unchecked.
    auto service = platform::state_get<platform::Autostart>(app);
    if (!service) return false;
    auto on = platform::autostart_is_enabled(*service);
    return on && *on;
}

}  // namespace

std::string new_note_label(const std::optional<std::string>& shortcut) {
    // For example, "CommandOrControl+Shift+Space" becomes "New note (Ctrl+Shift+Space)". When no
    // shortcut was registered, the label has no parentheses.
    if (!shortcut) return std::string(NEW_NOTE_LABEL);
    return fmt::format(fmt::runtime(NEW_NOTE_LABEL_WITH_SHORTCUT),
                       platform::str_replace_all(*shortcut, SHORTCUT_COMMAND_OR_CONTROL, SHORTCUT_CTRL));
}

platform::Status build_tray(const platform::AppHandle& app, const std::optional<std::string>& shortcut) {
    const std::string note_label = new_note_label(shortcut);
    // The label carries the package version. The item is the only one created with false where the
    // others pass true. It is kept in ShellState so other code can reach it.
    const std::string update_label = fmt::format(fmt::runtime(UPDATE_LABEL), platform::package_version(app));

    auto update = platform::menu_item_new(app, std::string(UPDATE_ITEM), update_label, false, std::nullopt);
    if (!update) return std::unexpected(update.error());
    bool autostart_on = launch_at_login_is_on(app);
    auto autostart = platform::check_menu_item_new(app, std::string(AUTOSTART_ITEM), std::string(AUTOSTART_LABEL),
                                                   true, autostart_on, std::nullopt);
    if (!autostart) return std::unexpected(autostart.error());
    auto new_note = platform::menu_item_new(app, std::string(NEW_NOTE_ITEM), note_label, true, std::nullopt);
    if (!new_note) return std::unexpected(new_note.error());
    auto open = platform::menu_item_new(app, std::string(OPEN_ITEM), std::string(OPEN_LABEL), true, std::nullopt);
    if (!open) return std::unexpected(open.error());
    auto quit = platform::menu_item_new(app, std::string(QUIT_ITEM), std::string(QUIT_LABEL), true, std::nullopt);
    if (!quit) return std::unexpected(quit.error());
    auto separator_1 = platform::menu_separator_new(app);
    if (!separator_1) return std::unexpected(separator_1.error());
    auto separator_2 = platform::menu_separator_new(app);
    if (!separator_2) return std::unexpected(separator_2.error());

    // Menu order: new note, open, separator, launch at login, update, separator, quit. Each
    // creation above returns early on failure, before ShellState exists.
    auto menu = platform::menu_with_items(app, {*new_note, *open, *separator_1, *autostart, *update, *separator_2, *quit});
    if (!menu) return std::unexpected(menu.error());

    // ShellState is registered only here, in setup step 4. A lookup of it made before this point
    // finds nothing, which makes handle_download return without acting.
    auto state = std::make_shared<ShellState>();
    state->update_item = *update;
    state->autostart_item = *autostart;
    platform::state_manage(app, std::move(state));

    auto tray = platform::tray_builder_new(std::string(TRAY_ID));
    platform::tray_set_tooltip(tray, std::string(TRAY_TOOLTIP));
    platform::tray_set_menu(tray, *menu);
    // A left click opens the menu too, not only a right click.
    platform::tray_set_menu_on_left_click(tray, true);
    platform::tray_on_menu_event(tray, on_tray_menu_event);
    // Without a default window icon, the tray is built with no icon.
    if (auto icon = platform::default_window_icon(app)) platform::tray_set_icon(tray, std::move(*icon));
    auto built = platform::tray_build(std::move(tray), app);
    if (!built) return std::unexpected(built.error());
    return platform::ok();
}

void on_tray_menu_event(platform::AppHandle& app, std::string id) {
    // Ids that match no branch are ignored.
    if (id == OPEN_ITEM) {
        show_main_window(app);
    } else if (id == QUIT_ITEM) {
        platform::app_exit(app, QUIT_EXIT_CODE);
    } else if (id == UPDATE_ITEM) {
        // Installs the parked update, then restarts.
        if (install_pending_update(app)) platform::app_restart(app);
    } else if (id == NEW_NOTE_ITEM) {
        // This is the same toggle as the capture shortcut, so a second click hides the window when
        // it is in front.
        toggle_capture(app);
    } else if (id == AUTOSTART_ITEM) {
        toggle_autostart(app);
    }
}

}  // namespace quillo
