// The web-process side of web messages (see messages.h): every frame's
// window gets the host's ipc object, whose postMessage hands the text to the
// view together with the address of the document that posted it and whether
// that document is the page's own (the main frame's). The address is the
// posting document's own, read from its location (which no page can
// replace): while a navigation of the frame is pending, the document that
// runs, and posts, is still the old one, whereas the frame's address is
// already the target's.
//
// No request to the IPC origin leaves this process without a ticket: the
// engine would hand a request's body to the program's process, whole, before
// the program could refuse it, and the engine shows this process neither
// the method nor the headers of a request to a private scheme. The ipc
// object's permit gives a ticket, good for one request, to whoever holds the
// run's key; page code cannot read the key, so only the bridge's sender,
// which bounds the bodies it sends, makes requests that go on. The ticket
// rides in the request's query, which the program does not read.
#include "platform/gtk/web_extension/bridge_extension.h"

#include <sys/random.h>

#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>

#include "platform/bridge/names.h"
#include "platform/gtk/web_extension/messages.h"

namespace {

namespace names = platform::bridge;
namespace messages = platform::gtk::bridge_messages;

// The run's key; empty when the program named none.
std::string& run_key() {
    static std::string key;  // the web process's main thread only
    return key;
}

// Tickets given and not yet used, oldest first. A ticket whose request never
// started (a request refused before it is made) is forgotten once many
// newer ones are out.
struct Tickets {
    static constexpr std::size_t MAX_OUT = 16384;
    std::unordered_set<std::string> out;
    std::deque<std::string> order;
};

Tickets& tickets() {
    static Tickets given;  // the web process's main thread only
    return given;
}

// The ipc object, made before any script of the document runs: the page
// cannot replace it, nor anything it calls.
constexpr const char* INSTALL_SCRIPT = R"JS((function (post, permit, limit, tooLarge) {
  var toText = String, apply = Reflect.apply, report = console.error, freeze = Object.freeze;
  var place = window.location, href = Object.getOwnPropertyDescriptor(place, 'href').get;
  Object.defineProperty(window, 'ipc', {value: freeze({
    postMessage: function (message) {
      var text = toText(message);
      if (text.length > limit || !post(text, apply(href, place, []))) apply(report, console, [tooLarge]);
    },
    permit: function (key) { return permit(toText(key)); }
  })});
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

// Texts of equal length compared in a time that does not tell where they differ.
bool same_key(std::string_view given, std::string_view key) {
    if (given.size() != key.size()) return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < key.size(); ++i) differ |= static_cast<unsigned char>(given[i] ^ key[i]);
    return differ == 0;
}

// A fresh ticket for the holder of the run's key; "" for anyone else.
char* permit_request(const char* key, gpointer) {
    if (!key || run_key().empty() || !same_key(key, run_key())) return g_strdup("");
    unsigned char bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes)) return g_strdup("");
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string ticket;
    for (unsigned char b : bytes) {
        ticket += DIGITS[b >> 4];
        ticket += DIGITS[b & 15];
    }
    Tickets& given = tickets();
    if (given.order.size() == Tickets::MAX_OUT) {
        given.out.erase(given.order.front());
        given.order.pop_front();
    }
    given.out.insert(ticket);
    given.order.push_back(ticket);
    return g_strdup(ticket.c_str());
}

// Uses up the ticket in the address's query: false when it has none that
// was given and is still unused.
bool use_ticket(std::string_view uri) {
    auto query = uri.find('?');
    if (query == std::string_view::npos) return false;
    std::string_view ticket = uri.substr(query + 1);
    ticket = ticket.substr(0, ticket.find('#'));
    Tickets& given = tickets();
    auto it = given.out.find(std::string(ticket));
    if (it == given.out.end()) return false;
    given.out.erase(it);
    // Its place in the order goes when it comes up: no search here.
    return true;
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
    JSCValue* permit = jsc_value_new_function(context, nullptr, G_CALLBACK(permit_request), nullptr, nullptr,
                                              G_TYPE_STRING, 1, G_TYPE_STRING);
    JSCValue* limit = jsc_value_new_number(context, double(names::MAX_CALL_BYTES));
    JSCValue* too_large = jsc_value_new_string(context, too_large_text().c_str());
    JSCValue* result = jsc_value_function_call(install, JSC_TYPE_VALUE, post, JSC_TYPE_VALUE, permit, JSC_TYPE_VALUE,
                                               limit, JSC_TYPE_VALUE, too_large, G_TYPE_NONE);
    for (JSCValue* value : {install, post, permit, limit, too_large, result})
        if (value) g_object_unref(value);
    g_object_unref(context);
}

// True stops the request: one to the IPC origin without a ticket.
gboolean on_send_request(WebKitWebPage*, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    const char* uri = webkit_uri_request_get_uri(request);
    const char* scheme = uri ? g_uri_peek_scheme(uri) : nullptr;  // interned
    if (g_strcmp0(scheme, messages::IPC_SCHEME) != 0) return FALSE;
    return !use_ticket(uri);
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
}

}  // namespace

namespace platform::gtk {

void bridge_extension_initialize(WebKitWebExtension* extension, const char* key) {
    run_key() = key ? key : "";
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     extension);
}

}  // namespace platform::gtk
