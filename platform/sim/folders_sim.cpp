// The sim's other user folders: each a folder of its own under the sim's home
// (the cache beside the configuration, as on Linux), temp included.
#include <fmt/format.h>

#include <array>

#include "platform/native.h"
#include "platform/sim/world.h"

namespace platform::native {

Result<std::string> user_folder(std::string_view kind) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> FOLDERS{{
        {"home", ""}, {"cache", ".cache"}, {"desktop", "Desktop"}, {"documents", "Documents"},
        {"downloads", "Downloads"}, {"music", "Music"}, {"pictures", "Pictures"}, {"public", "Public"},
        {"videos", "Videos"}, {"templates", "Templates"}, {"fonts", ".local/share/fonts"}, {"temp", "tmp"},
    }};
    auto& w = sim::detail::world();
    std::lock_guard lock(w.mutex);
    for (const auto& [name, below] : FOLDERS)
        if (name == kind) return below.empty() ? w.options.home.string() : (w.options.home / below).string();
    return fail(fmt::format("no user folder `{}`", kind));
}

}  // namespace platform::native
