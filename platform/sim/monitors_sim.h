// The sim's desktop geometry: its monitors and the pointer. A new process
// starts with one 1920x1080 monitor at scale 1 and the pointer at (0, 0).
#pragma once

#include <vector>

#include "platform/native.h"

namespace platform::sim {

// The window's frame in the sim: a title bar of this height (logical pixels)
// above the content of a decorated window, nothing around an undecorated one.
inline constexpr double SIM_TITLE_BAR_HEIGHT = 30;

// Replaces the monitors, the primary one first.
void set_monitors(std::vector<native::MonitorFacts> monitors);
void set_cursor_position(double x, double y);

}  // namespace platform::sim
