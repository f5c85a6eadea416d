// Window placement on GTK: inner size and outer position in device pixels
// (GTK's logical pixels times the window's scale factor), maximize, full
// screen, the frame, and the monitors from GDK's monitor geometry. Moves and
// resizes are reported from the window's configure events (window.cpp).
#include <gtk/gtk.h>

#include <cmath>

#include "platform/gtk/gtk_backend.h"
#include "platform/native.h"

namespace platform::native {

namespace {

Result<GtkWindow*> live(WindowHandle& h) {
    GtkWindow* window = gtk::toplevel_of(h);
    if (!window) return fail(std::string(WINDOW_CLOSED));
    return window;
}

int scale_of(GtkWindow* window) { return gtk_widget_get_scale_factor(GTK_WIDGET(window)); }

// Device pixels to GTK's logical pixels, rounded towards negative infinity so
// that a position keeps its monitor.
int logical(std::int64_t device, int scale) { return int(std::floor(double(device) / scale)); }

}  // namespace

Result<PhysicalSize> window_inner_size(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    int width = 0, height = 0;
    gtk_window_get_size(*window, &width, &height);
    const int scale = scale_of(*window);
    return PhysicalSize{std::uint32_t(std::max(0, width) * scale), std::uint32_t(std::max(0, height) * scale)};
}

Result<PhysicalPosition> window_outer_position(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    // A hidden window is where it was last seen; GTK itself would answer
    // where it would place the window anew.
    if (!gtk_widget_get_mapped(GTK_WIDGET(*window)))
        if (auto last = gtk::last_outer_position(h)) return PhysicalPosition{last->first, last->second};
    // With the default (north-west) gravity this is the frame's top-left
    // corner; before the window was ever shown, where GTK will ask to place it.
    int x = 0, y = 0;
    gtk_window_get_position(*window, &x, &y);
    const int scale = scale_of(*window);
    return PhysicalPosition{x * scale, y * scale};
}

Result<bool> window_is_fullscreen(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(*window));
    return gdk_window && (gdk_window_get_state(gdk_window) & GDK_WINDOW_STATE_FULLSCREEN) != 0;
}

Result<bool> window_is_decorated(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    return bool(gtk_window_get_decorated(*window));
}

Status window_set_inner_size(WindowHandle& h, PhysicalSize size) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    const int scale = scale_of(*window);
    gtk_window_resize(*window, std::max(1, logical(size.width, scale)), std::max(1, logical(size.height, scale)));
    return ok();
}

Status window_set_outer_position(WindowHandle& h, PhysicalPosition position) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    const int scale = scale_of(*window);
    // An explicit place replaces the centring asked for at creation.
    gtk_window_set_position(*window, GTK_WIN_POS_NONE);
    gtk_window_move(*window, logical(position.x, scale), logical(position.y, scale));
    return ok();
}

Status window_maximize(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    gtk_window_maximize(*window);
    return ok();
}

Status window_unmaximize(WindowHandle& h) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    gtk_window_unmaximize(*window);
    return ok();
}

Status window_set_fullscreen(WindowHandle& h, bool on) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    if (on) gtk_window_fullscreen(*window);
    else gtk_window_unfullscreen(*window);
    return ok();
}

Status window_set_decorations(WindowHandle& h, bool on) {
    auto window = live(h);
    if (!window) return std::unexpected(window.error());
    gtk_window_set_decorated(*window, on);
    return ok();
}

// The primary monitor first.
Result<std::vector<Monitor>> monitors() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return fail(std::string(gtk::NO_DISPLAY));
    std::vector<Monitor> out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    const int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i) {
        GdkMonitor* m = gdk_display_get_monitor(display, i);
        if (!m) continue;
        GdkRectangle r{}, work{};
        gdk_monitor_get_geometry(m, &r);
        gdk_monitor_get_workarea(m, &work);
        const int scale = gdk_monitor_get_scale_factor(m);
        Monitor monitor{r.x * scale, r.y * scale, std::uint32_t(std::max(0, r.width) * scale),
                        std::uint32_t(std::max(0, r.height) * scale), double(scale)};
        if (const char* model = gdk_monitor_get_model(m)) monitor.name = model;
        monitor.work_x = work.x * scale, monitor.work_y = work.y * scale;
        monitor.work_width = std::uint32_t(std::max(0, work.width) * scale);
        monitor.work_height = std::uint32_t(std::max(0, work.height) * scale);
        if (m == primary || (!primary && out.empty())) out.insert(out.begin(), monitor);
        else out.push_back(monitor);
    }
    return out;
}

}  // namespace platform::native
