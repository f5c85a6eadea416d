#include "platform/gtk/frames.h"

#include <webkit2/webkit2.h>

#include <map>
#include <set>
#include <vector>

#include "platform/gtk/bridge_gtk.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/web_extension/messages.h"
#include "platform/opener.h"

#ifndef QUILLO_WEB_EXTENSION_DIR
#error "QUILLO_WEB_EXTENSION_DIR names the extension's folder below the installation prefix"
#endif
#ifndef QUILLO_WEB_EXTENSION_FILE
#error "QUILLO_WEB_EXTENSION_FILE names the extension's file"
#endif

namespace platform::gtk {
namespace {

constexpr const char* STATE_KEY = "platform-frames";

struct ViewFrames {
    bool extension_ready = false;  // the extension answered from the view's process
    int stopped = 0;               // page navigations the extension stopped, failure not yet seen
    // Refused targets awaiting the extension's answer, with the opens their
    // judgment asked for.
    std::multimap<std::string, std::vector<std::string>> held;
};

// Targets awaited by some view of each context, for web processes started later.
std::map<WebKitWebContext*, std::multiset<std::string>>& awaited() {
    static std::map<WebKitWebContext*, std::multiset<std::string>> table;  // loop thread only
    return table;
}

std::vector<std::string>*& held_sink() {
    static std::vector<std::string>* sink = nullptr;  // loop thread only
    return sink;
}

// The extension's folder: QUILLO_WEB_EXTENSION_DIR below the folder that
// holds the program's own folder (the prefix, or the build folder).
std::string extension_folder() {
    char* exe = g_file_read_link("/proc/self/exe", nullptr);
    if (!exe) return "";
    char* bin = g_path_get_dirname(exe);
    char* prefix = g_path_get_dirname(bin);
    char* folder = g_build_filename(prefix, QUILLO_WEB_EXTENSION_DIR, nullptr);
    char* file = g_build_filename(folder, QUILLO_WEB_EXTENSION_FILE, nullptr);
    std::string found = g_file_test(file, G_FILE_TEST_IS_REGULAR) ? folder : "";
    for (char* p : {exe, bin, prefix, folder, file}) g_free(p);
    return found;
}

void on_initialize_extensions(WebKitWebContext* context, gpointer) {
    static const std::string folder = extension_folder();
    if (folder.empty()) return;
    webkit_web_context_set_web_extensions_directory(context, folder.c_str());
    GVariantBuilder targets;
    g_variant_builder_init(&targets, G_VARIANT_TYPE_STRING_ARRAY);
    for (const auto& target : awaited()[context]) g_variant_builder_add(&targets, "s", target.c_str());
    const std::string key = bridge_context_key(context);
    webkit_web_context_set_web_extensions_initialization_user_data(
        context, g_variant_new(EXTENSION_DATA_TYPE, &targets, key.c_str()));
}

void forget(WebKitWebContext* context, const std::string& target) {
    auto& targets = awaited()[context];
    if (auto it = targets.find(target); it != targets.end()) targets.erase(it);
}

ViewFrames* state_of(WebKitWebView* view) {
    return static_cast<ViewFrames*>(g_object_get_data(G_OBJECT(view), STATE_KEY));
}

// The frame of a held target is known: a page navigation is handed to the
// system, a sub-frame's loads on.
void settle(WebKitWebView* view, ViewFrames& state, const std::string& target, bool page_document) {
    auto it = state.held.find(target);
    if (it == state.held.end()) return;
    std::vector<std::string> opens = std::move(it->second);
    state.held.erase(it);
    forget(webkit_web_view_get_context(view), target);
    if (!page_document) return;
    ++state.stopped;
    for (const auto& uri : opens) (void)native::open_url(uri);
}

gboolean on_view_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    auto& state = *static_cast<ViewFrames*>(data);
    const char* name = webkit_user_message_get_name(message);
    if (g_strcmp0(name, frames::READY) == 0) {
        state.extension_ready = true;
        return TRUE;
    }
    if (g_strcmp0(name, frames::DECIDED) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sb)"))) return TRUE;
    const char* target = nullptr;
    gboolean page_document = FALSE;
    g_variant_get(parameters, "(&sb)", &target, &page_document);
    settle(view, state, target, page_document);
    return TRUE;
}

// The failure of a navigation the extension stopped is no failure of the
// page: no error page replaces it.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto& state = *static_cast<ViewFrames*>(data);
    if (state.stopped == 0 || !error || error->domain != WEBKIT_POLICY_ERROR) return FALSE;
    if (error->code != WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI &&
        error->code != WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return FALSE;
    --state.stopped;
    return TRUE;
}

bool is_web_target(const std::string& target) {
    return g_str_has_prefix(target.c_str(), "http:") || g_str_has_prefix(target.c_str(), "https:");
}

struct PendingRefusal {
    WebKitWebView* view;  // weak: null once the view is gone
    WebKitPolicyDecision* decision;
    std::string target;
};

// The page's process has stored the target (or cannot answer): the engine
// goes on, or, without an answer, the navigation is refused here as the
// judgment said.
void on_refusal_stored(GObject*, GAsyncResult* result, gpointer data) {
    auto* pending = static_cast<PendingRefusal*>(data);
    if (pending->view) {
        g_object_remove_weak_pointer(G_OBJECT(pending->view), reinterpret_cast<gpointer*>(&pending->view));
        GError* error = nullptr;
        WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(pending->view, result, &error);
        if (reply) {
            g_object_unref(reply);
            webkit_policy_decision_use(pending->decision);
        } else {
            if (error) g_error_free(error);
            webkit_policy_decision_ignore(pending->decision);
            if (ViewFrames* state = state_of(pending->view)) {
                settle(pending->view, *state, pending->target, true);
                --state->stopped;  // ignored here: no failure of the extension's to hide
            }
        }
    }
    g_object_unref(pending->decision);
    delete pending;
}

}  // namespace

void frames_load_extension(WebKitWebContext* context) {
    g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(on_initialize_extensions), nullptr);
}

void frames_watch(WebKitWebView* view) {
    auto* state = new ViewFrames;
    g_object_set_data_full(G_OBJECT(view), STATE_KEY, state, [](gpointer p) { delete static_cast<ViewFrames*>(p); });
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_view_message), state);
    g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), state);
}

std::vector<std::string>* frames_held_opens() { return held_sink(); }

void frames_decide(WebKitWebView* view, WebKitPolicyDecision* decision, const std::string& target,
                   const std::function<bool(const std::string&)>& judge) {
    ViewFrames* state = state_of(view);
    if (!state || !state->extension_ready || !is_web_target(target)) {
        if (judge(target)) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
        return;
    }
    std::vector<std::string> opens;
    held_sink() = &opens;
    bool proceed = judge(target);
    held_sink() = nullptr;
    if (proceed) {
        for (const auto& uri : opens) (void)native::open_url(uri);
        webkit_policy_decision_use(decision);
        return;
    }
    // Named to the page's process, and to processes started from now on,
    // before the engine goes on.
    WebKitWebContext* context = webkit_web_view_get_context(view);
    awaited()[context].insert(target);
    state->held.emplace(target, std::move(opens));
    auto* pending = new PendingRefusal{view, WEBKIT_POLICY_DECISION(g_object_ref(decision)), target};
    g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&pending->view));
    webkit_web_view_send_message_to_page(view,
                                         webkit_user_message_new(frames::REFUSED, g_variant_new("(s)", target.c_str())),
                                         nullptr, on_refusal_stored, pending);
}

bool frames_refuse_response(WebKitWebView* view, WebKitPolicyDecision* decision) {
    ViewFrames* state = state_of(view);
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!state || state->held.empty() || !webkit_response_policy_decision_is_main_frame_main_resource(response))
        return false;
    const char* uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(response));
    if (!uri || state->held.find(uri) == state->held.end()) return false;
    // A process that did not know the target let the page's request out:
    // its answer is not shown.
    webkit_policy_decision_ignore(decision);
    settle(view, *state, uri, true);
    return true;
}

}  // namespace platform::gtk
