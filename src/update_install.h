// Installation of the parked update when the user picks the tray item.
#pragma once

#include <string_view>

#include "platform/app.h"

namespace quillo {

inline constexpr std::string_view INSTALL_FAILED_TEMPLATE = "could not install {}: {}";

// True when the parked update was installed and the slot emptied; false
// when there was none, the slot is unusable, or the attempt failed (logged).
// UI thread; on Windows a successful start of the installer ends the process.
bool install_pending_update(const platform::AppHandle& app);

}  // namespace quillo
