// Window geometry and flags, maximising, the desktop's monitors and the
// pointer, in physical pixels. Queries wait for the UI thread's answer.
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "platform/native.h"
#include "platform/window.h"

namespace platform {

using native::MonitorFacts;
using native::WindowFacts;

Result<WindowFacts> window_facts(const Window& w);
Status window_maximize(const Window& w);
Status window_unmaximize(const Window& w);
// Maximises a maximisable, resizable window, or restores a maximised one.
Status window_toggle_maximize(const Window& w);

// The primary monitor first; none when the desktop reports no monitor.
Result<std::vector<MonitorFacts>> monitors_list(const AppHandle& app);
std::optional<MonitorFacts> monitor_at_point(const std::vector<MonitorFacts>& monitors, double x, double y);
// The monitor holding the window's centre (else the one it overlaps most).
std::optional<MonitorFacts> monitor_of_window(const std::vector<MonitorFacts>& monitors, const WindowFacts& w);
Result<std::pair<double, double>> cursor_position(const AppHandle& app);

}  // namespace platform
