#include "platform/gtk/load_retry.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/process.h"

namespace platform::gtk {
namespace {

// Pauses before each new try: doubled from the first up to the last.
constexpr guint FIRST_PAUSE_MS = 1000;
constexpr guint LONGEST_PAUSE_MS = 30000;
constexpr const char* STATE_KEY = "platform-load-retry";
// Written when the engine's web process of a page ends abnormally.
constexpr std::string_view PROCESS_ENDED_LINE = "[webview] the web process of {} ended ({}); loading it again\n";
constexpr std::string_view REASON_CRASHED = "crashed";
constexpr std::string_view REASON_MEMORY = "over its memory limit";

struct RetryState {
    WebKitWebView* view = nullptr;  // not owned: the state lives on the view
    std::string failed_uri;         // empty: nothing to retry
    guint pause_ms = FIRST_PAUSE_MS;
    guint timer = 0;
    gulong network_handler = 0;
    bool load_failed = false;       // the current load reported a failure
    bool error_page_next = false;   // the next load is the engine's error page
    bool ended_since_load = false;  // the web process ended since a page last loaded
};

void cancel_timer(RetryState& state) {
    if (state.timer) g_source_remove(state.timer);
    state.timer = 0;
}

void try_again(RetryState& state) {
    cancel_timer(state);
    if (state.failed_uri.empty()) return;
    const std::string uri = state.failed_uri;
    webkit_web_view_load_uri(state.view, uri.c_str());
}

gboolean on_timer(gpointer data) {
    auto& state = *static_cast<RetryState*>(data);
    state.timer = 0;
    try_again(state);
    return G_SOURCE_REMOVE;
}

void schedule(RetryState& state) {
    cancel_timer(state);
    state.timer = g_timeout_add(state.pause_ms, on_timer, &state);
    state.pause_ms = std::min(state.pause_ms * 2, LONGEST_PAUSE_MS);
}

// Failures that another try would not mend, or that the page or the program
// caused itself (a stop, a refused navigation, a download).
bool worth_retrying(GError* error) {
    if (!error) return false;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) return false;
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return false;
    return error->domain != WEBKIT_POLICY_ERROR && error->domain != WEBKIT_PLUGIN_ERROR &&
           error->domain != WEBKIT_DOWNLOAD_ERROR;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError* error, gpointer data) {
    auto& state = *static_cast<RetryState*>(data);
    state.load_failed = true;
    if (!worth_retrying(error) || !failing_uri) return FALSE;
    state.failed_uri = failing_uri;
    state.error_page_next = true;
    schedule(state);
    return FALSE;  // the engine shows its error page with the reason
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& state = *static_cast<RetryState*>(data);
    if (event == WEBKIT_LOAD_STARTED) state.load_failed = false;
    if (event != WEBKIT_LOAD_FINISHED) return;
    if (state.error_page_next) {
        // This load was the failure itself, or the error page shown for it.
        if (!state.load_failed) state.error_page_next = false;
        return;
    }
    if (!state.load_failed) {
        // A page loaded: nothing left to retry.
        cancel_timer(state);
        state.failed_uri.clear();
        state.pause_ms = FIRST_PAUSE_MS;
        state.ended_since_load = false;
    }
}

// The web process ended under the page (a crash, the system's out-of-memory
// killer): the view shows its last picture and runs nothing. Its page is
// loaded again, which starts a new web process: at once the first time, and
// after the growing pause while the process keeps ending before a page loads.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer data) {
    auto& state = *static_cast<RetryState*>(data);
    if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;  // asked for by the program
    std::string uri = state.failed_uri;
    if (uri.empty())
        if (const char* current = webkit_web_view_get_uri(view)) uri = current;
    // A page that has not started yet starts in a new web process anyway.
    if (uri.empty()) return;
    stderr_print(fmt::format(fmt::runtime(PROCESS_ENDED_LINE), uri,
                             reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? REASON_MEMORY : REASON_CRASHED));
    state.failed_uri = uri;
    state.load_failed = false;
    state.error_page_next = false;
    if (state.ended_since_load) {
        schedule(state);
    } else {
        state.ended_since_load = true;
        try_again(state);
    }
}

void on_network_changed(GNetworkMonitor*, gboolean available, gpointer data) {
    auto& state = *static_cast<RetryState*>(data);
    if (!available || state.failed_uri.empty()) return;
    state.pause_ms = FIRST_PAUSE_MS;
    try_again(state);
}

void free_state(gpointer data) {
    auto* state = static_cast<RetryState*>(data);
    cancel_timer(*state);
    if (state->network_handler) g_signal_handler_disconnect(g_network_monitor_get_default(), state->network_handler);
    delete state;
}

}  // namespace

void retry_failed_loads(WebKitWebView* view) {
    auto* state = new RetryState{};
    state->view = view;
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, state, free_state);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), state);
    state->network_handler =
        g_signal_connect(g_network_monitor_get_default(), "network-changed", G_CALLBACK(on_network_changed), state);
}

}  // namespace platform::gtk
