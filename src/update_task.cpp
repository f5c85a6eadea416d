#include "src/update_task.h"

#include <fmt/format.h>

#include <exception>
#include <thread>

#include "platform/async.h"
#include "platform/menu.h"
#include "platform/process.h"
#include "platform/updater.h"
#include "src/shell_state.h"
#include "src/update_log.h"

namespace quillo {

platform::Status check_and_download_update(const platform::AppHandle& app) {
    auto state = platform::state_get<ShellState>(app);
    // The program's tables are cleared as its process ends: a pass that
    // outlived it ends here, silently.
    if (!state) {
        platform::async_end_if_abandoned();
        return platform::ok();
    }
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

namespace {

std::string abnormal_end_text(const std::exception_ptr& thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (const std::exception& e) {
        return fmt::format(fmt::runtime(PASS_ENDED_ABNORMALLY), e.what());
    } catch (...) {
        return fmt::format(fmt::runtime(PASS_ENDED_ABNORMALLY), "unknown exception");
    }
}

// One pass with exactly one outcome: whatever it throws becomes its failure
// and that failure its one log line. Only the end of the process passes.
void run_pass(const platform::AppHandle& app) {
    try {
        std::string failure;
        try {
            auto pass = check_and_download_update(app);
            if (pass) return;
            failure = platform::update_error_text(pass.error());
        } catch (const platform::detail::ProcessEnded&) {
            throw;
        } catch (...) {
            failure = abnormal_end_text(std::current_exception());
        }
        // A pass that outlived its process ends without a line.
        platform::async_end_if_abandoned();
        updater_log(app, failure);
    } catch (const platform::detail::ProcessEnded&) {
        throw;
    } catch (...) {
        // Not even the line could be made (memory exhausted): the pass has
        // ended all the same.
    }
}

}  // namespace

platform::Task<void> update_loop(platform::AppHandle app) {
    for (;;) {
        run_pass(app);
        for (bool slept = false; !slept;) {
            try {
                co_await platform::async_sleep(UPDATE_CHECK_INTERVAL);
                slept = true;
            } catch (const platform::detail::ProcessEnded&) {
                throw;
            } catch (...) {
                // The wait could not be set up (memory exhausted): a moment
                // later it is set up again, for the whole period.
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        }
    }
}

void start_update_task(const platform::AppHandle& app) {
    platform::spawn_async_task([app = platform::app_handle_clone(app)] { return update_loop(app); });
}

}  // namespace quillo
