// The setup hook: finishes the application once the event loop is ready.
#pragma once

#include "platform/app.h"

namespace quillo {

// Adds the update and global-shortcut services, registers the capture
// shortcut, builds the tray and ShellState, creates the main and the
// quick-capture windows and starts the update task. An error is fatal.
platform::Status setup_shell(platform::AppHandle& app);

}  // namespace quillo
