// The sim's controls of window placement: the user (or the window manager)
// moves, resizes, maximizes and restores windows (the monitors are set with
// StartOptions). Each change is reported to the program as the desktop would.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace platform::sim {

// Each is false when there is no window with the label.
bool move_window(const std::string& label, std::int32_t x, std::int32_t y);
bool resize_window(const std::string& label, std::uint32_t width, std::uint32_t height);
// A maximized window covers its monitor; restored, it returns to the bounds
// it had before.
bool maximize_window(const std::string& label);
bool unmaximize_window(const std::string& label);
// The user switches the window's full-screen mode (the window manager's key).
bool set_window_fullscreen(const std::string& label, bool on);
// Puts the pointer at a desktop position (physical pixels); a new process
// starts with it at (0, 0).
void set_cursor_position(double x, double y);

}  // namespace platform::sim
