// Private to platform/commands: the handlers of each group's file, listed in
// the command table, and the helpers they share.
#pragma once

#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>

#include "platform/commands.h"

namespace platform::commands {

inline constexpr std::string_view COMMAND_FAILED = "the command failed: {}";

// Runs the body with the call; an exception that leaves it becomes the
// call's failure answer (when it has not answered yet). Any thread.
void run_guarded(CommandCall& call, const std::function<void(CommandCall&)>& body);

// Runs the body on a worker thread, guarded as above, with a copy of the
// call (its request moved along); the answer goes when the body gives it.
void run_on_worker(CommandCall& call, std::function<void(CommandCall&)> body);

// The largest image a page may make or decode: 4096 x 4096 pixels, 64 MiB
// of RGBA.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = std::uint64_t{4096} * 4096;
inline constexpr std::string_view IMAGE_TOO_LARGE = "image too large: {}x{} pixels, at most {} pixels";

// More argument readers, with the bridge's argument faults.
Result<double> number_arg(const CommandCall& call, std::string_view key);
Result<bool> bool_arg(const CommandCall& call, std::string_view key);
Result<std::optional<std::string>> optional_string_arg(const CommandCall& call, std::string_view key);
Result<std::optional<bool>> optional_bool_arg(const CommandCall& call, std::string_view key);
inline constexpr std::string_view WINDOW_NOT_GRANTED = "the call is not granted for the window `{}`";

// The window named by the optional "label" argument, else the caller's. A
// window other than the caller's only when the capability that grants the
// call to the caller names that window too (else WINDOW_NOT_GRANTED).
Result<Window> target_window(const CommandCall& call);
// Whether a grant of the call to its caller also names the window.
bool grant_names_window(const CommandCall& call, std::string_view label);

// A sequence of numbers 0 to 255.
Result<Bytes> bytes_arg(const CommandCall& call, std::string_view key);

// Every answer is valid UTF-8: texts from the system (folder and file
// names, its error texts) may not be, and each invalid sequence becomes
// U+FFFD, member names included.
std::string valid_utf8(std::string_view text);
Json valid_utf8_json(const Json& value);

void answer_error(CommandCall& call, const Error& error);
void answer_value(CommandCall& call, const Json& value);
void answer_bytes(CommandCall& call, Bytes bytes);
// Answers the result: its value (null when it only acts), or its failure.
template <class T>
void answer_result(CommandCall& call, const Result<T>& result) {
    if (!result) return answer_error(call, result.error());
    if constexpr (std::is_void_v<T>) answer_value(call, nullptr);
    else answer_value(call, *result);
}

// The application's state of type T, made on first use. Any thread.
template <class T>
std::shared_ptr<T> state_of(const AppHandle& app) {
    static std::mutex made;
    std::lock_guard lock(made);
    auto found = state_get<T>(app);
    if (!found) {
        found = std::make_shared<T>();
        state_manage(app, found);
    }
    return found;
}

// What a page made that the user sees, let go of when the page goes: the
// tray icons it made leave the notification area, the menu bars it set
// leave their windows, its application listeners end. UI thread.
void release_page_trays(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview);
void release_page_bars(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview);
void release_page_listeners(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview);

// The event group.
void event_listen(CommandCall& call);
void event_unlisten(CommandCall& call);
void event_emit_command(CommandCall& call);
void event_emit_to_command(CommandCall& call);

// The app group.
void app_version(CommandCall& call);
void app_name(CommandCall& call);
void app_identifier(CommandCall& call);
void app_bundle_type(CommandCall& call);
void app_framework_version(CommandCall& call);
void app_supports_multiple_windows(CommandCall& call);
void app_register_listener(CommandCall& call);
void app_remove_listener(CommandCall& call);

// The image group.
void image_new(CommandCall& call);
void image_from_bytes(CommandCall& call);
void image_from_path(CommandCall& call);
void image_rgba(CommandCall& call);
void image_size(CommandCall& call);

// The menu group.
void menu_new(CommandCall& call);
void menu_append(CommandCall& call);
void menu_prepend(CommandCall& call);
void menu_insert(CommandCall& call);
void menu_remove(CommandCall& call);
void menu_remove_at(CommandCall& call);
void menu_items(CommandCall& call);
void menu_get(CommandCall& call);
void menu_popup(CommandCall& call);
void menu_create_default(CommandCall& call);
void menu_set_as_app_menu(CommandCall& call);
void menu_set_as_window_menu(CommandCall& call);
void menu_set_as_nsapp_menu(CommandCall& call);
void menu_text(CommandCall& call);
void menu_set_text(CommandCall& call);
void menu_is_enabled(CommandCall& call);
void menu_set_enabled(CommandCall& call);
void menu_set_accelerator(CommandCall& call);
void menu_is_checked(CommandCall& call);
void menu_set_checked(CommandCall& call);
void menu_set_icon(CommandCall& call);

// The path group.
void path_resolve_directory(CommandCall& call);
void path_resolve(CommandCall& call);
void path_normalize(CommandCall& call);
void path_join(CommandCall& call);
void path_dirname(CommandCall& call);
void path_extname(CommandCall& call);
void path_basename(CommandCall& call);
void path_is_absolute(CommandCall& call);

// The resources group.
void resources_close(CommandCall& call);

// The tray group.
void tray_new(CommandCall& call);
void tray_get_by_id(CommandCall& call);
void tray_remove_by_id(CommandCall& call);
void tray_set_icon_command(CommandCall& call);
void tray_set_menu_command(CommandCall& call);
void tray_set_tooltip_command(CommandCall& call);
void tray_set_title_command(CommandCall& call);
void tray_set_visible_command(CommandCall& call);
void tray_set_temp_dir_path(CommandCall& call);
void tray_set_show_menu_on_left_click(CommandCall& call);
void tray_set_icon_as_template(CommandCall& call);
void tray_set_icon_with_as_template(CommandCall& call);

// The webview group.
void webview_get_all_webviews(CommandCall& call);
void webview_position(CommandCall& call);
void webview_size(CommandCall& call);
void webview_internal_toggle_devtools(CommandCall& call);

// The window group.
void window_hide_command(CommandCall& call);
void window_get_all_windows(CommandCall& call);
void window_scale_factor(CommandCall& call);
void window_inner_position(CommandCall& call);
void window_outer_position(CommandCall& call);
void window_inner_size(CommandCall& call);
void window_outer_size(CommandCall& call);
void window_is_fullscreen_command(CommandCall& call);
void window_is_minimized_command(CommandCall& call);
void window_is_maximized_command(CommandCall& call);
void window_is_focused_command(CommandCall& call);
void window_is_decorated(CommandCall& call);
void window_is_resizable(CommandCall& call);
void window_is_maximizable(CommandCall& call);
void window_is_minimizable(CommandCall& call);
void window_is_closable(CommandCall& call);
void window_is_visible_command(CommandCall& call);
void window_is_enabled(CommandCall& call);
void window_title(CommandCall& call);
void window_current_monitor(CommandCall& call);
void window_primary_monitor(CommandCall& call);
void window_monitor_from_point(CommandCall& call);
void window_available_monitors(CommandCall& call);
void window_cursor_position(CommandCall& call);
void window_theme(CommandCall& call);
void window_is_always_on_top(CommandCall& call);
void window_activity_name(CommandCall& call);
void window_scene_identifier(CommandCall& call);
void window_internal_toggle_maximize(CommandCall& call);

}  // namespace platform::commands
