// Private to platform/core: how a window operation reaches the backend.
// Messages act at once on the UI thread and are queued from any other;
// queries wait for the UI thread's answer.
#pragma once

#include <functional>

#include "platform/core/objects.h"

namespace platform::detail {

// A closed window's operations fail alike on every backend, before any
// reaches the backend's handle.
inline Status require_open(const WindowObject& obj) {
    if (obj.closed.load()) return fail(std::string(WINDOW_CLOSED));
    return ok();
}

inline Status send_message(const Window& w, std::function<Status(native::WindowHandle&)> op) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app) return fail(std::string(APP_GONE));
    if (auto st = require_open(*obj); !st) return st;
    if (is_main_thread()) return op(*obj->handle);
    return run_on_main_thread(app, [obj, op = std::move(op)] {
        if (require_open(*obj)) (void)op(*obj->handle);
    });
}

template <class R>
Result<R> query(const Window& w, Result<R> (*op)(native::WindowHandle&)) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app) return fail(std::string(APP_GONE));
    return run_on_main_thread_wait(app, [obj, op]() -> Result<R> {
        if (auto st = require_open(*obj); !st) return std::unexpected(st.error());
        return op(*obj->handle);
    });
}

}  // namespace platform::detail
