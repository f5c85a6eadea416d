#include "src/update_task.h"

#include <fmt/format.h>

#include "platform/menu.h"
#include "platform/updater.h"
#include "src/shell_state.h"
#include "src/update_log.h"

namespace quillo {

platform::Status check_and_download_update(const platform::AppHandle& app) {
    auto state = platform::state_get<ShellState>(app);
    {
        // While an update is parked (or the slot is unusable) nothing is sent.
        auto slot = state->pending_update.lock();
        if (!slot || (*slot)->has_value()) return platform::ok();
    }
    auto updater = platform::updater_from_config(app);
    if (!updater) return std::unexpected(updater.error());
    auto release = platform::update_check(*updater);
    if (!release) return std::unexpected(release.error());
    if (!*release) return platform::ok();
    auto package = platform::update_download(**release);
    if (!package) return std::unexpected(package.error());

    const std::string label = fmt::format(fmt::runtime(RESTART_TO_UPDATE_LABEL), (*release)->version_text);
    if (auto slot = state->pending_update.lock()) **slot = PendingUpdate{std::move(**release), std::move(*package)};
    // Relabelled after the lock is released: these wait for the UI thread.
    (void)platform::menu_item_set_text(state->update_item, label);
    (void)platform::menu_item_set_enabled(state->update_item, true);
    return platform::ok();
}

platform::Task<void> update_loop(platform::AppHandle app) {
    for (;;) {
        if (auto pass = check_and_download_update(app); !pass)
            updater_log(app, platform::update_error_text(pass.error()));
        co_await platform::async_sleep(UPDATE_CHECK_INTERVAL);
    }
}

void start_update_task(const platform::AppHandle& app) {
    platform::spawn_async_task([app = platform::app_handle_clone(app)] { return update_loop(app); });
}

}  // namespace quillo
