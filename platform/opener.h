// The external opener: opens URLs with the system's default handler and
// reveals files in the file manager. opener_plugin registers an Opener in the
// state store when the application is built; look it up with
// state_get<Opener>.
//
// The opener adds no script to pages: a link click inside a page takes the
// web view's own course (a navigation, or a new-window request).
//
// Threads: every operation here is safe on any thread; none waits for the
// opened program.
#pragma once

#include <string>
#include <string_view>

#include "platform/app.h"
#include "platform/error.h"

namespace platform {

struct Opener {};

inline constexpr std::string_view OPENER_PLUGIN_NAME = "opener";
inline constexpr std::string_view OPENER_NOT_A_URL = "not a URL: {}";
inline constexpr std::string_view OPENER_NOT_ABSOLUTE = "not an absolute path: {}";

Plugin opener_plugin();

// Opens the URL text (a parser serialisation) with its scheme's default
// handler. Text that does not parse as a URL is refused.
Status open_url_external(const Opener& opener, const std::string& url);
// Shows the file selected in the file manager, or at least its folder. The
// path must be absolute.
Status reveal_in_folder(const Opener& opener, const std::string& path);

// OS seams, one definition per backend. Their arguments have been checked:
// a parsed URL's text, an absolute path.
namespace native {
Status open_url(const std::string& url);
Status reveal_path(const std::string& path);
}  // namespace native

}  // namespace platform
