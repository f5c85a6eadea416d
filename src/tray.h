// The notification-area icon and its menu.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/error.h"

namespace quillo {

inline constexpr std::string_view TRAY_ID = "velmo";
inline constexpr std::string_view TRAY_TOOLTIP = "Quillo";

inline constexpr std::string_view NEW_NOTE_ITEM = "new_note";
inline constexpr std::string_view OPEN_ITEM = "open";
inline constexpr std::string_view AUTOSTART_ITEM = "autostart";
inline constexpr std::string_view UPDATE_ITEM = "update";
inline constexpr std::string_view QUIT_ITEM = "quit";

inline constexpr std::string_view NEW_NOTE_LABEL = "New note";
inline constexpr std::string_view NEW_NOTE_LABEL_WITH_SHORTCUT = "New note ({})";
inline constexpr std::string_view OPEN_LABEL = "Open Quillo";
inline constexpr std::string_view AUTOSTART_LABEL = "Open at login";
inline constexpr std::string_view UPDATE_LABEL = "Quillo {}";
inline constexpr std::string_view QUIT_LABEL = "Quit Quillo";
// How the shortcut's platform-neutral modifier is shown.
inline constexpr std::string_view SHORTCUT_COMMAND_OR_CONTROL = "CommandOrControl";
inline constexpr std::string_view SHORTCUT_CTRL = "Ctrl";

inline constexpr int QUIT_EXIT_CODE = 0;

// "New note", or "New note (...)" with the shortcut, "CommandOrControl"
// shown as "Ctrl".
std::string new_note_label(const std::optional<std::string>& shortcut);

// Builds the menu items, the menu, ShellState and the tray icon.
platform::Status build_tray(const platform::AppHandle& app, const std::optional<std::string>& shortcut);

// The tray menu's handler, by item id.
void on_tray_menu_event(platform::AppHandle& app, std::string id);

}  // namespace quillo
