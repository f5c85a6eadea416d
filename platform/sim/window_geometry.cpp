// The sim's window geometry, monitors and pointer.
#include <cmath>
#include <mutex>

#include "platform/sim/monitors_sim.h"
#include "platform/sim/world.h"

namespace platform::sim {

namespace {

struct Desktop {
    std::mutex mutex;
    std::vector<native::MonitorFacts> monitors;
    std::pair<double, double> cursor{0, 0};
};

Desktop& desktop() {
    static Desktop d;
    return d;
}

std::vector<native::MonitorFacts> default_monitors() {
    native::MonitorFacts m;
    m.name = "SIM-1";
    m.width = 1920;
    m.height = 1080;
    m.work_width = 1920;
    m.work_height = 1040;
    return {m};
}

const bool reset_per_process = (on_process_start([] {
    std::lock_guard lock(desktop().mutex);
    desktop().monitors = default_monitors();
    desktop().cursor = {0, 0};
}), true);

// The scale of the monitor holding the logical point, else the primary's.
double scale_at(double x, double y) {
    std::lock_guard lock(desktop().mutex);
    for (const auto& m : desktop().monitors)
        if (x >= m.x && y >= m.y && x < m.x + double(m.width) / m.scale_factor &&
            y < m.y + double(m.height) / m.scale_factor)
            return m.scale_factor;
    return desktop().monitors.empty() ? 1.0 : desktop().monitors.front().scale_factor;
}

}  // namespace

void set_monitors(std::vector<native::MonitorFacts> monitors) {
    std::lock_guard lock(desktop().mutex);
    desktop().monitors = std::move(monitors);
}

void set_cursor_position(double x, double y) {
    std::lock_guard lock(desktop().mutex);
    desktop().cursor = {x, y};
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

Result<WindowFacts> window_facts(WindowHandle& w) {
    sim::WindowInfo copy;
    {
        std::lock_guard lock(world().mutex);
        copy = w.info;
    }
    const double scale = sim::scale_at(copy.x, copy.y);
    auto px = [scale](double v) { return std::lround(v * scale); };
    const double bar = copy.decorations ? sim::SIM_TITLE_BAR_HEIGHT : 0;
    WindowFacts f;
    f.inner_x = std::int32_t(px(copy.x));
    f.inner_y = std::int32_t(px(copy.y));
    f.outer_x = f.inner_x;
    f.outer_y = std::int32_t(px(copy.y - bar));
    f.inner_width = std::uint32_t(px(copy.width));
    f.inner_height = std::uint32_t(px(copy.height));
    f.outer_width = f.inner_width;
    f.outer_height = std::uint32_t(px(copy.height + bar));
    f.scale_factor = scale;
    f.fullscreen = copy.settings.fullscreen;
    f.decorated = copy.decorations;
    f.resizable = copy.resizable;
    f.maximizable = copy.settings.maximizable;
    f.minimizable = copy.settings.minimizable;
    f.closable = copy.settings.closable;
    f.enabled = true;
    f.always_on_top = copy.always_on_top;
    f.title = copy.title;
    f.theme = copy.settings.theme;
    return f;
}

Status window_set_maximized(WindowHandle& w, bool maximized) {
    std::lock_guard lock(world().mutex);
    w.info.calls.emplace_back(maximized ? "maximize" : "unmaximize");
    w.info.maximized = maximized;
    return ok();
}

Result<std::vector<MonitorFacts>> monitors() {
    std::lock_guard lock(sim::desktop().mutex);
    return sim::desktop().monitors;
}

Result<std::pair<double, double>> cursor_position() {
    std::lock_guard lock(sim::desktop().mutex);
    return sim::desktop().cursor;
}

}  // namespace platform::native
