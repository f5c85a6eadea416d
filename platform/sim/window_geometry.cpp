// The sim's window placement: positions and inner sizes in physical pixels
// on a set of monitors, maximize and full screen. Like a desktop that
// reports its changes at once, every move and resize is reported to the
// window's event callback while the operation that caused it runs.
#include <algorithm>
#include <mutex>

#include "platform/sim/window_geometry.h"
#include "platform/sim/world.h"
#include "platform/window_geometry.h"

namespace platform::sim {

namespace {

using detail::world;
using Handle = std::shared_ptr<native::WindowHandle>;

// The event carries the new top-left corner; when no event callback is set, the move is recorded
// but nothing is reported.
void emit_moved(native::WindowHandle& w, std::int32_t x, std::int32_t y) {
    WindowEvent e{WindowEvent::Kind::Moved};
    e.x = x;
    e.y = y;
    if (w.callbacks.on_event) w.callbacks.on_event(e);
}

// Same as emit_moved, for the new inner size.
void emit_resized(native::WindowHandle& w, std::uint32_t width, std::uint32_t height) {
    WindowEvent e{WindowEvent::Kind::Resized};
    e.width = width;
    e.height = height;
    if (w.callbacks.on_event) w.callbacks.on_event(e);
}

// The new bounds take effect, then the changes are reported (UI thread).
void set_bounds(native::WindowHandle& w, std::int32_t x, std::int32_t y, double width, double height) {
    // Both flags compare the old bounds with the new ones under the lock, so only real changes are
    // reported. For example, a resize that keeps x and y sends Resized but not Moved. The lock is
    // released before the callbacks run, because world().mutex must not be held while program code
    // runs.
    bool moved, resized;
    {
        std::lock_guard lock(world().mutex);
        moved = w.info.x != x || w.info.y != y;
        resized = w.info.width != width || w.info.height != height;
        w.info.x = x;
        w.info.y = y;
        w.info.width = width;
        w.info.height = height;
    }
    if (moved) emit_moved(w, x, y);
    // The double sizes are cut to whole pixels for the event; 800.7 is reported as 800.
    if (resized) emit_resized(w, std::uint32_t(width), std::uint32_t(height));
}

// The monitor that holds the window's top-left corner, else the primary one.
std::optional<Monitor> monitor_of(const WindowInfo& info) {
    const auto& monitors = world().options.monitors;
    // Called under world().mutex by maximize and window_facts. When no monitor holds the corner,
    // the first monitor is used; with no monitors at all there is none.
    if (auto m = monitor_at_point(monitors, info.x, info.y)) return m;
    if (monitors.empty()) return std::nullopt;
    return monitors.front();
}

void maximize(native::WindowHandle& w) {
    std::optional<Monitor> m;
    {
        std::lock_guard lock(world().mutex);
        // Returning early when the window is already maximized keeps the saved normal bounds.
        // Otherwise a second maximize would overwrite them with the monitor's bounds, and
        // unmaximize would then change nothing.
        if (w.info.maximized) return;
        w.info.maximized = true;
        // The bounds are saved before set_bounds changes them, so unmaximize can return to them.
        w.normal_x = w.info.x, w.normal_y = w.info.y;
        w.normal_width = w.info.width, w.normal_height = w.info.height;
        m = monitor_of(w.info);
    }
    // set_bounds runs outside this lock because it takes the lock itself and then calls the
    // program's callback. With no monitor, the window is flagged as maximized but keeps its
    // bounds.
    if (m) set_bounds(w, m->x, m->y, m->width, m->height);
}

void unmaximize(native::WindowHandle& w) {
    {
        std::lock_guard lock(world().mutex);
        if (!w.info.maximized) return;
        w.info.maximized = false;
    }
    // The saved bounds come back through set_bounds, so the restore is reported like any other
    // move or resize.
    set_bounds(w, w.normal_x, w.normal_y, w.normal_width, w.normal_height);
}

// Runs fn on the window of the label (UI thread); false without one.
bool on_window(const std::string& label, std::function<void(native::WindowHandle&)> fn) {
    // The work runs on the UI thread through with_window. value_or(false) covers both a missing
    // label and a loop that does not run the task.
    return detail::with_window<bool>(label, [fn](const Handle& w) {
               fn(*w);
               return true;
           }).value_or(false);
}

}  // namespace

namespace detail {

void place_centered(WindowInfo& info) {
    const auto& monitors = world().options.monitors;
    if (monitors.empty()) return;
    const auto& m = monitors.front();
    // Example: a monitor at x=0 with width 1920 and a window 800 wide gives x = 0 + (1920-800)/2 =
    // 560. A window wider than the monitor gets a negative offset, and the int cast drops any half
    // pixel.
    info.x = m.x + std::int32_t((double(m.width) - info.width) / 2);
    info.y = m.y + std::int32_t((double(m.height) - info.height) / 2);
}

}  // namespace detail

bool move_window(const std::string& label, std::int32_t x, std::int32_t y) {
    return on_window(label, [x, y](native::WindowHandle& w) { set_bounds(w, x, y, w.info.width, w.info.height); });
}

bool resize_window(const std::string& label, std::uint32_t width, std::uint32_t height) {
    return on_window(label, [width, height](native::WindowHandle& w) {
        set_bounds(w, w.info.x, w.info.y, width, height);
    });
}

// maximize and unmaximize are passed as they are; each does its own locking.
bool maximize_window(const std::string& label) { return on_window(label, maximize); }
bool unmaximize_window(const std::string& label) { return on_window(label, unmaximize); }

// Only the flag changes; the bounds stay as they are and no event is sent.
bool set_window_fullscreen(const std::string& label, bool on) {
    return on_window(label, [on](native::WindowHandle& w) {
        std::lock_guard lock(world().mutex);
        w.info.fullscreen = on;
    });
}

namespace {

// The pointer has its own mutex and one static instance, apart from the per-process World.
struct Pointer {
    std::mutex mutex;
    std::pair<double, double> position{0, 0};
};

Pointer& pointer() {
    static Pointer p;
    return p;
}

// The comma expression registers the reset hook during static initialisation; the bool exists only
// so that the call runs.
const bool pointer_reset_per_process = (on_process_start([] {
    std::lock_guard lock(pointer().mutex);
    pointer().position = {0, 0};
}), true);

}  // namespace

void set_cursor_position(double x, double y) {
    std::lock_guard lock(pointer().mutex);
    pointer().position = {x, y};
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

// Reveal sets both the current and the configured visibility.
Status window_reveal(WindowHandle& w, bool focus) {
    bool focusable;
    {
        std::lock_guard lock(world().mutex);
        w.info.visible = w.info.settings.visible = true;
        focusable = w.info.settings.focusable;
    }
    // Focus goes only to a focusable window that is the open window of its label, and the pointer
    // comparison checks this. give_focus is called after the lock is released.
    if (focus && focusable)
        if (auto h = sim::detail::find_window(w.info.label); h.get() == &w) sim::detail::give_focus(h);
    return ok();
}

Result<PhysicalSize> window_inner_size(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    // The stored double sizes are cut to whole pixels.
    return PhysicalSize{std::uint32_t(w.info.width), std::uint32_t(w.info.height)};
}

Result<PhysicalPosition> window_outer_position(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return PhysicalPosition{w.info.x, w.info.y};
}

Result<bool> window_is_fullscreen(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.fullscreen;
}

Result<bool> window_is_decorated(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.decorations;
}

Status window_set_inner_size(WindowHandle& w, PhysicalSize size) {
    // The native setters go through set_bounds, so they report Moved and Resized events as the
    // user-side controls do.
    sim::set_bounds(w, w.info.x, w.info.y, size.width, size.height);
    return ok();
}

Status window_set_outer_position(WindowHandle& w, PhysicalPosition position) {
    sim::set_bounds(w, position.x, position.y, w.info.width, w.info.height);
    return ok();
}

Status window_maximize(WindowHandle& w) {
    sim::maximize(w);
    return ok();
}

Status window_unmaximize(WindowHandle& w) {
    sim::unmaximize(w);
    return ok();
}

Status window_set_fullscreen(WindowHandle& w, bool on) {
    std::lock_guard lock(world().mutex);
    w.info.fullscreen = on;
    return ok();
}

Status window_set_decorations(WindowHandle& w, bool on) {
    std::lock_guard lock(world().mutex);
    w.info.decorations = on;
    return ok();
}

Result<std::vector<Monitor>> monitors() {
    std::lock_guard lock(world().mutex);
    return world().options.monitors;
}

// The frame is a title bar of the configured height above a decorated
// window's content; the scale is that of the window's monitor.
Result<WindowFacts> window_facts(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    const sim::WindowInfo& info = w.info;
    // The title bar counts only for a decorated window. Example: with bar 30, y=100 and height
    // 600, inner_y is 130 and outer_height is 630.
    const auto bar = info.decorations ? world().options.title_bar_height : 0u;
    WindowFacts f;
    f.outer_x = f.inner_x = info.x;
    f.outer_y = info.y;
    f.inner_y = info.y + std::int32_t(bar);
    f.inner_width = f.outer_width = std::uint32_t(info.width);
    f.inner_height = std::uint32_t(info.height);
    f.outer_height = f.inner_height + bar;
    // The menu bar is capped at the inner height, so the unsigned subtraction for webview_height
    // cannot wrap. For example, a 20-pixel bar with an inner height of 600 leaves 580 for the
    // webview.
    const auto menu_bar = w.menu ? std::min(world().options.menu_bar_height, f.inner_height) : 0u;
    f.webview_y = std::int32_t(menu_bar);
    f.webview_width = f.inner_width;
    f.webview_height = f.inner_height - menu_bar;
    auto m = sim::monitor_of(info);
    // A window with no monitor reports scale 1.
    f.scale_factor = m ? m->scale_factor : 1;
    f.fullscreen = info.fullscreen;
    f.decorated = info.decorations;
    f.resizable = info.resizable;
    f.maximizable = info.settings.maximizable;
    f.minimizable = info.settings.minimizable;
    f.closable = info.settings.closable;
    f.always_on_top = info.always_on_top;
    f.title = info.title;
    f.theme = info.settings.theme;
    return f;
}

Result<std::pair<double, double>> cursor_position() {
    // The position is read under the pointer's own mutex, not world().mutex.
    std::lock_guard lock(sim::pointer().mutex);
    return sim::pointer().position;
}

}  // namespace platform::native
