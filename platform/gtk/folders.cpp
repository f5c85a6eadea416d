// Per-user folders: the XDG base directories.
#include <glib.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/native.h"

namespace platform::native {
namespace {

// Turns a GLib folder path into a result: a null or empty path fails with a text naming the role,
// e.g. "the per-user data folder is unknown".
Result<std::string> folder(const char* path, std::string_view role) {
    if (!path || !*path) return fail(fmt::format(fmt::runtime(gtk::NO_USER_FOLDER), role));
    return std::string(path);
}

}  // namespace

Result<std::string> user_config_base() { return folder(g_get_user_config_dir(), "configuration"); }

Result<std::string> user_data_base() { return folder(g_get_user_data_dir(), "data"); }

}  // namespace platform::native

namespace platform::native {

Result<std::string> user_folder(std::string_view kind) {
    // Kinds match exactly and case-sensitively; this table is searched before the other kinds.
    static constexpr std::pair<std::string_view, GUserDirectory> SPECIAL[] = {
        {"desktop", G_USER_DIRECTORY_DESKTOP},   {"documents", G_USER_DIRECTORY_DOCUMENTS},
        {"downloads", G_USER_DIRECTORY_DOWNLOAD}, {"music", G_USER_DIRECTORY_MUSIC},
        {"pictures", G_USER_DIRECTORY_PICTURES}, {"public", G_USER_DIRECTORY_PUBLIC_SHARE},
        {"videos", G_USER_DIRECTORY_VIDEOS},     {"templates", G_USER_DIRECTORY_TEMPLATES},
    };
    // For a special directory the failure text names the kind itself, e.g. "pictures".
    for (const auto& [name, dir] : SPECIAL)
        if (name == kind) return folder(g_get_user_special_dir(dir), name);
    if (kind == "home") return folder(g_get_home_dir(), "home");
    if (kind == "cache") return folder(g_get_user_cache_dir(), "cache");
    if (kind == "temp") return folder(g_get_tmp_dir(), "temporary");
    // Fonts sit under the data base, e.g. /home/u/.local/share gives /home/u/.local/share/fonts; a
    // failure of the data base passes on unchanged.
    if (kind == "fonts") {
        auto data = user_data_base();
        if (!data) return data;
        return *data + "/fonts";
    }
    // Any other kind, the empty one included, fails here.
    return fail(std::string("no such user folder"));
}

}  // namespace platform::native
