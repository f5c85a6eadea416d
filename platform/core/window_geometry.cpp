// Window placement: inner size, outer position, maximized, full-screen and
// frame state in physical pixels, and the desktop's monitors.
#include <algorithm>

#include "platform/core/window_calls.h"
#include "platform/window.h"
#include "platform/window_geometry.h"

namespace platform {

using detail::query;
using detail::send_message;

Result<PhysicalSize> window_inner_size(const Window& w) { return query(w, native::window_inner_size); }
Result<PhysicalPosition> window_outer_position(const Window& w) { return query(w, native::window_outer_position); }
Result<bool> window_is_fullscreen(const Window& w) { return query(w, native::window_is_fullscreen); }
Result<bool> window_is_decorated(const Window& w) { return query(w, native::window_is_decorated); }

Status window_set_inner_size(const Window& w, PhysicalSize size) {
    return send_message(w, [size](native::WindowHandle& h) { return native::window_set_inner_size(h, size); });
}

// Each setter copies its argument into the lambda that send_message runs against the window's
// native handle.
Status window_set_outer_position(const Window& w, PhysicalPosition position) {
    return send_message(w,
                        [position](native::WindowHandle& h) { return native::window_set_outer_position(h, position); });
}

Status window_maximize(const Window& w) { return send_message(w, native::window_maximize); }
Status window_unmaximize(const Window& w) { return send_message(w, native::window_unmaximize); }

Status window_set_fullscreen(const Window& w, bool on) {
    return send_message(w, [on](native::WindowHandle& h) { return native::window_set_fullscreen(h, on); });
}

Status window_set_decorations(const Window& w, bool on) {
    return send_message(w, [on](native::WindowHandle& h) { return native::window_set_decorations(h, on); });
}

// A null app fails with APP_GONE. Otherwise native::monitors runs on the main thread, directly
// when the caller is already on it.
Result<std::vector<Monitor>> available_monitors(const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [] { return native::monitors(); });
}

namespace {

// The rectangle is half-open: on side-by-side monitors at x=0 and x=1920 (width 1920), the point
// x=1920 belongs only to the second. Converting to double before adding the width keeps the sum
// from overflowing int.
bool contains(const Monitor& m, double x, double y) {
    return x >= m.x && y >= m.y && x < double(m.x) + m.width && y < double(m.y) + m.height;
}

// Intersection area in 64 bits. span gives the overlap length of [a0,a1) and [b0,b1), clamped at
// 0. For example, a monitor spanning 0..1920 and a window spanning 1800..2200 overlap by 120.
std::int64_t overlap(const Monitor& m, const WindowFacts& w) {
    auto span = [](std::int64_t a0, std::int64_t a1, std::int64_t b0, std::int64_t b1) {
        return std::max<std::int64_t>(0, std::min(a1, b1) - std::max(a0, b0));
    };
    return span(m.x, m.x + std::int64_t(m.width), w.outer_x, w.outer_x + std::int64_t(w.outer_width)) *
           span(m.y, m.y + std::int64_t(m.height), w.outer_y, w.outer_y + std::int64_t(w.outer_height));
}

}  // namespace

Result<WindowFacts> window_facts(const Window& w) { return query(w, native::window_facts); }

// The maximized test and the change run in one main-thread task, so nothing runs between them. The
// shared pointer keeps the window object alive until the task runs.
Status window_toggle_maximize(const Window& w) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app || !obj) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [obj]() -> Status {
        // The handle and the open state are checked when the task runs, not when it was posted.
        if (!obj->handle) return fail(std::string(WINDOW_NOT_FOUND));
        if (auto st = detail::require_open(*obj); !st) return st;
        auto& h = *obj->handle;
        auto maximized = native::window_is_maximized(h);
        if (!maximized) return std::unexpected(maximized.error());
        if (*maximized) return native::window_unmaximize(h);
        auto facts = native::window_facts(h);
        if (!facts) return std::unexpected(facts.error());
        // A window that is neither maximized nor both maximizable and resizable is left as it is,
        // and that counts as success.
        if (!facts->maximizable || !facts->resizable) return ok();
        return native::window_maximize(h);
    });
}

std::optional<Monitor> monitor_at_point(const std::vector<Monitor>& monitors, double x, double y) {
    // When monitors overlap, the first one in list order wins.
    for (const auto& m : monitors)
        if (contains(m, x, y)) return m;
    return std::nullopt;
}

std::optional<Monitor> monitor_of_window(const std::vector<Monitor>& monitors, const WindowFacts& w) {
    // The window's centre decides first. For example, x=1800 with width 400 gives a centre of
    // 2000, which lies on a monitor starting at 1920.
    if (auto m = monitor_at_point(monitors, w.outer_x + w.outer_width / 2.0, w.outer_y + w.outer_height / 2.0))
        return m;
    // Otherwise the largest overlap area wins, with ties going to the first. An empty list, or
    // zero overlap everywhere, gives nullopt.
    auto best = std::ranges::max_element(monitors, {}, [&w](const Monitor& m) { return overlap(m, w); });
    if (best == monitors.end() || overlap(*best, w) == 0) return std::nullopt;
    return *best;
}

Result<std::pair<double, double>> cursor_position(const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [] { return native::cursor_position(); });
}

}  // namespace platform
