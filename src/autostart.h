// The tray's "Open at login" check item.
#pragma once

#include "platform/app.h"

namespace quillo {

inline constexpr const char* AUTOSTART_ERROR_LINE = "[autostart] {}\n";

// Switches launch at login and sets the item's mark from a fresh query.
void toggle_autostart(const platform::AppHandle& app);

}  // namespace quillo
