// Files dropped on a web view whose window keeps them from the page: the
// engine's own drop handling is skipped and the drag is reported as the
// window's drag events (enter with the files, over, drop with the files, or
// leave), with the pointer in physical pixels of the page.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "platform/gtk/web_settings.h"
#include "platform/window.h"

namespace platform::gtk {
namespace {

constexpr const char* URI_LIST = "text/uri-list";
constexpr const char* STATE_KEY = "platform-drop-state";

struct DropState {
    std::function<void(const WindowEvent&)> on_event;
    GtkTargetList* targets = nullptr;
    bool requested = false;  // the files were asked for
    bool entered = false;    // DragEnter was reported
    bool dropping = false;
    guint pending_leave = 0;
    int x = 0, y = 0;  // the pointer at the last motion or the drop
    std::vector<std::string> paths;

    ~DropState() {
        if (pending_leave) g_source_remove(pending_leave);
        gtk_target_list_unref(targets);
    }
};

DropState* state_of(gpointer data) { return static_cast<DropState*>(data); }

void report(DropState* st, WindowEvent::Kind kind, GtkWidget* widget, bool with_paths) {
    WindowEvent event{kind};
    const int scale = gtk_widget_get_scale_factor(widget);
    event.x = st->x * scale;
    event.y = st->y * scale;
    if (with_paths) event.paths = st->paths;
    if (st->on_event) st->on_event(event);
}

void reset(DropState* st) {
    st->requested = st->entered = st->dropping = false;
    st->paths.clear();
}

std::vector<std::string> file_paths(GtkSelectionData* selection) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(selection);
    for (gchar** uri = uris; uri && *uri; ++uri)
        if (gchar* path = g_filename_from_uri(*uri, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    g_strfreev(uris);
    return paths;
}

// The pointer is over the view again: a leave waiting for the loop to turn
// was none.
void pointer_at(DropState* st, int x, int y) {
    if (st->pending_leave) {
        g_source_remove(st->pending_leave);
        st->pending_leave = 0;
    }
    st->x = x;
    st->y = y;
}

bool request_files(GtkWidget* widget, GdkDragContext* context, guint time, DropState* st) {
    GdkAtom target = gtk_drag_dest_find_target(widget, context, st->targets);
    if (target == GDK_NONE) return false;
    gtk_drag_get_data(widget, context, target, time);
    st->requested = true;
    return true;
}

gboolean on_motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* st = state_of(data);
    pointer_at(st, x, y);
    if (!st->requested && !request_files(widget, context, time, st)) {
        gdk_drag_status(context, GdkDragAction(0), time);
        return TRUE;
    }
    if (st->entered) report(st, WindowEvent::Kind::DragOver, widget, false);
    gdk_drag_status(context, GDK_ACTION_COPY, time);
    return TRUE;  // the engine never sees the drag
}

void on_data_received(GtkWidget* widget, GdkDragContext* context, gint, gint, GtkSelectionData* selection,
                      guint, guint time, gpointer data) {
    g_signal_stop_emission_by_name(widget, "drag-data-received");
    auto* st = state_of(data);
    st->paths = file_paths(selection);
    if (st->dropping) {
        report(st, WindowEvent::Kind::DragDrop, widget, true);
        gtk_drag_finish(context, TRUE, FALSE, time);
        reset(st);
        return;
    }
    if (!st->entered) {
        st->entered = true;
        report(st, WindowEvent::Kind::DragEnter, widget, true);
    }
}

// GTK reports a leave before every drop as well: a leave counts once the
// loop has turned without a drop.
gboolean leave_later(gpointer data) {
    auto* st = state_of(data);
    st->pending_leave = 0;
    if (st->entered && !st->dropping) {
        WindowEvent event{WindowEvent::Kind::DragLeave};
        if (st->on_event) st->on_event(event);
    }
    if (!st->dropping) reset(st);
    return G_SOURCE_REMOVE;
}

void on_leave(GtkWidget* widget, GdkDragContext*, guint, gpointer data) {
    g_signal_stop_emission_by_name(widget, "drag-leave");
    auto* st = state_of(data);
    if (!st->pending_leave) st->pending_leave = g_idle_add(leave_later, st);
}

gboolean on_drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time, gpointer data) {
    auto* st = state_of(data);
    pointer_at(st, x, y);
    st->dropping = true;
    if (!request_files(widget, context, time, st)) {
        gtk_drag_finish(context, FALSE, FALSE, time);
        reset(st);
    }
    return TRUE;
}

}  // namespace

void drop_events_install(WebKitWebView* view, std::function<void(const WindowEvent&)> on_event) {
    auto* st = new DropState;
    st->on_event = std::move(on_event);
    st->targets = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(st->targets, gdk_atom_intern_static_string(URI_LIST), 0, 0);
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, st, [](gpointer p) { delete state_of(p); });
    g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), st);
    g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data_received), st);
    g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), st);
    g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), st);
}

}  // namespace platform::gtk
