// Web contexts per profile folder and the downloads of their web views.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <climits>
#include <map>

#include <unistd.h>

#include <fmt/format.h>

#include "platform/download_name.h"
#include "platform/gtk/bridge_gtk.h"
#include "platform/gtk/frames.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/web_context.h"
#include "platform/path.h"

namespace platform::gtk {
namespace {

constexpr std::string_view DATA_FOLDER = "data";
constexpr std::string_view CACHE_FOLDER = "cache";
constexpr std::string_view COOKIE_FILE = "cookies.sqlite";
// Filled with the folder and the strerror text of the failed mkdir.
constexpr std::string_view PROFILE_FOLDER_FAILED = "cannot create the web view profile folder {}: {}";
constexpr const char* VIEW_KEY = "platform-download-callbacks";
// The first key is data on a web view (its callbacks); the second is data on a download (its
// state).
constexpr const char* DOWNLOAD_KEY = "platform-download-state";

std::map<std::string, WebKitWebContext*>& contexts() {
    // Keyed by the folder string exactly as given, so two spellings of one folder get two
    // contexts. Contexts are never removed.
    static std::map<std::string, WebKitWebContext*> table;  // loop thread only; lives as long as the process
    return table;
}

std::map<WebKitWebContext*, WebKitWebView*>& peers() {
    // Each context maps to the first view noted for it, which later views of the context treat as
    // their process peer.
    static std::map<WebKitWebContext*, WebKitWebView*> table;  // loop thread only
    return table;
}

// Weak-ref callback: erases the entry only if it still names the finalized view.
void forget_peer(gpointer context, GObject* view) {
    auto& table = peers();
    if (auto it = table.find(static_cast<WebKitWebContext*>(context)); it != table.end() && G_OBJECT(it->second) == view)
        table.erase(it);
}

struct DownloadState {
    std::string url;
    // A copy of the view's callbacks, so a running download does not depend on the view's own
    // record.
    DownloadCallbacks callbacks;
    // Set by the "failed" signal. The engine also emits "finished" after a failure, so this flag
    // tells the two outcomes apart.
    bool failed = false;
};

std::string user_download_folder() {
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    // Falls back to the home folder when the download folder is unset or empty.
    return folder && *folder ? folder : g_get_home_dir();
}

// The engine reports the destination as a path or, in older versions, as a
// file URI.
std::optional<std::string> destination_of(WebKitDownload* download) {
    const char* destination = webkit_download_get_destination(download);
    if (!destination || !*destination) return std::nullopt;
    if (g_str_has_prefix(destination, "file:")) {
        // A file URI that cannot be converted gives no destination.
        char* path = g_filename_from_uri(destination, nullptr, nullptr);
        if (!path) return std::nullopt;
        std::string result(path);
        g_free(path);
        return result;
    }
    return std::string(destination);
}

void set_destination(WebKitDownload* download, const std::string& path) {
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    webkit_download_set_destination(download, path.c_str());
#else
    char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    // Older engines take a URI; a path that cannot be converted leaves the destination unset.
    if (uri) webkit_download_set_destination(download, uri);
    g_free(uri);
#endif
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer) {
    auto* state = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_KEY));
    // Only downloads set up by on_download_started have state; FALSE leaves the choice of
    // destination to other handlers.
    if (!state) return FALSE;
    std::string folder = user_download_folder();
    g_mkdir_with_parents(folder.c_str(), 0755);
    std::string destination = proposed_download_path(folder, suggested ? suggested : "");
    // Without a requested callback the download goes ahead; the callback vetoes it by returning
    // false.
    bool proceed = !state->callbacks.requested || state->callbacks.requested(state->url, destination);
    if (!proceed) {
        webkit_download_cancel(download);
        return TRUE;
    }
    // An existing file is never overwritten: the download fails instead.
    webkit_download_set_allow_overwrite(download, FALSE);
    set_destination(download, destination);
    return TRUE;
}

void on_download_failed(WebKitDownload* download, GError*, gpointer) {
    if (auto* state = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_KEY)))
        state->failed = true;
}

void on_download_finished(WebKitDownload* download, gpointer) {
    auto* state = static_cast<DownloadState*>(g_object_get_data(G_OBJECT(download), DOWNLOAD_KEY));
    if (!state || !state->callbacks.finished) return;
    // Copied first, so the call runs on its own copy of the callback.
    auto finished = state->callbacks.finished;
    finished(state->url, destination_of(download), !state->failed);
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* view = webkit_download_get_web_view(download);
    // A download may have no web view; one from a view without registered callbacks is left alone.
    auto* callbacks = view ? static_cast<DownloadCallbacks*>(g_object_get_data(G_OBJECT(view), VIEW_KEY)) : nullptr;
    if (!callbacks) return;  // not started by one of our pages: the engine's own handling
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    // The address is empty when the download has no request or URI.
    auto* state = new DownloadState{uri ? uri : "", *callbacks};
    g_object_set_data_full(G_OBJECT(download), DOWNLOAD_KEY, state,
                           [](gpointer p) { delete static_cast<DownloadState*>(p); });
    g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
    g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), nullptr);
    g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), nullptr);
}

}  // namespace

Result<WebKitWebContext*> web_context_for(const std::string& profile_dir) {
    auto& table = contexts();
    // A later call with the same folder returns the cached context without touching the folders.
    if (auto it = table.find(profile_dir); it != table.end()) return it->second;
    WebKitWebContext* context = nullptr;
    if (profile_dir.empty()) {
        // No profile folder: the engine's default context and folders.
        context = webkit_web_context_get_default();
    } else {
        const std::string data = path_join(profile_dir, DATA_FOLDER), cache = path_join(profile_dir, CACHE_FOLDER);
        // Both folders are mode 0700. The first failure returns before any context is made, and
        // nothing is cached.
        for (const auto& folder : {data, cache})
            if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
                return fail(fmt::format(fmt::runtime(PROFILE_FOLDER_FAILED), folder, g_strerror(errno)));
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
        context = webkit_web_context_new_with_website_data_manager(manager);
        // Cookies are kept in memory unless the manager is given a file.
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     path_join(data, COOKIE_FILE).c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
        // The context keeps its own reference to the manager, so the local one is dropped.
        g_object_unref(manager);
    }
    // Every context, the default one included, downloads, checks frames and
    // serves the bridge alike.
    g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
    frames_load_extension(context);
    bridge_register_scheme(context);
    table.emplace(profile_dir, context);
    return context;
}

WebKitWebView* process_peer(WebKitWebContext* context) {
    auto it = peers().find(context);
    // Null when no view was noted or the noted view has been finalized.
    return it == peers().end() ? nullptr : it->second;
}

void note_view(WebKitWebContext* context, WebKitWebView* view) {
    // The first view wins. After it is finalized, the next view noted becomes the peer.
    if (process_peer(context)) return;
    peers()[context] = view;
    g_object_weak_ref(G_OBJECT(view), forget_peer, context);
}

void web_view_register(WebKitWebView* view, DownloadCallbacks callbacks) {
    // Replaces any earlier callbacks; the destroy notify frees the old ones.
    g_object_set_data_full(G_OBJECT(view), VIEW_KEY, new DownloadCallbacks(std::move(callbacks)),
                           [](gpointer p) { delete static_cast<DownloadCallbacks*>(p); });
}

// Clearing the data frees the callbacks; downloads already started keep their copies.
void web_view_forget(WebKitWebView* view) { g_object_set_data(G_OBJECT(view), VIEW_KEY, nullptr); }

std::string proposed_download_path(const std::string& folder, const std::string& suggested) {
    // The folder's own limit on name bytes, where it says one.
    long limit = pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on error or when there is no limit; NAME_MAX is used then.
    const std::size_t max_bytes = limit > 0 ? std::size_t(limit) : NAME_MAX;
    // Any entry holds its name, a link to nowhere included.
    auto taken = [&folder](const std::string& name) {
        GStatBuf info;
        // Any lstat error other than ENOENT, such as EACCES, also counts as taken, so a name is
        // free only when it is known to be absent.
        return g_lstat(path_join(folder, name).c_str(), &info) == 0 || errno != ENOENT;
    };
    return path_join(folder, download_file_name(suggested, max_bytes, taken));
}

}  // namespace platform::gtk
