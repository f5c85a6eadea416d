// The command table: every command with a handler, by group, and dispatch.
#include <fmt/format.h>

#include <array>
#include <atomic>

#include "platform/async.h"
#include "platform/commands/groups.h"

namespace platform::commands {

namespace {

// dispatch scans this array in order, so if a group and command pair appeared twice the first
// entry would win. Two entries share menu_set_as_nsapp_menu as their handler.
constexpr std::array TABLE = {
    CommandEntry{"app", "bundle_type", app_bundle_type},
    CommandEntry{"app", "identifier", app_identifier},
    CommandEntry{"app", "name", app_name},
    CommandEntry{"app", "register_listener", app_register_listener},
    CommandEntry{"app", "remove_listener", app_remove_listener},
    CommandEntry{"app", "supports_multiple_windows", app_supports_multiple_windows},
    CommandEntry{"app", FRAMEWORK_VERSION_COMMAND, app_framework_version},
    CommandEntry{"app", "version", app_version},
    CommandEntry{"event", "emit", event_emit_command},
    CommandEntry{"event", "emit_to", event_emit_to_command},
    CommandEntry{"event", "listen", event_listen},
    CommandEntry{"event", "unlisten", event_unlisten},
    CommandEntry{"image", "from_bytes", image_from_bytes},
    CommandEntry{"image", "from_path", image_from_path},
    CommandEntry{"image", "new", image_new},
    CommandEntry{"image", "rgba", image_rgba},
    CommandEntry{"image", "size", image_size},
    CommandEntry{"menu", "append", menu_append},
    CommandEntry{"menu", "create_default", menu_create_default},
    CommandEntry{"menu", "get", menu_get},
    CommandEntry{"menu", "insert", menu_insert},
    CommandEntry{"menu", "is_checked", menu_is_checked},
    CommandEntry{"menu", "is_enabled", menu_is_enabled},
    CommandEntry{"menu", "items", menu_items},
    CommandEntry{"menu", "new", menu_new},
    CommandEntry{"menu", "popup", menu_popup},
    CommandEntry{"menu", "prepend", menu_prepend},
    CommandEntry{"menu", "remove", menu_remove},
    CommandEntry{"menu", "remove_at", menu_remove_at},
    CommandEntry{"menu", "set_accelerator", menu_set_accelerator},
    CommandEntry{"menu", "set_as_app_menu", menu_set_as_app_menu},
    CommandEntry{"menu", "set_as_help_menu_for_nsapp", menu_set_as_nsapp_menu},
    CommandEntry{"menu", "set_as_window_menu", menu_set_as_window_menu},
    CommandEntry{"menu", "set_as_windows_menu_for_nsapp", menu_set_as_nsapp_menu},
    CommandEntry{"menu", "set_checked", menu_set_checked},
    CommandEntry{"menu", "set_enabled", menu_set_enabled},
    CommandEntry{"menu", "set_icon", menu_set_icon},
    CommandEntry{"menu", "set_text", menu_set_text},
    CommandEntry{"menu", "text", menu_text},
    CommandEntry{"path", "basename", path_basename},
    CommandEntry{"path", "dirname", path_dirname},
    CommandEntry{"path", "extname", path_extname},
    CommandEntry{"path", "is_absolute", path_is_absolute},
    CommandEntry{"path", "join", path_join},
    CommandEntry{"path", "normalize", path_normalize},
    CommandEntry{"path", "resolve", path_resolve},
    CommandEntry{"path", "resolve_directory", path_resolve_directory},
    CommandEntry{"resources", "close", resources_close},
    CommandEntry{"tray", "get_by_id", tray_get_by_id},
    CommandEntry{"tray", "new", tray_new},
    CommandEntry{"tray", "remove_by_id", tray_remove_by_id},
    CommandEntry{"tray", "set_icon", tray_set_icon_command},
    CommandEntry{"tray", "set_icon_as_template", tray_set_icon_as_template},
    CommandEntry{"tray", "set_icon_with_as_template", tray_set_icon_with_as_template},
    CommandEntry{"tray", "set_menu", tray_set_menu_command},
    CommandEntry{"tray", "set_show_menu_on_left_click", tray_set_show_menu_on_left_click},
    CommandEntry{"tray", "set_temp_dir_path", tray_set_temp_dir_path},
    CommandEntry{"tray", "set_title", tray_set_title_command},
    CommandEntry{"tray", "set_tooltip", tray_set_tooltip_command},
    CommandEntry{"tray", "set_visible", tray_set_visible_command},
    CommandEntry{"webview", "get_all_webviews", webview_get_all_webviews},
    CommandEntry{"webview", "internal_toggle_devtools", webview_internal_toggle_devtools},
    CommandEntry{"webview", "webview_position", webview_position},
    CommandEntry{"webview", "webview_size", webview_size},
    CommandEntry{"window", "activity_name", window_activity_name},
    CommandEntry{"window", "available_monitors", window_available_monitors},
    CommandEntry{"window", "current_monitor", window_current_monitor},
    CommandEntry{"window", "cursor_position", window_cursor_position},
    CommandEntry{"window", "get_all_windows", window_get_all_windows},
    CommandEntry{"window", "hide", window_hide_command},
    CommandEntry{"window", "inner_position", window_inner_position},
    CommandEntry{"window", "inner_size", window_inner_size},
    CommandEntry{"window", "internal_toggle_maximize", window_internal_toggle_maximize},
    CommandEntry{"window", "is_always_on_top", window_is_always_on_top},
    CommandEntry{"window", "is_closable", window_is_closable},
    CommandEntry{"window", "is_decorated", window_is_decorated},
    CommandEntry{"window", "is_enabled", window_is_enabled},
    CommandEntry{"window", "is_focused", window_is_focused_command},
    CommandEntry{"window", "is_fullscreen", window_is_fullscreen_command},
    CommandEntry{"window", "is_maximizable", window_is_maximizable},
    CommandEntry{"window", "is_maximized", window_is_maximized_command},
    CommandEntry{"window", "is_minimizable", window_is_minimizable},
    CommandEntry{"window", "is_minimized", window_is_minimized_command},
    CommandEntry{"window", "is_resizable", window_is_resizable},
    CommandEntry{"window", "is_visible", window_is_visible_command},
    CommandEntry{"window", "monitor_from_point", window_monitor_from_point},
    CommandEntry{"window", "outer_position", window_outer_position},
    CommandEntry{"window", "outer_size", window_outer_size},
    CommandEntry{"window", "primary_monitor", window_primary_monitor},
    CommandEntry{"window", "scale_factor", window_scale_factor},
    CommandEntry{"window", "scene_identifier", window_scene_identifier},
    CommandEntry{"window", "theme", window_theme},
    CommandEntry{"window", "title", window_title},
};

}  // namespace

// Gives read-only access to the same array that dispatch searches.
std::span<const CommandEntry> command_table() { return TABLE; }

// Returns false when no entry matches; the call is then left unanswered here, for the caller to
// deal with.
bool dispatch(CommandCall& call, std::string_view group) {
    for (const CommandEntry& entry : TABLE)
        if (entry.group == group && entry.command == call.name) {
            run_guarded(call, entry.handler);
            return true;
        }
    return false;
}

// The body gets a copy of the call whose answer sink passes only the first answer on. A
// std::exception, or anything else thrown, becomes a COMMAND_FAILED error, but only when nothing
// has been answered yet.
void run_guarded(CommandCall& call, const std::function<void(CommandCall&)>& body) {
    // The answer goes through once: a command that answered and then threw
    // keeps its answer.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    bridge::AnswerSink once = [answered, sink = call.answer](bridge::BridgeAnswer answer) {
        if (!answered->exchange(true)) sink(std::move(answer));
    };
    // The caller's own call is left as it was; only this copy carries the once-only sink, so the
    // body cannot answer around it.
    CommandCall guarded{call.app, call.window, call.webview, call.name, call.local_page, call.request, once};
    try {
        body(guarded);
    } catch (const std::exception& e) {
        // Checked first, so a command that already answered and then threw keeps its answer and
        // sends no second error.
        if (!answered->load()) answer_error(guarded, Error{fmt::format(fmt::runtime(COMMAND_FAILED), e.what())});
    } catch (...) {
        if (!answered->load()) answer_error(guarded, Error{fmt::format(fmt::runtime(COMMAND_FAILED), "unknown fault")});
    }
}

}  // namespace platform::commands

namespace platform::commands {

namespace {

// A call whose command finishes on a worker thread.
struct LaterCall {
    // LaterCall's fields are held by value so the call outlives the handler that posted it.
    AppHandle app;
    Window window;
    std::shared_ptr<bridge::WebViewBridge> webview;
    std::string name;
    bool local_page;
    bridge::BridgeRequest request;
    bridge::AnswerSink answer;
};

// The arguments live in the coroutine's own frame.
Task<void> run_later(std::shared_ptr<LaterCall> copy, std::function<void(CommandCall&)> body) {
    // copy is a shared pointer parameter, so the LaterCall it points to stays alive for as long as
    // this coroutine's frame.
    CommandCall later{copy->app, copy->window, copy->webview, copy->name, copy->local_page, copy->request, copy->answer};
    // The worker runs under the same guard as on the calling thread: one answer, with faults
    // turned into errors.
    run_guarded(later, body);
    co_return;
}

}  // namespace

// The request is moved out of the caller's call, so the caller must not read call.request after
// this. The answer sink is copied, so the worker answers the original caller.
void run_on_worker(CommandCall& call, std::function<void(CommandCall&)> body) {
    auto copy = std::make_shared<LaterCall>(
        LaterCall{call.app, call.window, call.webview, call.name, call.local_page, std::move(call.request), call.answer});
    // The lambda hands run_later its own copies of copy and body, so nothing it uses refers to the
    // caller's stack.
    spawn_async_task([copy, body = std::move(body)] { return run_later(copy, body); });
}

}  // namespace platform::commands
