/*
 * Hands out a window's shared native handle, failing with APP_GONE when the window or its app is
 * gone.
 */
#include "platform/native_window.h"

#include "platform/core/objects.h"

namespace platform {

Result<std::shared_ptr<native::WindowHandle>> window_native_handle(const Window& w) {
    if (!w || !w.app()) return fail(std::string(detail::APP_GONE));
    return w.shared()->handle;
}

}  // namespace platform
