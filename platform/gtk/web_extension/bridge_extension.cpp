// The web-process side of web messages (see messages.h): every frame's
// window gets the host's ipc object, whose postMessage hands the text to the
// view together with the address of the document that posted it and whether
// that document is the page's own (the main frame's). The address is the
// posting document's own, read from its location (which no page can
// replace): while a navigation of the frame is pending, the document that
// runs, and posts, is still the old one, whereas the frame's address is
// already the target's.
#include "platform/gtk/web_extension/bridge_extension.h"

#include <cstring>
#include <string>

#include "platform/bridge/names.h"
#include "platform/gtk/web_extension/messages.h"

namespace {

namespace names = platform::bridge;
namespace messages = platform::gtk::bridge_messages;

// The ipc object, made before any script of the document runs: the page
// cannot replace it, nor anything it calls.
constexpr const char* INSTALL_SCRIPT = R"JS((function (post, limit, tooLarge) {
  var toText = String, apply = Reflect.apply, report = console.error, freeze = Object.freeze;
  var place = window.location, href = Object.getOwnPropertyDescriptor(place, 'href').get;
  Object.defineProperty(window, 'ipc', {value: freeze({postMessage: function (message) {
    var text = toText(message);
    if (text.length > limit || !post(text, apply(href, place, []))) apply(report, console, [tooLarge]);
  }})});
}))JS";

// Whom a frame's texts go to: its page (by id: the page may be gone) and
// the frame itself.
struct Poster {
    WebKitWebExtension* extension;
    guint64 page_id;
    WebKitFrame* frame;  // referenced
};

void forget_poster(gpointer data) {
    auto* poster = static_cast<Poster*>(data);
    g_object_unref(poster->frame);
    delete poster;
}

// False for a text over the limit: nothing is sent.
gboolean post_text(const char* text, const char* document, gpointer data) {
    auto* poster = static_cast<Poster*>(data);
    if (!text || std::strlen(text) > names::MAX_CALL_BYTES) return FALSE;
    WebKitWebPage* page = webkit_web_extension_get_page(poster->extension, poster->page_id);
    if (!page) return TRUE;
    GVariant* parameters = g_variant_new(messages::MESSAGE_TYPE, text, document ? document : "",
                                         webkit_frame_is_main_frame(poster->frame));
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(messages::MESSAGE, parameters), nullptr,
                                         nullptr, nullptr);
    return TRUE;
}

std::string too_large_text() {
    std::string text(names::CALL_TOO_LARGE);
    auto at = text.find("{}");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(names::MAX_CALL_BYTES));
    return text;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
    auto* extension = static_cast<WebKitWebExtension*>(data);
    JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
    JSCValue* install = jsc_context_evaluate(context, INSTALL_SCRIPT, -1);
    auto* poster = new Poster{extension, webkit_web_page_get_id(page), WEBKIT_FRAME(g_object_ref(frame))};
    JSCValue* post = jsc_value_new_function(context, nullptr, G_CALLBACK(post_text), poster, forget_poster,
                                            G_TYPE_BOOLEAN, 2, G_TYPE_STRING, G_TYPE_STRING);
    JSCValue* limit = jsc_value_new_number(context, double(names::MAX_CALL_BYTES));
    JSCValue* too_large = jsc_value_new_string(context, too_large_text().c_str());
    JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, post, JSC_TYPE_VALUE, limit, JSC_TYPE_VALUE,
                                               too_large, G_TYPE_NONE);
    for (JSCValue* value : {install, post, limit, too_large, result})
        if (value) g_object_unref(value);
    g_object_unref(context);
}

}  // namespace

namespace platform::gtk {

void bridge_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     extension);
}

}  // namespace platform::gtk
