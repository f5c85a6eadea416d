// Private to platform/gtk: where the tray icon's image file lives. The
// indicator names its icon by a theme folder and an icon name, so the image
// is written into a private folder of its own, removed when the tray goes or
// the process exits, and removed at the next start when the process that
// made it has died.
#pragma once

#include <string>
#include <vector>

#include "platform/error.h"

typedef struct _GdkPixbuf GdkPixbuf;

namespace platform::gtk {

struct TrayIconFile {
    std::string folder, file;
};

// The folders tried in order: the user's runtime folder when it is private
// to the user, else a private per-user folder "<name>-runtime-<uid>" the
// program creates (mode 0700) in the temporary folder; then the user's cache
// folder.
std::vector<std::string> tray_icon_bases(const std::string& name);

// Writes the image as "<name>.png" into a new folder "<name>-tray-<pid>-XXXXXX"
// of the first base that takes it, after removing such folders of processes
// that have ended. The error says why the last base refused.
Result<TrayIconFile> write_tray_icon(GdkPixbuf* pixbuf, const std::string& name,
                                     const std::vector<std::string>& bases);

// Removes the image and its folder; safe to call twice.
void remove_tray_icon(const TrayIconFile& icon);

}  // namespace platform::gtk
