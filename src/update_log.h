// The update cycle's log: a tagged line on standard error and a time-stamped
// line appended to "updater.log" in the application's log directory.
#pragma once

#include <string_view>

#include "platform/app.h"

namespace quillo {

inline constexpr std::string_view UPDATER_LOG_FILE = "updater.log";
inline constexpr std::string_view UPDATER_STDERR_TEMPLATE = "[updater] {}\n";
inline constexpr std::string_view UPDATER_LOG_LINE_TEMPLATE = "{} {}\n";

// Never fails; blocks the calling thread for the file work. Any thread.
void updater_log(const platform::AppHandle& app, std::string_view message);

}  // namespace quillo
