// The running instance's answer to a later launch.
#pragma once

#include <string>
#include <vector>

#include "platform/app.h"

namespace quillo {

// Brings the main window forward; the later launch's arguments (even
// "--hidden") and working directory are not used.
void on_second_instance(platform::AppHandle& app, std::vector<std::string> args, std::string cwd);

}  // namespace quillo
