// Web messages in WebKitGTK: a script message handler receives what the
// window's ipc object posts; the page address passed with a message is the
// web view's current top-level address. The view's page scripts are user
// scripts run at document start in every frame.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "platform/gtk/bridge_gtk.h"

namespace platform::gtk {

namespace {

constexpr std::string_view MESSAGE_HANDLER = "shellIpc";

// The window's frozen ipc object, whose postMessage hands a text to the host.
// The handler is taken before any page script can replace it.
std::string host_ipc_script() {
    return fmt::format(
        "(function () {{\n"
        "  var handler = window.webkit.messageHandlers['{0}'];\n"
        "  var post = handler.postMessage.bind(handler);\n"
        "  var toText = String;\n"
        "  Object.defineProperty(window, 'ipc', {{value: Object.freeze({{postMessage: function (message) {{ post(toText(message)); }}}})}});\n"
        "}})();\n",
        MESSAGE_HANDLER);
}

void add_script(WebKitUserContentManager* content, const std::string& source) {
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    if (!jsc_value_is_string(value)) return;
    char* text = jsc_value_to_string(value);
    std::string message(text ? text : "");
    g_free(text);
    bridge_web_message(WEBKIT_WEB_VIEW(data), message);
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
    std::string signal = fmt::format("script-message-received::{}", MESSAGE_HANDLER);
    g_signal_connect_object(content, signal.c_str(), G_CALLBACK(on_script_message), view, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(content, std::string(MESSAGE_HANDLER).c_str());
    add_script(content, host_ipc_script());
    for (const std::string& script : callbacks.page_scripts) add_script(content, script);
}

}  // namespace platform::gtk
