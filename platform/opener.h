// The external opener: opens URLs with the system's default handler and
// reveals files in the file manager. Registered in the state store as
// Opener by opener_plugin.
#pragma once

#include <string>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

struct Opener {
    bool intercept_link_clicks = false;
};

Plugin opener_plugin(bool intercept_link_clicks);
// Opens the URL text with its scheme's default handler, without waiting.
Status open_url_external(const Opener& opener, const std::string& url);
// Opens the file's folder in the file manager with the file selected.
Status reveal_in_folder(const Opener& opener, const std::string& path);

namespace native {
Status open_url(const std::string& url);
Status reveal_path(const std::string& path);
}  // namespace native

}  // namespace platform
