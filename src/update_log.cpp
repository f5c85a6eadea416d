#include "src/update_log.h"

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/process.h"

namespace quillo {

void updater_log(const platform::AppHandle& app, std::string_view message) {
    platform::stderr_print(fmt::format(fmt::runtime(UPDATER_STDERR_TEMPLATE), message));
    auto dir = platform::app_log_dir(app);
    if (!dir) return;
    (void)platform::create_dir_all(*dir);  // a failure shows in the open below
    std::uint64_t seconds = platform::unix_time_now().value_or(0);
    auto file = platform::open_append(platform::path_join(*dir, UPDATER_LOG_FILE));
    if (!file) return;
    // Whole lines only: a write that a full disk stops is taken back.
    (void)file->append_line(fmt::format(fmt::runtime(UPDATER_LOG_LINE_TEMPLATE), seconds, message));
}

}  // namespace quillo
