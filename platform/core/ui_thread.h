// Which thread is the UI thread. Private to platform/core.
#pragma once

namespace platform::detail {

// Marks the calling thread as the UI thread (program start-up, app_run).
void set_ui_thread();
bool on_ui_thread();

}  // namespace platform::detail
