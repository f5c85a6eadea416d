// The web-process side of the frame check (see messages.h): refused
// navigation targets named by the program are matched with the navigation
// requests of each page; the request's fetch metadata says whether the
// page's own document or a sub-frame asked. The page's own refused
// navigations go no further; a sub-frame's load as they would.
#include <webkit2/webkit-web-extension.h>

#include <set>
#include <string>
#include <string_view>

#include "platform/gtk/web_extension/bridge_extension.h"
#include "platform/gtk/web_extension/messages.h"

namespace {

namespace frames = platform::gtk::frames;

// Refused targets not yet requested; a target refused twice is awaited twice.
std::multiset<std::string>& awaited() {
    static std::multiset<std::string> targets;  // the web process's main thread only
    return targets;
}

std::string_view header(SoupMessageHeaders* headers, const char* name) {
    const char* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
    return value ? value : "";
}

gboolean on_send_request(WebKitWebPage* page, WebKitURIRequest* request, WebKitURIResponse*, gpointer) {
    // Nearly always nothing is awaited: every request but a refused
    // navigation's passes without a look at its headers.
    if (awaited().empty()) return FALSE;
    SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(request);
    // Only navigations: sub-resources are the page's business.
    if (header(headers, "Sec-Fetch-Mode") != "navigate") return FALSE;
    const char* uri = webkit_uri_request_get_uri(request);
    auto it = uri ? awaited().find(uri) : awaited().end();
    if (it == awaited().end()) return FALSE;
    awaited().erase(it);
    // Frames and embedded objects name themselves; anything else counts as
    // the page's own document.
    std::string_view destination = header(headers, "Sec-Fetch-Dest");
    bool page_document = destination != "iframe" && destination != "frame" && destination != "embed" &&
                         destination != "object";
    webkit_web_page_send_message_to_view(
        page, webkit_user_message_new(frames::DECIDED, g_variant_new("(sb)", uri, page_document)), nullptr, nullptr,
        nullptr);
    // A request without an address is never sent: the engine gives up the
    // navigation and the page stays as it is (a cancelled request would
    // replace it with an empty one).
    if (page_document) webkit_uri_request_set_uri(request, "");
    return FALSE;
}

gboolean on_page_message(WebKitWebPage*, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), frames::REFUSED) != 0) return FALSE;
    GVariant* parameters = webkit_user_message_get_parameters(message);
    if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)"))) {
        const char* uri = nullptr;
        g_variant_get(parameters, "(&s)", &uri);
        awaited().insert(uri);
    }
    webkit_user_message_send_reply(message, webkit_user_message_new(frames::REFUSED, nullptr));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "send-request", G_CALLBACK(on_send_request), nullptr);
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
    webkit_web_page_send_message_to_view(page, webkit_user_message_new(frames::READY, nullptr), nullptr, nullptr,
                                         nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              GVariant* data) {
    const char* key = "";
    if (data && g_variant_is_of_type(data, G_VARIANT_TYPE(platform::gtk::EXTENSION_DATA_TYPE))) {
        GVariantIter* targets = nullptr;
        g_variant_get(data, "(as&s)", &targets, &key);
        const char* uri = nullptr;
        while (g_variant_iter_next(targets, "&s", &uri)) awaited().insert(uri);
        g_variant_iter_free(targets);
    }
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    platform::gtk::bridge_extension_initialize(extension, key);
}
