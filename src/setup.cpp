// setup_shell, step by step; the first error ends start-up.
#include <optional>
#include <string>

#include "platform/shortcut.h"
#include "platform/trace.h"
#include "platform/updater.h"
#include "src/capture_shortcut.h"
#include "src/capture_window.h"
#include "src/main_window.h"
#include "src/setup.h"
#include "src/tray.h"
#include "src/update_task.h"

namespace quillo {

platform::Status setup_shell(platform::AppHandle& app) {
    // 1. Update service (updater_plugin, plugin_register_at_runtime).
    if (auto st = platform::plugin_register_at_runtime(app, platform::updater_plugin()); !st) return st;
    platform::trace_step("setup: update service");
    // 2. Global-shortcut service with on_capture_shortcut.
    if (auto st = platform::plugin_register_at_runtime(app, platform::global_shortcut_plugin(on_capture_shortcut)); !st)
        return st;
    platform::trace_step("setup: shortcut service");
    // 3. The capture shortcut; never fails.
    std::optional<std::string> shortcut = register_capture_shortcut(app);
    platform::trace_step("setup: capture shortcut");

    // 4. The tray, with ShellState.
    if (auto st = build_tray(app, shortcut); !st) return st;
    platform::trace_step("setup: tray");
    // 5. The main window; the handle is dropped, the window stays.
    if (auto window = create_main_window(app); !window) return std::unexpected(window.error());
    platform::trace_step("setup: main window");
    // 6. The hidden quick-capture window.
    if (auto window = capture_window(app); !window) return std::unexpected(window.error());
    platform::trace_step("setup: capture window");
    // 7. The update task, detached.
    start_update_task(app);
    platform::trace_step("setup: update task");

    // 8. The shortcut text is released with this frame.
    return platform::ok();
}

}  // namespace quillo
