// Downloads: every download proceeds to the destination the web view
// proposed; a successful one is revealed in the file manager.
#include <optional>
#include <string>

#include "platform/opener.h"
#include "src/links.h"
#include "src/shell_state.h"

namespace quillo {

bool on_download_event(const platform::AppHandle& app, platform::Window&, platform::DownloadEvent& event) {
    handle_download(app, event);
    return true;
}

void handle_download(const platform::AppHandle& app, platform::DownloadEvent event) {
    auto state = platform::state_get<ShellState>(app);
    if (!state) return;
    auto downloads = state->downloads.lock();
    if (!downloads) return;
    const std::string& key = platform::url_to_string(event.url);

    if (event.kind == platform::DownloadEvent::Kind::Requested) {
        (*downloads)->insert_or_assign(key, event.destination);
        return;
    }

    std::optional<std::string> recorded;
    if (auto entry = (*downloads)->extract(key)) recorded = std::move(entry.mapped());
    const std::optional<std::string>& path = event.path ? event.path : recorded;
    if (!path || path->empty() || !event.success) return;
    // Revealed while the lock is held; a failed reveal is dropped.
    if (auto opener = platform::state_get<platform::Opener>(app)) (void)platform::reveal_in_folder(*opener, *path);
}

}  // namespace quillo
