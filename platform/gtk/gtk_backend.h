// Private to platform/gtk: what the GTK backend's files share (the loop
// thread, GLib error conversion, destruction of GTK objects on the loop
// thread, the backend's texts).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <glib.h>

#include "platform/context.h"
#include "platform/error.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkWindow GtkWindow;

namespace platform::native {
struct WindowHandle;
}

namespace platform::gtk {

// Texts of the backend.
inline constexpr std::string_view NO_DISPLAY = "cannot open the display (is DISPLAY set?)";
inline constexpr std::string_view NO_TRAY_FOLDER = "cannot create the tray icon folder: {}";
inline constexpr std::string_view TRAY_ICON_WRITE_FAILED = "cannot write the tray icon: {}";
inline constexpr std::string_view ICON_DECODE_FAILED = "cannot decode the icon image: {}";
inline constexpr std::string_view NO_ICON_RESOURCE = "the program has no icon resource";
inline constexpr std::string_view ICON_INVALID = "the icon image has no pixels";
inline constexpr std::string_view NO_USER_FOLDER = "the per-user {} folder is unknown";
inline constexpr std::string_view UNKNOWN_ERROR = "unknown error";

// True on the thread that ran loop_init.
bool on_loop_thread();

// Runs the task on the loop thread: at once when called there, queued
// otherwise; dropped when the loop is gone (the process is ending).
void on_loop(std::function<void()> task);

// The window's GTK toplevel; null once the window is destroyed.
GtkWindow* toplevel_of(native::WindowHandle& h);
// The frame's top-left corner (device pixels) of the window's latest
// configure event; none before the first.
std::optional<std::pair<int, int>> last_outer_position(native::WindowHandle& h);

// The GError's message (freeing it), or UNKNOWN_ERROR.
Error take_error(GError* error);

// Decodes an encoded image (PNG, ICO ...) into RGBA. Any thread.
Result<Image> decode_image(std::span<const std::uint8_t> bytes);
// Decodes the image of an icon group (ICO) closest to the wanted size: that
// size, else the smallest larger one, else the largest. Any thread.
Result<Image> decode_icon_group(std::span<const std::uint8_t> bytes, std::uint32_t wanted);

// A GdkPixbuf over a copy of the RGBA image, or null for an empty one.
GdkPixbuf* pixbuf_from_image(const Image& image);

// The program's default icon once load_default_window_icon has decoded it.
std::optional<Image> cached_default_icon();

}  // namespace platform::gtk
