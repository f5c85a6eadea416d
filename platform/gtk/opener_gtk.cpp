// The desktop's opener: GIO's default handlers for URLs, and the file manager
// over D-Bus (FileManager1.ShowItems) to show a file selected, falling back
// to opening the file's folder.
#include <memory>
#include <string>

#include <gio/gio.h>

#include "platform/gtk/frames.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/opener.h"

namespace platform {
namespace {

constexpr const char* FILE_MANAGER_NAME = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_PATH = "/org/freedesktop/FileManager1";
constexpr const char* FILE_MANAGER_INTERFACE = "org.freedesktop.FileManager1";
constexpr const char* FILE_MANAGER_SHOW_ITEMS = "ShowItems";
// The file manager may be started on demand by the bus.
constexpr int FILE_MANAGER_TIMEOUT_MS = 5000;

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFreeDeleter>;

Status launch_default(const char* uri) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(uri, nullptr, &error)) return std::unexpected(gtk::take_error(error));
    return ok();
}

Result<GText> file_uri(const std::string& path) {
    GError* error = nullptr;
    GText uri(g_filename_to_uri(path.c_str(), nullptr, &error));
    if (!uri) return std::unexpected(gtk::take_error(error));
    return uri;
}

Status show_items(const char* uri) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) return std::unexpected(gtk::take_error(error));
    const char* uris[] = {uri, nullptr};
    GVariant* reply = g_dbus_connection_call_sync(bus, FILE_MANAGER_NAME, FILE_MANAGER_PATH, FILE_MANAGER_INTERFACE,
                                                  FILE_MANAGER_SHOW_ITEMS, g_variant_new("(^ass)", uris, ""), nullptr,
                                                  G_DBUS_CALL_FLAGS_NONE, FILE_MANAGER_TIMEOUT_MS, nullptr, &error);
    g_object_unref(bus);
    if (!reply) return std::unexpected(gtk::take_error(error));
    g_variant_unref(reply);
    return ok();
}

}  // namespace

Status native::open_url(const std::string& url) {
    // A navigation's judgment is held until its frame is known (frames.h).
    if (auto* held = gtk::frames_held_opens()) {
        held->push_back(url);
        return ok();
    }
    return launch_default(url.c_str());
}

Status native::reveal_path(const std::string& path) {
    auto uri = file_uri(path);
    if (!uri) return std::unexpected(uri.error());
    if (show_items(uri->get())) return ok();
    GText folder(g_path_get_dirname(path.c_str()));
    auto folder_uri = file_uri(folder.get());
    if (!folder_uri) return std::unexpected(folder_uri.error());
    return launch_default(folder_uri->get());
}

}  // namespace platform
