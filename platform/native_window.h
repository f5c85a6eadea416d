// A window's backend handle, for portable code that carries a backend
// operation of its own out on the window (a menu bar, a pop-up menu). UI
// thread only.
#pragma once

#include <memory>

#include "platform/native.h"
#include "platform/window.h"

namespace platform {

Result<std::shared_ptr<native::WindowHandle>> window_native_handle(const Window& w);

}  // namespace platform
