// The capture shortcut: the user's choice from the settings file or the
// built-in default, registered once with the global-shortcut service, and
// the handler that toggles the quick-capture window on a key press.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/shortcut.h"

namespace quillo {

inline constexpr std::string_view DEFAULT_CAPTURE_SHORTCUT = "CommandOrControl+Shift+Space";
inline constexpr std::string_view SETTINGS_FILE_NAME = "settings.json";
inline constexpr std::string_view CAPTURE_SHORTCUT_KEY = "captureShortcut";
// A settings file longer than this is not read: it cannot be a settings
// file, and reading it would hold up start-up.
inline constexpr std::size_t SETTINGS_FILE_LIMIT = std::size_t{1} << 20;
inline constexpr std::string_view CAPTURE_INVALID_SHORTCUT_MESSAGE = "[capture] invalid shortcut {}\n";
inline constexpr std::string_view CAPTURE_REGISTER_FAILED_MESSAGE = "[capture] could not register {}: {}\n";
// The registration error when the global-shortcut service was never added.
inline constexpr std::string_view SHORTCUT_SERVICE_MISSING = "the global-shortcut service is not registered";

// The trimmed, non-empty "captureShortcut" string of the settings file, or
// none for every way the file can be missing or unusable. Prints nothing.
// The file must be one JSON object; only its top-level "captureShortcut" is
// read (the last one when it repeats) and nothing else in it is judged
// beyond being JSON.
std::optional<std::string> user_capture_shortcut(const platform::AppHandle& app);

// Tries the user's shortcut, then the default; returns the text of the first
// one registered, or none. Never fails; problems go to standard error.
std::optional<std::string> register_capture_shortcut(const platform::AppHandle& app);

// The global-shortcut handler: a press toggles the quick-capture window; a
// release does nothing.
void on_capture_shortcut(platform::AppHandle& app, const platform::Shortcut& shortcut,
                         const platform::ShortcutEvent& event);

}  // namespace quillo
