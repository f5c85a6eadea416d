// What the page-facing window queries need beyond platform/window.h's
// placement: the window's frame and flags, unmaximising, finding a monitor,
// and the pointer, in physical pixels. Queries wait for the UI thread.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "platform/window.h"

namespace platform {

using native::WindowFacts;

Result<WindowFacts> window_facts(const Window& w);
Status window_unmaximize(const Window& w);
// Maximises a maximisable, resizable window, or restores a maximised one.
Status window_toggle_maximize(const Window& w);

std::optional<Monitor> monitor_at_point(const std::vector<Monitor>& monitors, double x, double y);
// The monitor holding the window's centre (else the one it overlaps most).
std::optional<Monitor> monitor_of_window(const std::vector<Monitor>& monitors, const WindowFacts& w);
Result<std::pair<double, double>> cursor_position(const AppHandle& app);

}  // namespace platform
