#include "src/update_install.h"

#include <fmt/format.h>

#include "platform/updater.h"
#include "src/shell_state.h"
#include "src/update_log.h"

namespace quillo {

bool install_pending_update(const platform::AppHandle& app) {
    auto state = platform::state_get<ShellState>(app);
    // Held for the whole attempt; the update task never waits for this
    // thread while it holds the same lock.
    auto slot = state->pending_update.lock();
    if (!slot || !(*slot)->has_value()) return false;
    auto& pending = ***slot;
    auto installed = platform::update_install(pending.release, pending.package);
    if (installed) {
        (*slot)->reset();
        return true;
    }
    updater_log(app, fmt::format(fmt::runtime(INSTALL_FAILED_TEMPLATE), pending.release.version_text,
                                 platform::update_error_text(installed.error())));
    return false;
}

}  // namespace quillo
