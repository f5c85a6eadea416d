#include "src/autostart.h"

#include <fmt/format.h>

#include "platform/autostart.h"
#include "platform/menu.h"
#include "platform/process.h"
#include "src/shell_state.h"

namespace quillo {

void toggle_autostart(const platform::AppHandle& app) {
    auto service = platform::state_get<platform::Autostart>(app);
    // A failed query counts as off, so the toggle enables.
    bool enabled = platform::autostart_is_enabled(*service).value_or(false);
    auto changed = enabled ? platform::autostart_disable(*service) : platform::autostart_enable(*service);
    if (!changed) platform::stderr_print(fmt::format(AUTOSTART_ERROR_LINE, changed.error().text));
    // The mark shows the registry as it reads after the change.
    bool mark = platform::autostart_is_enabled(*service).value_or(false);
    auto state = platform::state_get<ShellState>(app);
    (void)platform::check_menu_item_set_state(state->autostart_item, mark);
}

}  // namespace quillo
