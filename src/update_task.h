// The background update task: a pass at start and every six hours that
// checks, downloads, verifies and parks a newer release.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/app.h"
#include "platform/async.h"
#include "platform/error.h"

namespace quillo {

inline constexpr std::chrono::seconds UPDATE_CHECK_INTERVAL{21600};
inline constexpr std::string_view RESTART_TO_UPDATE_LABEL = "Restart to update to {}";
// The log line of a pass that something threw out of.
inline constexpr std::string_view PASS_ENDED_ABNORMALLY = "the update pass ended abnormally: {}";

// One pass. Success also covers "nothing newer" and "a pass skipped".
// Blocks the calling worker for the network work.
platform::Status check_and_download_update(const platform::AppHandle& app);
// Never completes: a pass, a log line when it failed (also when it threw),
// six hours' sleep.
platform::Task<void> update_loop(platform::AppHandle app);
// Spawns update_loop on the run time with a clone of the handle; detached.
void start_update_task(const platform::AppHandle& app);

}  // namespace quillo
