/*
 * Writes tray icon images as PNG files into new per-process folders and removes them again.
 * write_tray_icon tries each base folder in turn. For each base, write_into first clears this
 * name's folders left by processes that have ended, then creates a mode-0700 folder tagged with
 * this pid, records it in a process-wide set and saves the image there. remove_tray_icon takes a
 * folder out of that set and deletes it. Folders still in the set when the process ends are
 * removed by hooks that the first track call registers.
 */
#include "platform/gtk/tray_icon_folder.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib/gstdio.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string_view>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <fmt/format.h>

#include "platform/gtk/gtk_backend.h"
#include "platform/path.h"
#include "platform/posix/private_folder.h"
#include "platform/process.h"

namespace platform::gtk {
namespace {

constexpr std::string_view FOLDER_PREFIX = "{}-tray-";
// g_mkdtemp_full replaces the six X's, and owner_pid expects exactly six characters after the
// pid's dash.
constexpr std::string_view FOLDER_TEMPLATE = "{}-tray-{}-XXXXXX";
constexpr std::string_view FILE_NAME = "{}.png";
constexpr std::string_view PRIVATE_BASE = "{}-runtime-{}";
constexpr mode_t PRIVATE_MODE = 0700;

// Folders still to remove when the process exits without dropping its tray.
std::mutex& live_lock() {
    static std::mutex lock;
    return lock;
}
std::set<std::string>& live_folders() {
    static std::set<std::string> folders;
    return folders;
}

// Removes the folder's regular files (links are removed, never followed)
// and then the folder; anything else in it keeps the folder.
void remove_folder(const std::string& folder) {
    // Open errors are ignored: the rmdir below is still tried, and it fails on a folder that is
    // not empty.
    if (GDir* dir = g_dir_open(folder.c_str(), 0, nullptr)) {
        while (const char* entry = g_dir_read_name(dir)) {
            std::string path = path_join(folder, entry);
            GStatBuf info;
            if (g_lstat(path.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
                g_remove(path.c_str());
        }
        g_dir_close(dir);
    }
    // g_rmdir only removes an empty folder, so a subfolder or other leftover keeps the folder in
    // place without any error.
    g_rmdir(folder.c_str());
}

void remove_live_folders() {
    std::lock_guard guard(live_lock());
    // Both hooks may run; the set is cleared under the lock, so the second run finds nothing left
    // to remove.
    for (const auto& folder : live_folders()) remove_folder(folder);
    live_folders().clear();
}

void track(const std::string& folder) {
    static std::once_flag registered;
    // call_once registers the hooks once, even when trays are created from several threads.
    std::call_once(registered, [] {
        // Made before the handler is registered, so they outlive its run.
        (void)live_lock();
        (void)live_folders();
        // The process ends without destroying its static objects or
        // running exit handlers (native::process_exit): the folders go with
        // the process-end hooks, or at exit when main returns.
        platform::detail::at_process_end(remove_live_folders);
        std::atexit(remove_live_folders);
    });
    std::lock_guard guard(live_lock());
    live_folders().insert(folder);
}

void untrack(const std::string& folder) {
    std::lock_guard guard(live_lock());
    live_folders().erase(folder);
}

bool process_ended(long pid) {
    if (pid <= 0 || pid == long(getpid())) return false;
    // Signal 0 only probes for the process. Only ESRCH counts as ended, so a live process of
    // another user (EPERM) keeps its folder.
    return kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

// The pid in "<name>-tray-<pid>-XXXXXX", or 0.
long owner_pid(std::string_view entry, std::string_view prefix) {
    if (!entry.starts_with(prefix)) return 0;
    entry.remove_prefix(prefix.size());
    auto dash = entry.find('-');
    // With prefix "app-tray-", the entry "app-tray-1234-a1B2c3" leaves "1234-a1B2c3": the dash is
    // at 4 and 11-4-1 is 6, so the pid is 1234. A dash at 0 means the pid is empty.
    if (dash == 0 || dash == std::string_view::npos || entry.size() - dash - 1 != 6) return 0;
    long pid = 0;
    for (char c : entry.substr(0, dash)) {
        // Any non-digit rejects the entry, and so does a value that has grown past a billion.
        if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

void remove_stale_folders(const std::string& base, const std::string& name) {
    GDir* dir = g_dir_open(base.c_str(), 0, nullptr);
    if (!dir) return;
    const std::string prefix = fmt::format(fmt::runtime(FOLDER_PREFIX), name);
    while (const char* entry = g_dir_read_name(dir)) {
        long pid = owner_pid(entry, prefix);
        if (!pid || !process_ended(pid)) continue;
        std::string path = path_join(base, entry);
        GStatBuf info;
        // lstat does not follow links, and only directories owned by this user are removed.
        if (g_lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == getuid())
            remove_folder(path);
    }
    g_dir_close(dir);
}

Result<TrayIconFile> write_into(GdkPixbuf* pixbuf, const std::string& name, const std::string& base) {
    remove_stale_folders(base, name);
    std::string folder = path_join(base, fmt::format(fmt::runtime(FOLDER_TEMPLATE), name, long(getpid())));
    // The X's are rewritten in place in folder's buffer, so folder then holds the real path.
    if (!g_mkdtemp_full(folder.data(), PRIVATE_MODE))
        return fail(fmt::format(fmt::runtime(NO_TRAY_FOLDER), g_strerror(errno)));
    // Tracked before the save, so the folder is removed at process end even if the save below
    // never completes.
    track(folder);
    TrayIconFile icon{folder, path_join(folder, fmt::format(fmt::runtime(FILE_NAME), name))};
    GError* error = nullptr;
    if (!gdk_pixbuf_save(pixbuf, icon.file.c_str(), "png", &error, nullptr)) {
        remove_tray_icon(icon);
        return fail(fmt::format(fmt::runtime(TRAY_ICON_WRITE_FAILED), take_error(error).text));
    }
    return icon;
}

}  // namespace

std::vector<std::string> tray_icon_bases(const std::string& name) {
    std::vector<std::string> bases;
    // The runtime base comes before the cache base, and a base that cannot be made is left out, so
    // the list may be empty.
    if (auto own = posix::private_runtime_folder(fmt::format(fmt::runtime(PRIVATE_BASE), name, long(getuid()))))
        bases.push_back(std::move(*own));
    std::string cache = g_get_user_cache_dir();
    if (g_mkdir_with_parents(cache.c_str(), PRIVATE_MODE) == 0) bases.push_back(cache);
    return bases;
}

Result<TrayIconFile> write_tray_icon(GdkPixbuf* pixbuf, const std::string& name,
                                     const std::vector<std::string>& bases) {
    // Starts as an ENOENT failure so that an empty list still returns an error; each failed base
    // then replaces it.
    Result<TrayIconFile> written = fail(fmt::format(fmt::runtime(NO_TRAY_FOLDER), g_strerror(ENOENT)));
    for (const auto& base : bases) {
        written = write_into(pixbuf, name, base);
        if (written) break;
    }
    return written;
}

void remove_tray_icon(const TrayIconFile& icon) {
    // A TrayIconFile that was never written has an empty folder. On a second call the folder is
    // already gone, so both steps below do nothing.
    if (icon.folder.empty()) return;
    untrack(icon.folder);
    remove_folder(icon.folder);
}

}  // namespace platform::gtk
