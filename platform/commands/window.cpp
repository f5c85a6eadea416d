// The window group: the commands that read and change the application's
// windows. Each acts on the calling window unless "label" names another;
// positions and sizes are physical pixels, as {x, y} and {width, height}.
#include <type_traits>

#include "platform/commands/groups.h"
#include "platform/window_geometry.h"

namespace platform::commands {

namespace {

Json position_json(double x, double y) { return {{"x", x}, {"y", y}}; }
Json size_json(std::uint32_t width, std::uint32_t height) { return {{"width", width}, {"height", height}}; }

Json monitor_json(const std::optional<Monitor>& m) {
    if (!m) return nullptr;
    // A monitor that reports no work area is worked on whole.
    const bool whole = m->work_width == 0 || m->work_height == 0;
    Json work = {{"position", whole ? position_json(m->x, m->y) : position_json(m->work_x, m->work_y)},
                 {"size", whole ? size_json(m->width, m->height) : size_json(m->work_width, m->work_height)}};
    return {{"name", m->name ? Json(*m->name) : Json()},
            {"size", size_json(m->width, m->height)},
            {"position", position_json(m->x, m->y)},
            {"workArea", std::move(work)},
            {"scaleFactor", m->scale_factor}};
}

// Answers with what `op` gives for the target window: its value, or null
// when it only acts.
template <class T>
void answer_window(CommandCall& call, Result<T> (*op)(const Window&)) {
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto out = op(*window);
    if (!out) return answer_error(call, out.error());
    if constexpr (std::is_void_v<T>) answer_value(call, nullptr);
    else answer_value(call, *out);
}

// Answers with what `read` makes of the target window's facts.
template <class Read>
void answer_facts(CommandCall& call, Read read) {
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto facts = window_facts(*window);
    if (!facts) return answer_error(call, facts.error());
    answer_value(call, read(*facts));
}

Result<std::vector<Monitor>> monitors_of(CommandCall& call) { return available_monitors(call.app); }

}  // namespace

void window_hide_command(CommandCall& call) { answer_window(call, window_hide); }

void window_get_all_windows(CommandCall& call) {
    Json labels = Json::array();
    for (const Window& w : window_list(call.app)) labels.push_back(w.label());
    answer_value(call, labels);
}

void window_scale_factor(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.scale_factor); });
}
void window_inner_position(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return position_json(f.inner_x, f.inner_y); });
}
void window_outer_position(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return position_json(f.outer_x, f.outer_y); });
}
void window_inner_size(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return size_json(f.inner_width, f.inner_height); });
}
void window_outer_size(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return size_json(f.outer_width, f.outer_height); });
}
void window_is_fullscreen_command(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.fullscreen); });
}
void window_is_decorated(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.decorated); });
}
void window_is_resizable(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.resizable); });
}
void window_is_maximizable(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.maximizable); });
}
void window_is_minimizable(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.minimizable); });
}
void window_is_closable(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.closable); });
}
void window_is_enabled(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.enabled); });
}
void window_is_always_on_top(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.always_on_top); });
}
void window_title(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return Json(f.title); });
}
void window_theme(CommandCall& call) {
    answer_facts(call, [](const WindowFacts& f) { return f.theme ? Json(*f.theme) : Json(); });
}

void window_is_minimized_command(CommandCall& call) { answer_window(call, window_is_minimized); }
void window_is_maximized_command(CommandCall& call) { answer_window(call, window_is_maximized); }
void window_is_focused_command(CommandCall& call) { answer_window(call, window_is_focused); }
void window_is_visible_command(CommandCall& call) { answer_window(call, window_is_visible); }

void window_current_monitor(CommandCall& call) {
    auto window = target_window(call);
    if (!window) return answer_error(call, window.error());
    auto facts = window_facts(*window);
    if (!facts) return answer_error(call, facts.error());
    auto all = monitors_of(call);
    if (!all) return answer_error(call, all.error());
    answer_value(call, monitor_json(monitor_of_window(*all, *facts)));
}

void window_primary_monitor(CommandCall& call) {
    auto all = monitors_of(call);
    if (!all) return answer_error(call, all.error());
    answer_value(call, monitor_json(all->empty() ? std::nullopt : std::optional(all->front())));
}

void window_monitor_from_point(CommandCall& call) {
    auto x = number_arg(call, "x");
    if (!x) return answer_error(call, x.error());
    auto y = number_arg(call, "y");
    if (!y) return answer_error(call, y.error());
    auto all = monitors_of(call);
    if (!all) return answer_error(call, all.error());
    answer_value(call, monitor_json(monitor_at_point(*all, *x, *y)));
}

void window_available_monitors(CommandCall& call) {
    auto all = monitors_of(call);
    if (!all) return answer_error(call, all.error());
    Json list = Json::array();
    for (const auto& m : *all) list.push_back(monitor_json(m));
    answer_value(call, list);
}

void window_cursor_position(CommandCall& call) {
    auto at = cursor_position(call.app);
    if (!at) return answer_error(call, at.error());
    answer_value(call, position_json(at->first, at->second));
}

// Activities and scenes exist only on mobile systems: a desktop window has none.
void window_activity_name(CommandCall& call) {
    if (auto window = target_window(call); !window) return answer_error(call, window.error());
    answer_value(call, nullptr);
}
void window_scene_identifier(CommandCall& call) { window_activity_name(call); }

void window_internal_toggle_maximize(CommandCall& call) { answer_window(call, window_toggle_maximize); }

namespace {

// A left-button press on an element that carries the attribute itself (its
// children, such as buttons in a title bar, keep their own clicks) asks to
// drag the window, the second press of a double click to toggle its
// maximized state. Quick clicks in a row count on (3, 4 ...): each even
// one ends a double click. A refusal (no window is granted dragging) is the
// script's own business: it is dropped without a trace in the console.
constexpr std::string_view DRAG_REGION_SCRIPT = R"JS((function () {
  var bridge = window[@BRIDGE@];
  var attribute = @ATTRIBUTE@;
  function ask(command) { bridge.invoke(command).catch(function () {}); }
  document.addEventListener('mousedown', function (e) {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute(attribute)) return;
    e.preventDefault();
    if (e.detail < 1) return;
    ask(e.detail % 2 === 0 ? 'plugin:window|internal_toggle_maximize' : 'plugin:window|start_dragging');
  }, true);
})();
)JS";

}  // namespace

std::vector<std::string> page_scripts() {
    std::string script(DRAG_REGION_SCRIPT);
    auto put = [&](std::string_view name, std::string_view value) {
        const std::string text = Json(std::string(value)).dump();
        for (auto at = script.find(name); at != std::string::npos; at = script.find(name, at + text.size()))
            script.replace(at, name.size(), text);
    };
    put("@BRIDGE@", bridge::BRIDGE_GLOBAL);
    put("@ATTRIBUTE@", DRAG_REGION_ATTRIBUTE);
    return {script};
}

}  // namespace platform::commands
