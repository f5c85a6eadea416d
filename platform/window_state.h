// The window-state store: saves and restores window placement by label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/app.h"

namespace platform {

enum : std::uint32_t {
    STATE_SIZE = 1,
    STATE_POSITION = 2,
    STATE_MAXIMIZED = 4,
    STATE_VISIBLE = 8,
    STATE_DECORATIONS = 16,
    STATE_FULLSCREEN = 32,
    ALL_STATE_FLAGS = 63,
};

struct WindowStateSettings {
    std::vector<std::string> denylist;
    std::uint32_t flags = ALL_STATE_FLAGS;
};

WindowStateSettings window_state_builder();
Plugin window_state_plugin(WindowStateSettings settings);

}  // namespace platform
