// Private to platform/bridge: the script pieces the answers and channels share.
#pragma once

#include <string>
#include <string_view>

#include "platform/bridge.h"

namespace platform::bridge {

// `BRIDGE_GLOBAL`.runCallback(id, argument).
std::string run_callback_script(std::uint32_t id, std::string_view argument);
// The bytes as a JavaScript array of numbers.
std::string bytes_array(const Bytes& bytes);

}  // namespace platform::bridge
