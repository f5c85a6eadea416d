// The launch-at-login service. Registered in the state store as Autostart
// by autostart_plugin.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

struct Autostart;  // defined with its backend

Plugin autostart_plugin(std::vector<std::string> args);
Result<bool> autostart_is_enabled(const Autostart& service);
Status autostart_enable(const Autostart& service);
Status autostart_disable(const Autostart& service);

}  // namespace platform
