// Web messages in WebKitGTK: the web-process extension gives every frame the
// window's ipc object and hands each posted text to the view with the address
// of the document that posted it and whether that is the main frame's
// (web_extension/bridge_extension.cpp). A call is judged by that document:
// a sub-frame's text is never taken for the page's own, and a page that is
// navigating away still posts with its own address, not the target's. The
// answers of web messages are scripts run in the page's main frame, so only
// the main frame's texts are calls; a sub-frame calls over the IPC origin,
// judged by its own Origin header. The view's page scripts are user scripts
// run at document start in every frame.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>

#include "platform/gtk/bridge_gtk.h"
#include "platform/gtk/web_extension/messages.h"

namespace platform::gtk {

namespace {

void add_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), bridge_messages::MESSAGE) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(bridge_messages::MESSAGE_TYPE))) return TRUE;
    const char* text = nullptr;
    const char* page = nullptr;
    gboolean main_frame = FALSE;
    g_variant_get(parameters, "(&s&sb)", &text, &page, &main_frame);
    if (main_frame) bridge_web_message(view, text, page);
    return TRUE;
}

// The engine reports only the main frame's loads: a commit is a new page.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_COMMITTED) bridge_page_committed(view);
}

}  // namespace

void bridge_attach_view(WebKitWebView* view, WebKitUserContentManager* content,
                        const native::WebViewCallbacks& callbacks) {
    bridge_store_view_callbacks(view, callbacks);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), nullptr);
    for (const std::string& script : callbacks.page_scripts) add_script(content, script);
}

}  // namespace platform::gtk
