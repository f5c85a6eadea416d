// Page loads that wait for the process peer's first load (waiting_load.h).
#include "platform/gtk/waiting_load.h"

#include <webkit2/webkit2.h>

#include "platform/trace.h"

namespace platform::gtk {
namespace {

constexpr const char* LOADED_KEY = "platform-first-load-ended";
constexpr const char* WAITING_KEY = "platform-waiting-page";

// The page a view waits to load and the peer it waits for.
struct Waiting {
    WebKitWebView* view;
    WebKitWebView* peer;  // null once the peer is gone
    std::string url;
    gulong handler = 0;
};

Waiting* waiting_of(WebKitWebView* view) { return static_cast<Waiting*>(g_object_get_data(G_OBJECT(view), WAITING_KEY)); }

void on_peer_gone(gpointer data, GObject*) {
    auto* waiting = static_cast<Waiting*>(data);
    waiting->peer = nullptr;
    waiting->handler = 0;
    load_waiting_page(waiting->view);
}

// The record goes with the view or when the wait ends: the peer keeps no
// pointer to it.
void release(gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    if (waiting->peer) {
        g_signal_handler_disconnect(waiting->peer, waiting->handler);
        g_object_weak_unref(G_OBJECT(waiting->peer), on_peer_gone, waiting);
    }
    delete waiting;
}

// Stops waiting and returns the page's address.
std::string take(WebKitWebView* view) {
    std::string url = waiting_of(view)->url;
    g_object_set_data(G_OBJECT(view), WAITING_KEY, nullptr);  // releases the record
    return url;
}

void on_peer_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) load_waiting_page(static_cast<Waiting*>(data)->view);
}

void on_first_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_object_set_data(G_OBJECT(view), LOADED_KEY, GINT_TO_POINTER(1));
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_first_load_changed), nullptr);
}

}  // namespace

void watch_first_load(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_first_load_changed), nullptr);
}

void load_page(WebKitWebView* view, WebKitWebView* peer, const std::string& url, bool hidden) {
    if (!hidden || !peer || peer == view || g_object_get_data(G_OBJECT(peer), LOADED_KEY)) {
        webkit_web_view_load_uri(view, url.c_str());
        return;
    }
    if (trace_on()) trace_step("page " + url + ": load waits");
    auto* waiting = new Waiting{view, peer, url};
    g_object_set_data_full(G_OBJECT(view), WAITING_KEY, waiting, release);
    waiting->handler = g_signal_connect(peer, "load-changed", G_CALLBACK(on_peer_load_changed), waiting);
    g_object_weak_ref(G_OBJECT(peer), on_peer_gone, waiting);
}

void load_waiting_page(WebKitWebView* view) {
    if (!page_waiting(view)) return;
    std::string url = take(view);
    webkit_web_view_load_uri(view, url.c_str());
}

void drop_waiting_page(WebKitWebView* view) {
    if (page_waiting(view)) (void)take(view);
}

bool page_waiting(WebKitWebView* view) { return view && waiting_of(view); }

}  // namespace platform::gtk
