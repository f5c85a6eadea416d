// Private to platform/core: how a window operation reaches the backend.
// Messages act at once on the UI thread and are queued from any other;
// queries wait for the UI thread's answer.
#pragma once

#include <functional>

#include "platform/core/objects.h"

namespace platform::detail {

inline Status send_message(const Window& w, std::function<Status(native::WindowHandle&)> op) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app) return fail(std::string(APP_GONE));
    if (is_main_thread()) return op(*obj->handle);
    return run_on_main_thread(app, [obj, op = std::move(op)] { (void)op(*obj->handle); });
}

template <class R>
Result<R> query(const Window& w, Result<R> (*op)(native::WindowHandle&)) {
    auto obj = w.shared();
    auto app = w.app();
    if (!app) return fail(std::string(APP_GONE));
    return run_on_main_thread_wait(app, [obj, op]() -> Result<R> { return op(*obj->handle); });
}

}  // namespace platform::detail
