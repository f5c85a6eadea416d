// Per-user folders: the XDG base directories.
#include <glib.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/native.h"

namespace platform::native {
namespace {

Result<std::string> folder(const char* path, std::string_view role) {
    if (!path || !*path) return fail(fmt::format(fmt::runtime(gtk::NO_USER_FOLDER), role));
    return std::string(path);
}

}  // namespace

Result<std::string> user_config_base() { return folder(g_get_user_config_dir(), "configuration"); }

Result<std::string> user_data_base() { return folder(g_get_user_data_dir(), "data"); }

}  // namespace platform::native
