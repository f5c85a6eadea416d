// A later launch's startup-notification id on X11: the time of the user's
// action that it carries ("_TIME" and the server time) becomes the program's
// user time, so the window manager lets the window that the hand-off shows
// take the focus; then the launch's startup feedback ends.
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <charconv>

#include "platform/posix/single_instance_posix.h"

namespace platform::native {

namespace {
constexpr std::string_view TIME_MARK = "_TIME";
}  // namespace

void instance_activation(const std::string& token) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    auto at = token.rfind(TIME_MARK);
    std::uint32_t time = 0;
    if (at != std::string::npos) {
        const char* begin = token.data() + at + TIME_MARK.size();
        const char* end = token.data() + token.size();
        if (std::from_chars(begin, end, time).ec != std::errc{}) time = 0;
    }
    if (time != 0) {
        GList* windows = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
        for (GList* w = windows; w; w = w->next)
            if (GDK_IS_X11_WINDOW(w->data)) gdk_x11_window_set_user_time(GDK_WINDOW(w->data), time);
        g_list_free(windows);
    }
    gdk_notify_startup_complete_with_id(token.c_str());
}

}  // namespace platform::native
