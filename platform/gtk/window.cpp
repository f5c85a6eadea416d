// Windows and their WebKitGTK web views: creation from the window
// definition, window events, window messages and queries, the navigation and
// new-window policy hooks and script evaluation.
#include <algorithm>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gdk/gdkx.h>
// Xlib's macro of this name would hide the platform's Status type.
#undef Status

#include <climits>

#include "platform/gtk/bridge_gtk.h"
#include "platform/gtk/frames.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/load_retry.h"
#include "platform/gtk/load_trace.h"
#include "platform/gtk/page_start.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/web_settings.h"
#include "platform/native.h"
#include "platform/trace.h"

namespace platform::native {

struct WindowHandle {
    GtkWindow* window = nullptr;  // null once the window is destroyed
    WebKitWebView* view = nullptr;
    WebViewCallbacks callbacks;
    bool minimized = false;
    bool mapped_once = false;
    // Shown on screen once: before that, configure events are the window
    // manager placing the window as it was asked to, not moves or resizes.
    bool placed = false;
    // Whether the window was maximized at its latest reported move.
    bool maximized_at_move = false;
    // Last reported outer position and inner size (physical pixels), and
    // the content's top-left corner on the screen (logical pixels).
    std::optional<std::pair<int, int>> position, content_origin;
    std::optional<std::pair<int, int>> size;
    // The decorations around the content, known once the window was mapped.
    int frame_extra_width = 0, frame_extra_height = 0;
    // Window-manager functions and buttons taken away from the defaults.
    unsigned functions_removed = 0, decorations_removed = 0;
};

}  // namespace platform::native

namespace platform {
namespace {

using native::WindowHandle;
using Kind = WindowEvent::Kind;

WindowHandle* handle_of(gpointer data) { return static_cast<WindowHandle*>(data); }

// Calls the window's event callback. The callback may release the handle, so
// nothing touches it afterwards.
void emit(WindowHandle* h, WindowEvent event) {
    auto callback = h->callbacks.on_event;
    if (callback) callback(event);
}

void disconnect_all(WindowHandle* h) {
    if (h->view) {
        g_signal_handlers_disconnect_by_data(h->view, h);
        gtk::web_view_forget(h->view);
    }
    if (h->window) g_signal_handlers_disconnect_by_data(h->window, h);
}

int scale_of(WindowHandle* h) { return h->window ? gtk_widget_get_scale_factor(GTK_WIDGET(h->window)) : 1; }

// ---- window signals ---------------------------------------------------

gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data) {
    WindowEvent event{.kind = Kind::CloseRequested};
    event.close_prevented = std::make_shared<bool>(false);
    emit(handle_of(data), event);
    // FALSE lets GTK destroy the window, which reports Destroyed.
    return *event.close_prevented ? TRUE : FALSE;
}

void on_destroy(GtkWidget*, gpointer data) {
    auto* h = handle_of(data);
    disconnect_all(h);
    h->window = nullptr;
    h->view = nullptr;
    emit(h, WindowEvent{.kind = Kind::Destroyed});
}

void on_active_changed(GObject*, GParamSpec*, gpointer data) {
    auto* h = handle_of(data);
    bool active = gtk_window_is_active(h->window);
    WindowEvent event{.kind = active ? Kind::Focused : Kind::Unfocused};
    event.focused = active;
    emit(h, event);
}

void on_scale_changed(GObject*, GParamSpec*, gpointer data) {
    emit(handle_of(data), WindowEvent{.kind = Kind::ScaleFactorChanged});
}

gboolean on_configure(GtkWidget* widget, GdkEventConfigure* configure, gpointer data) {
    auto* h = handle_of(data);
    const int scale = scale_of(h);
    GdkRectangle frame{configure->x, configure->y, configure->width, configure->height};
    if (GdkWindow* gdk_window = gtk_widget_get_window(widget)) {
        gdk_window_get_frame_extents(gdk_window, &frame);
        h->frame_extra_width = std::max(0, frame.width - configure->width);
        h->frame_extra_height = std::max(0, frame.height - configure->height);
    }
    std::pair<int, int> position{frame.x * scale, frame.y * scale};
    std::pair<int, int> size{configure->width * scale, configure->height * scale};
    // A move is a change of the content's place on the screen: the frame's
    // extents catching up with a maximize or a new frame move the computed
    // corner without moving the window.
    std::pair<int, int> content_origin{configure->x, configure->y};
    bool moved = h->content_origin != content_origin;
    bool resized = h->size != size;
    h->content_origin = content_origin;
    h->position = position;
    h->size = size;
    // The window manager settles a maximized window in more than one step;
    // only the step into the maximized state counts as its move.
    const bool maximized = gtk_window_is_maximized(h->window);
    if (!h->placed || (moved && maximized && h->maximized_at_move)) {
        h->maximized_at_move = maximized;
        return FALSE;
    }
    if (moved) h->maximized_at_move = maximized;
    // Two events may be due; the first callback could release the handle, so
    // both are prepared before either is sent.
    auto callback = h->callbacks.on_event;
    if (!callback) return FALSE;
    if (moved) {
        WindowEvent event{.kind = Kind::Moved};
        event.x = position.first;
        event.y = position.second;
        callback(event);
    }
    if (resized) {
        WindowEvent event{.kind = Kind::Resized};
        event.width = static_cast<std::uint32_t>(size.first);
        event.height = static_cast<std::uint32_t>(size.second);
        callback(event);
    }
    return FALSE;
}

gboolean on_window_state(GtkWidget*, GdkEventWindowState* state, gpointer data) {
    handle_of(data)->minimized = (state->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
    return FALSE;
}

void on_map(GtkWidget*, gpointer data) { handle_of(data)->mapped_once = true; }

gboolean on_map_event(GtkWidget*, GdkEvent*, gpointer data) {
    handle_of(data)->placed = true;
    return FALSE;
}

// After GTK's own realize: take the minimize, maximize, resize and close
// functions (and their title-bar buttons) away where the definition says so.
void on_realize(GtkWidget* widget, gpointer data) {
    auto* h = handle_of(data);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    if (!gdk_window) return;
    // Listed as what remains: window managers such as openbox ignore the
    // inverted form (the ALL bit with what is removed).
    constexpr unsigned every_function = GDK_FUNC_RESIZE | GDK_FUNC_MOVE | GDK_FUNC_MINIMIZE | GDK_FUNC_MAXIMIZE |
                                        GDK_FUNC_CLOSE;
    constexpr unsigned every_decoration = GDK_DECOR_BORDER | GDK_DECOR_RESIZEH | GDK_DECOR_TITLE | GDK_DECOR_MENU |
                                          GDK_DECOR_MINIMIZE | GDK_DECOR_MAXIMIZE;
    if (h->functions_removed)
        gdk_window_set_functions(gdk_window, GdkWMFunction(every_function & ~h->functions_removed));
    if (h->decorations_removed && gtk_window_get_decorated(GTK_WINDOW(widget)))
        gdk_window_set_decorations(gdk_window, GdkWMDecoration(every_decoration & ~h->decorations_removed));
}

// ---- web view signals --------------------------------------------------

std::string request_uri(WebKitNavigationAction* action) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    return uri ? uri : "";
}

// A window opened without an address shows the blank page.
constexpr std::string_view BLANK_PAGE = "about:blank";

std::string new_window_target(WebKitNavigationAction* action) {
    std::string uri = request_uri(action);
    return uri.empty() ? std::string(BLANK_PAGE) : uri;
}

// No window of the engine's own is ever opened (NewWindowResponse): an
// allowed request loads its target in this web view, through the navigation
// hook like any other load.
void answer_new_window(WindowHandle* h, const std::string& target) {
    auto callback = h->callbacks.on_new_window;
    if (!callback || callback(target, {}) != NewWindowResponse::Allow) return;
    if (!h->view) return;
    gtk::page_forget_waiting(h->view);
    webkit_web_view_load_uri(h->view, target.c_str());
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
    auto* h = handle_of(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto callback = h->callbacks.on_navigation;
        if (!callback) return FALSE;
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        // The engine asks for sub-frame navigations too: only the page's own
        // are judged (frames.h).
        g_object_ref(decision);
        gtk::frames_decide(h->view, decision, request_uri(action), callback);
        g_object_unref(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return gtk::frames_refuse_response(h->view, decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(
            WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        g_object_ref(decision);
        const std::string target = new_window_target(action);
        webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
        answer_new_window(h, target);
        return TRUE;
    }
    return FALSE;
}

// Script-opened windows (window.open) come here without a policy decision.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    answer_new_window(handle_of(data), new_window_target(action));
    return nullptr;
}

// ---- creation -------------------------------------------------------------

void apply_size(GtkWindow* window, GtkWidget* view, const WindowDefinition& def) {
    const int width = int(def.width), height = int(def.height);
    gtk_window_set_default_size(window, width, height);
    GdkGeometry geometry{};
    int hints = 0;
    if (def.min_width || def.min_height) {
        geometry.min_width = int(def.min_width.value_or(0));
        geometry.min_height = int(def.min_height.value_or(0));
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (def.max_width || def.max_height) {
        geometry.max_width = int(def.max_width.value_or(SHRT_MAX));
        geometry.max_height = int(def.max_height.value_or(SHRT_MAX));
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints) gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(hints));
    gtk_window_set_resizable(window, def.resizable);
    // A fixed-size window takes the size of its content.
    if (!def.resizable) gtk_widget_set_size_request(view, width, height);
}

void apply_flags(WindowHandle& h, const WindowDefinition& def) {
    GtkWindow* window = h.window;
    gtk_window_set_title(window, def.title.c_str());
    gtk_window_set_decorated(window, def.decorations);
    gtk_window_set_deletable(window, def.closable);
    gtk_window_set_keep_above(window, def.always_on_top);
    gtk_window_set_keep_below(window, def.always_on_bottom && !def.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, def.skip_taskbar);
    gtk_window_set_skip_pager_hint(window, def.skip_taskbar);
    gtk_window_set_accept_focus(window, def.focusable);
    gtk_window_set_focus_on_map(window, def.focus && def.focusable);
    if (def.visible_on_all_workspaces) gtk_window_stick(window);
    if (def.maximized) gtk_window_maximize(window);
    if (def.fullscreen) gtk_window_fullscreen(window);
    if (def.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    else if (def.x && def.y) gtk_window_move(window, int(*def.x), int(*def.y));
    if (!def.minimizable) h.functions_removed |= GDK_FUNC_MINIMIZE, h.decorations_removed |= GDK_DECOR_MINIMIZE;
    if (!def.maximizable || !def.resizable)
        h.functions_removed |= GDK_FUNC_MAXIMIZE, h.decorations_removed |= GDK_DECOR_MAXIMIZE;
    if (!def.resizable) h.functions_removed |= GDK_FUNC_RESIZE, h.decorations_removed |= GDK_DECOR_RESIZEH;
    if (!def.closable) h.functions_removed |= GDK_FUNC_CLOSE;
    if (auto icon = gtk::cached_default_icon())
        if (GdkPixbuf* pixbuf = gtk::pixbuf_from_image(*icon)) {
            gtk_window_set_icon(window, pixbuf);
            g_object_unref(pixbuf);
        }
}

WebKitWebView* create_view(WebKitWebContext* context, const WindowDefinition& def, bool autoplay) {
    // Views of one profile share a web process (and so its memory); each has
    // settings and user content of its own.
    WebKitSettings* settings = webkit_settings_new();
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    WebKitWebView* peer = gtk::process_peer(context);
    // A related view brings its context along: the two are never given together.
    const char* context_property = peer ? "related-view" : "web-context";
    gpointer context_value = peer ? gpointer(peer) : gpointer(context);
#if WEBKIT_CHECK_VERSION(2, 30, 0)
    // While autoplay is on, pages may start media without a user gesture.
    WebKitWebsitePolicies* policies = webkit_website_policies_new_with_policies(
        "autoplay", autoplay ? WEBKIT_AUTOPLAY_ALLOW : WEBKIT_AUTOPLAY_DENY, nullptr);
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, context_property, context_value,
                                              "settings", settings, "user-content-manager", content,
                                              "website-policies", policies, nullptr));
    g_object_unref(policies);
#else
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, context_property, context_value,
                                              "settings", settings, "user-content-manager", content, nullptr));
#endif
    g_object_unref(settings);
    g_object_unref(content);
    gtk::note_view(context, view);
    if (def.user_agent) webkit_settings_set_user_agent(settings, def.user_agent->c_str());
    if (def.background_color) {
        const auto& c = *def.background_color;
        GdkRGBA rgba{c[0] / 255.0, c[1] / 255.0, c[2] / 255.0, c[3] / 255.0};
        webkit_web_view_set_background_color(view, &rgba);
    }
    return view;
}

// The framework's last reference is dropped: the GTK objects go on the loop
// thread, where their signals run, so no handler can see a freed handle.
void release(WindowHandle* h) {
    gtk::on_loop([h] {
        if (h->window) {
            GtkWindow* window = h->window;
            disconnect_all(h);
            gtk_widget_destroy(GTK_WIDGET(window));
        }
        delete h;
    });
}

Status require_window(const WindowHandle& h) {
    if (!h.window) return fail(std::string(WINDOW_CLOSED));
    return ok();
}

GdkMonitor* monitor_for(WindowHandle& h) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(h.window));
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(h.window));
    if (gdk_window && gtk_widget_get_mapped(GTK_WIDGET(h.window)))
        if (GdkMonitor* m = gdk_display_get_monitor_at_window(display, gdk_window)) return m;
    if (GdkSeat* seat = gdk_display_get_default_seat(display))
        if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
            int x = 0, y = 0;
            gdk_device_get_position(pointer, nullptr, &x, &y);
            if (GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y)) return m;
        }
    if (GdkMonitor* m = gdk_display_get_primary_monitor(display)) return m;
    return gdk_display_get_monitor(display, 0);
}

}  // namespace

namespace gtk {
GtkWindow* toplevel_of(native::WindowHandle& h) { return h.window; }
std::optional<std::pair<int, int>> last_outer_position(native::WindowHandle& h) { return h.position; }
}  // namespace gtk

namespace native {

Result<std::shared_ptr<WindowHandle>> window_create(const WindowDefinition& def, const std::string& page_url,
                                                    const WebViewOptions& web_view, WebViewCallbacks callbacks,
                                                    PageStart start) {
    auto context = gtk::web_environment(web_view.environment);
    if (!context) return std::unexpected(context.error());
    auto* h = new WindowHandle;
    h->callbacks = std::move(callbacks);
    h->window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk::bridge_set_context_key(*context, h->callbacks.invoke_key);
    h->view = create_view(*context, def, web_view.autoplay);
    if (auto st = gtk::web_view_apply(h->view, web_view); !st) {
        gtk_widget_destroy(GTK_WIDGET(h->window));
        g_object_ref_sink(h->view);
        g_object_unref(h->view);
        delete h;
        return std::unexpected(st.error());
    }
    gtk::bridge_attach_view(h->view, webkit_web_view_get_user_content_manager(h->view), h->callbacks);
    if (web_view.drop_events) gtk::drop_events_install(h->view, h->callbacks.on_event);
    apply_size(h->window, GTK_WIDGET(h->view), def);
    apply_flags(*h, def);
    gtk_container_add(GTK_CONTAINER(h->window), GTK_WIDGET(h->view));
    gtk_widget_show(GTK_WIDGET(h->view));
    gtk_widget_grab_focus(GTK_WIDGET(h->view));

    g_signal_connect(h->window, "delete-event", G_CALLBACK(on_delete), h);
    g_signal_connect(h->window, "destroy", G_CALLBACK(on_destroy), h);
    g_signal_connect(h->window, "notify::is-active", G_CALLBACK(on_active_changed), h);
    g_signal_connect(h->window, "notify::scale-factor", G_CALLBACK(on_scale_changed), h);
    g_signal_connect(h->window, "configure-event", G_CALLBACK(on_configure), h);
    g_signal_connect(h->window, "window-state-event", G_CALLBACK(on_window_state), h);
    g_signal_connect(h->window, "map", G_CALLBACK(on_map), h);
    g_signal_connect(h->window, "map-event", G_CALLBACK(on_map_event), h);
    g_signal_connect_after(h->window, "realize", G_CALLBACK(on_realize), h);
    g_signal_connect(h->view, "decide-policy", G_CALLBACK(on_decide_policy), h);
    g_signal_connect(h->view, "create", G_CALLBACK(on_create), h);
    gtk::web_view_register(h->view, {h->callbacks.on_download_requested, h->callbacks.on_download_finished});
    gtk::retry_failed_loads(h->view);
    gtk::frames_watch(h->view);

    gtk::trace_page_loads(h->view);
    gtk::page_start(h->view, page_url, start == PageStart::AfterLoadingPages);
    if (def.visible) (void)window_reveal(*h, def.focus);
    if (trace_on()) trace_step("page " + page_url + ": window built");
    return std::shared_ptr<WindowHandle>(h, release);
}

Status window_reveal(WindowHandle& h, bool focus) {
    if (auto st = require_window(h); !st) return st;
    if (focus) gtk_window_present(h.window);
    else gtk_widget_show(GTK_WIDGET(h.window));
    return ok();
}

Status window_show(WindowHandle& h) {
    if (auto st = require_window(h); !st) return st;
    gtk::page_start_waiting(h.view);
    gtk_widget_show(GTK_WIDGET(h.window));
    return ok();
}

Status window_hide(WindowHandle& h) {
    if (auto st = require_window(h); !st) return st;
    gtk_widget_hide(GTK_WIDGET(h.window));
    return ok();
}

Status window_unminimize(WindowHandle& h) {
    if (auto st = require_window(h); !st) return st;
    gtk_window_deiconify(h.window);
    return ok();
}

Status window_set_focus(WindowHandle& h) {
    if (auto st = require_window(h); !st) return st;
    // Focus never shows a hidden window.
    if (!gtk_widget_get_visible(GTK_WIDGET(h.window))) return ok();
    // A fresh server timestamp lets the window manager treat the request as
    // the user's latest action, so the window comes to the front even when
    // another program has the focus.
    guint32 time = GDK_CURRENT_TIME;
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(h.window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
    gtk_window_present_with_time(h.window, time);
    gtk_widget_grab_focus(GTK_WIDGET(h.view));
    return ok();
}

Status window_center(WindowHandle& h) {
    if (auto st = require_window(h); !st) return st;
    if (!h.mapped_once) {
        // Placed by GTK when it is first mapped.
        gtk_window_set_position(h.window, GTK_WIN_POS_CENTER);
        return ok();
    }
    GdkMonitor* monitor = monitor_for(h);
    if (!monitor) return ok();
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    int width = 0, height = 0;
    gtk_window_get_size(h.window, &width, &height);
    width += h.frame_extra_width;
    height += h.frame_extra_height;
    gtk_window_move(h.window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
    return ok();
}

Result<bool> window_is_visible(WindowHandle& h) {
    if (auto st = require_window(h); !st) return std::unexpected(st.error());
    return bool(gtk_widget_get_visible(GTK_WIDGET(h.window)));
}

Result<bool> window_is_focused(WindowHandle& h) {
    if (auto st = require_window(h); !st) return std::unexpected(st.error());
    if (!gtk_widget_get_visible(GTK_WIDGET(h.window))) return false;
    // On X11 the server's input focus decides: while another client or a
    // key grab of this one (a system-wide shortcut being pressed) holds the
    // keyboard, GTK counts the window as inactive although it keeps the focus.
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(h.window));
    if (gdk_window && GDK_IS_X11_WINDOW(gdk_window)) {
        Display* dpy = GDK_WINDOW_XDISPLAY(gdk_window);
        ::Window toplevel = GDK_WINDOW_XID(gdk_window), focus = 0, root = 0, parent = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        // The focus may sit on a child of the toplevel (GDK's focus window).
        while (focus != toplevel && focus > PointerRoot) {
            ::Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(dpy, focus, &root, &parent, &children, &count)) break;
            if (children) XFree(children);
            if (parent == root) break;
            focus = parent;
        }
        return focus == toplevel;
    }
    return bool(gtk_window_is_active(h.window));
}

Result<bool> window_is_minimized(WindowHandle& h) {
    if (auto st = require_window(h); !st) return std::unexpected(st.error());
    return h.minimized;
}

Result<bool> window_is_maximized(WindowHandle& h) {
    if (auto st = require_window(h); !st) return std::unexpected(st.error());
    return bool(gtk_window_is_maximized(h.window));
}

Status window_eval_script(WindowHandle& h, const std::string& script) {
    if (auto st = require_window(h); !st) return st;
    // Not waited for: the result and any script error are dropped.
    gtk::page_start_waiting(h.view);
#if WEBKIT_CHECK_VERSION(2, 40, 0)
    webkit_web_view_evaluate_javascript(h.view, script.data(), gssize(script.size()), nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
#else
    webkit_web_view_run_javascript(h.view, script.c_str(), nullptr, nullptr, nullptr);
#endif
    return ok();
}

Status window_navigate(WindowHandle& h, const std::string& url) {
    if (auto st = require_window(h); !st) return st;
    gtk::page_forget_waiting(h.view);
    webkit_web_view_load_uri(h.view, url.c_str());
    return ok();
}

Result<WindowFacts> window_facts(WindowHandle& h) {
    if (auto st = require_window(h); !st) return std::unexpected(st.error());
    GtkWidget* widget = GTK_WIDGET(h.window);
    const int scale = scale_of(&h);
    // The placement as the placement queries report it (window_geometry.cpp).
    auto position = window_outer_position(h);
    if (!position) return std::unexpected(position.error());
    auto size = window_inner_size(h);
    if (!size) return std::unexpected(size.error());
    WindowFacts f;
    f.outer_x = position->x;
    f.outer_y = position->y;
    f.inner_width = size->width;
    f.inner_height = size->height;
    // The frame's share of the outer size is known once the window manager framed it.
    f.outer_width = f.inner_width + std::uint32_t(h.frame_extra_width);
    f.outer_height = f.inner_height + std::uint32_t(h.frame_extra_height);
    f.inner_x = f.outer_x + h.frame_extra_width / 2;
    f.inner_y = f.outer_y + h.frame_extra_height - h.frame_extra_width / 2;
    f.scale_factor = scale;
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    // The frame's sides differ (a title bar, a grip at the bottom): the
    // content's corner is read from the display where it is known.
    if (gdk_window && gtk_widget_get_mapped(widget)) {
        int x = 0, y = 0;
        gdk_window_get_origin(gdk_window, &x, &y);
        f.inner_x = x * scale;
        f.inner_y = y * scale;
    }
    // The web view sits below a menu bar in the window's content: its
    // corner relative to the content's, which is the window's child.
    f.webview_width = f.inner_width;
    f.webview_height = f.inner_height;
    GtkWidget* view = GTK_WIDGET(h.view);
    GtkWidget* content = gtk_bin_get_child(GTK_BIN(h.window));
    if (content && gtk_widget_get_realized(view)) {
        int x = 0, y = 0;
        if (view == content || gtk_widget_translate_coordinates(view, content, 0, 0, &x, &y)) {
            GtkAllocation allocation{};
            gtk_widget_get_allocation(view, &allocation);
            f.webview_x = x * scale;
            f.webview_y = y * scale;
            f.webview_width = std::uint32_t(std::max(allocation.width, 0)) * std::uint32_t(scale);
            f.webview_height = std::uint32_t(std::max(allocation.height, 0)) * std::uint32_t(scale);
        }
    }
    const GdkWindowState state = gdk_window ? gdk_window_get_state(gdk_window) : GdkWindowState(0);
    f.fullscreen = state & GDK_WINDOW_STATE_FULLSCREEN;
    f.always_on_top = state & GDK_WINDOW_STATE_ABOVE;
    f.decorated = gtk_window_get_decorated(h.window);
    f.resizable = gtk_window_get_resizable(h.window);
    f.maximizable = f.resizable && !(h.functions_removed & GDK_FUNC_MAXIMIZE);
    f.minimizable = !(h.functions_removed & GDK_FUNC_MINIMIZE);
    f.closable = gtk_window_get_deletable(h.window) && !(h.functions_removed & GDK_FUNC_CLOSE);
    f.enabled = gtk_widget_get_sensitive(widget);
    const char* title = gtk_window_get_title(h.window);
    f.title = title ? title : "";
    return f;
}

Result<std::pair<double, double>> cursor_position() {
    GdkDisplay* display = gdk_display_get_default();
    GdkSeat* seat = display ? gdk_display_get_default_seat(display) : nullptr;
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer) return fail(std::string(gtk::NO_DISPLAY));
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    GdkMonitor* m = gdk_display_get_monitor_at_point(display, x, y);
    const int scale = m ? gdk_monitor_get_scale_factor(m) : 1;
    return std::pair<double, double>{double(x * scale), double(y * scale)};
}

}  // namespace native
}  // namespace platform
