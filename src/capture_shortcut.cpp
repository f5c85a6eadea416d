/*
 * Finds the capture shortcut and registers it. The user's choice is read from the settings file,
 * and the built-in default is the fallback. Each candidate is tried in turn; one that doesn't
 * parse or won't register is reported on stderr and skipped. A press of the registered shortcut
 * toggles the capture window.
 */
#include "src/capture_shortcut.h"

#include <vector>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/json.h"
#include "platform/process.h"
#include "src/capture_window.h"

namespace quillo {

std::optional<std::string> user_capture_shortcut(const platform::AppHandle& app) {
    auto dir = platform::app_config_dir(app);
    if (!dir) return std::nullopt;
    auto text = platform::read_file_to_string(platform::path_join(*dir, SETTINGS_FILE_NAME), SETTINGS_FILE_LIMIT);
    if (!text) return std::nullopt;
    auto value = platform::json_top_level_string(*text, CAPTURE_SHORTCUT_KEY);
    // Nothing is returned when the lookup fails or gives no string.
    if (!value || !*value) return std::nullopt;
    std::string trimmed = platform::str_trim(**value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

std::optional<std::string> register_capture_shortcut(const platform::AppHandle& app) {
    std::vector<std::string> candidates;
    // The user's shortcut goes first. The default is always added last, so it is still tried when
    // the user's fails.
    if (auto user = user_capture_shortcut(app)) candidates.push_back(std::move(*user));
    candidates.emplace_back(DEFAULT_CAPTURE_SHORTCUT);

    auto service = platform::state_get<platform::GlobalShortcuts>(app);
    for (const auto& candidate : candidates) {
        auto shortcut = platform::shortcut_parse(candidate);
        if (!shortcut) {
            platform::stderr_print(fmt::format(fmt::runtime(CAPTURE_INVALID_SHORTCUT_MESSAGE), candidate));
            continue;
        }
        // With no shortcut service, every candidate fails with the same error.
        auto registered = service ? platform::shortcut_register(*service, *shortcut)
                                  : platform::Status(platform::fail(std::string(SHORTCUT_SERVICE_MISSING)));
        if (!registered) {
            platform::stderr_print(
                fmt::format(fmt::runtime(CAPTURE_REGISTER_FAILED_MESSAGE), candidate, registered.error().display()));
            continue;
        }
        // Returns the text that registered, whether the user's or the default.
        return candidate;
    }
    return std::nullopt;
}

void on_capture_shortcut(platform::AppHandle& app, const platform::Shortcut&, const platform::ShortcutEvent& event) {
    // Only the press counts, so the release doesn't toggle a second time.
    if (event.state == platform::ShortcutEvent::State::Pressed) toggle_capture(app);
}

}  // namespace quillo
