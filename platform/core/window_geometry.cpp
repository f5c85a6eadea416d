// Window placement: inner size, outer position, maximized, full-screen and
// frame state in physical pixels, and the desktop's monitors.
#include "platform/core/window_calls.h"
#include "platform/window.h"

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

Status window_set_outer_position(const Window& w, PhysicalPosition position) {
    return send_message(w,
                        [position](native::WindowHandle& h) { return native::window_set_outer_position(h, position); });
}

Status window_maximize(const Window& w) { return send_message(w, native::window_maximize); }

Status window_set_fullscreen(const Window& w, bool on) {
    return send_message(w, [on](native::WindowHandle& h) { return native::window_set_fullscreen(h, on); });
}

Status window_set_decorations(const Window& w, bool on) {
    return send_message(w, [on](native::WindowHandle& h) { return native::window_set_decorations(h, on); });
}

Result<std::vector<Monitor>> available_monitors(const AppHandle& app) {
    if (!app) return fail(std::string(detail::APP_GONE));
    return run_on_main_thread_wait(app, [] { return native::monitors(); });
}

}  // namespace platform
