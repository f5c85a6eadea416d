// Window geometry, maximising, monitors and the pointer over the backend.
#include <algorithm>

#include "platform/core/objects.h"
#include "platform/window_geometry.h"

namespace platform {

namespace {

template <class F>
auto on_window(const Window& w, F op) -> decltype(op(std::declval<native::WindowHandle&>())) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app || !obj) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [obj, op]() -> decltype(op(*obj->handle)) {
        if (!obj->handle) return fail(std::string(WINDOW_NOT_FOUND));
        return op(*obj->handle);
    });
}

bool contains(const MonitorFacts& m, double x, double y) {
    return x >= m.x && y >= m.y && x < double(m.x) + m.width && y < double(m.y) + m.height;
}

std::int64_t overlap(const MonitorFacts& m, const WindowFacts& w) {
    auto span = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    return span(m.x, m.x + std::int64_t(m.width), w.outer_x, w.outer_x + std::int64_t(w.outer_width)) *
           span(m.y, m.y + std::int64_t(m.height), w.outer_y, w.outer_y + std::int64_t(w.outer_height));
}

}  // namespace

Result<WindowFacts> window_facts(const Window& w) {
    return on_window(w, [](native::WindowHandle& h) { return native::window_facts(h); });
}

Status window_maximize(const Window& w) {
    return on_window(w, [](native::WindowHandle& h) { return native::window_set_maximized(h, true); });
}

Status window_unmaximize(const Window& w) {
    return on_window(w, [](native::WindowHandle& h) { return native::window_set_maximized(h, false); });
}

Status window_toggle_maximize(const Window& w) {
    return on_window(w, [](native::WindowHandle& h) -> Status {
        auto maximized = native::window_is_maximized(h);
        if (!maximized) return std::unexpected(maximized.error());
        if (*maximized) return native::window_set_maximized(h, false);
        auto facts = native::window_facts(h);
        if (!facts) return std::unexpected(facts.error());
        if (!facts->maximizable || !facts->resizable) return ok();
        return native::window_set_maximized(h, true);
    });
}

Result<std::vector<MonitorFacts>> monitors_list(const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [] { return native::monitors(); });
}

std::optional<MonitorFacts> monitor_at_point(const std::vector<MonitorFacts>& monitors, double x, double y) {
    for (const auto& m : monitors)
        if (contains(m, x, y)) return m;
    return std::nullopt;
}

std::optional<MonitorFacts> monitor_of_window(const std::vector<MonitorFacts>& monitors, const WindowFacts& w) {
    if (auto m = monitor_at_point(monitors, w.outer_x + w.outer_width / 2.0, w.outer_y + w.outer_height / 2.0))
        return m;
    auto best = std::ranges::max_element(monitors, {}, [&w](const MonitorFacts& m) { return overlap(m, w); });
    if (best == monitors.end() || overlap(*best, w) == 0) return std::nullopt;
    return *best;
}

Result<std::pair<double, double>> cursor_position(const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [] { return native::cursor_position(); });
}

}  // namespace platform
