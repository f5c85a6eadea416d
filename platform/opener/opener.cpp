/*
 * Builds the opener plugin, whose init stores one Opener in the app's state, and checks arguments
 * before the native seam: a URL must parse, a path must be absolute.
 */
#include "platform/opener.h"

#include <filesystem>
#include <memory>

#include <fmt/format.h>

#include "platform/fs.h"
#include "platform/url.h"

namespace platform {

Plugin opener_plugin() {
    Plugin p;
    p.name = std::string(OPENER_PLUGIN_NAME);
    p.init = [](AppHandle& app) -> Status {
        state_manage(app, std::make_shared<Opener>());
        return ok();
    };
    return p;
}

Status open_url_external(const Opener&, const std::string& url) {
    // The caller's text goes on unchanged, not the parsed URL's form.
    if (!url_parse(url)) return fail(fmt::format(fmt::runtime(OPENER_NOT_A_URL), url));
    return native::open_url(url);
}

Status reveal_in_folder(const Opener&, const std::string& path) {
    if (!fs_path(path).is_absolute()) return fail(fmt::format(fmt::runtime(OPENER_NOT_ABSOLUTE), path));
    return native::reveal_path(path);
}

}  // namespace platform
