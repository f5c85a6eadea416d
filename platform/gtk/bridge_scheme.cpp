// The IPC origin in WebKitGTK: the engine cannot intercept http requests, so
// the protocol transport is a private URI scheme, registered secure and
// CORS-enabled, served in-process (its requests never leave the machine).
// The handler reads the method and the headers (Origin included); the POST
// body is read as a stream only once the call has passed the check, and no
// further than the size limit. It answers with status, headers and body.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <memory>

#include "platform/gtk/bridge_gtk.h"
#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/web_extension/messages.h"

namespace platform::native {

BridgePlatform bridge_platform() { return {"ipc://localhost", "/", ":"}; }

}  // namespace platform::native

namespace platform::gtk {

namespace {

using bridge_messages::IPC_SCHEME;
constexpr const char* VIEW_KEY = "platform-bridge-callbacks";
constexpr const char* CONTEXT_KEY = "platform-bridge-key";
constexpr gsize READ_CHUNK = 64 * 1024;
constexpr std::size_t FIRST_READ = 1024;
constexpr std::string_view CALL_DROPPED = "the call was not answered";
constexpr std::string_view NO_BRIDGE = "this web view has no page bridge";

struct ViewBridge {
    std::function<void(IpcHttpRequest, IpcResponder)> on_ipc_request;
    std::function<void(const std::string&, const std::string&)> on_web_message;
    std::function<void()> on_page_committed;
};

// A request's body while it is read: chunk by chunk, stopping as soon as
// more than the limit has arrived.
struct BodyRead {
    GInputStream* stream = nullptr;  // owned
    std::size_t limit = 0;
    Bytes bytes;
    std::function<void(Result<Bytes>)> done;
    ~BodyRead() {
        if (stream) g_object_unref(stream);
    }
};

void finish_error(WebKitURISchemeRequest* request, std::string_view text) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_FAILED, "%.*s", int(text.size()), text.data());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void finish(WebKitURISchemeRequest* request, std::optional<IpcHttpResponse> answer) {
    if (!answer) {
        finish_error(request, CALL_DROPPED);
        return;
    }
    // The stream owns the answer's body itself: no copy of it is made.
    auto* body = new Bytes(std::move(answer->body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                               [](gpointer p) { delete static_cast<Bytes*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
    webkit_uri_scheme_response_set_status(response, guint(answer->status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const HttpHeader& h : answer->headers) {
        soup_message_headers_append(headers, h.name.c_str(), h.value.c_str());
        if (g_ascii_strcasecmp(h.name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response, h.value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// Takes one read's outcome: false when the body is done with, having been
// read to its end, past the limit, or failed (`done` has been called).
bool take_chunk(BodyRead& read, GBytes* chunk, GError* error) {
    if (!chunk) {
        read.done(std::unexpected(take_error(error)));
        return false;
    }
    gsize size = 0;
    auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    if (size > read.limit - read.bytes.size()) {
        g_bytes_unref(chunk);
        read.done(fail(bridge::call_too_large()));
        return false;
    }
    read.bytes.insert(read.bytes.end(), bytes, bytes + size);
    g_bytes_unref(chunk);
    if (size == 0) {
        read.done(std::move(read.bytes));
        return false;
    }
    return true;
}

// Reads what the stream has now, straight into the body, without waiting:
// true when the stream would block (the rest is read asynchronously), false
// when the body is done with (`done` has been called).
bool read_available(BodyRead& read) {
    auto* stream = G_POLLABLE_INPUT_STREAM(read.stream);
    for (;;) {
        // Each read fills the room the body has; the room grows geometrically
        // from a small first size (most calls are small), never past the
        // limit plus one byte, which tells a longer body.
        std::size_t had = read.bytes.size();
        if (read.bytes.capacity() == had)
            read.bytes.reserve(std::min<std::size_t>(std::max<std::size_t>(FIRST_READ, had * 2), read.limit + 1));
        gsize want = std::min<gsize>(read.bytes.capacity() - had, read.limit - had + 1);
        read.bytes.resize(had + want);
        GError* error = nullptr;
        gssize got = g_pollable_input_stream_read_nonblocking(stream, read.bytes.data() + had, want, nullptr, &error);
        read.bytes.resize(had + std::size_t(std::max<gssize>(got, 0)));
        if (got < 0 && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
            g_error_free(error);
            return true;
        }
        if (got < 0) {
            read.done(std::unexpected(take_error(error)));
            return false;
        }
        if (read.bytes.size() > read.limit) {
            read.done(fail(bridge::call_too_large()));
            return false;
        }
        if (got == 0) {
            read.done(std::move(read.bytes));
            return false;
        }
    }
}

void read_next(std::shared_ptr<BodyRead> read);

void on_body_read(GObject* source, GAsyncResult* result, gpointer data) {
    auto* held = static_cast<std::shared_ptr<BodyRead>*>(data);
    std::shared_ptr<BodyRead> read = std::move(*held);
    delete held;
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (take_chunk(*read, chunk, error)) read_next(std::move(read));
}

void read_next(std::shared_ptr<BodyRead> read) {
    // Never more than the limit allows, plus one byte to tell a longer body.
    gsize want = std::min<gsize>(READ_CHUNK, read->limit - read->bytes.size() + 1);
    GInputStream* stream = read->stream;
    g_input_stream_read_bytes_async(stream, want, G_PRIORITY_DEFAULT, nullptr, on_body_read,
                                    new std::shared_ptr<BodyRead>(std::move(read)));
}

// The body of a request, read once the call has passed the check: not even
// its stream is asked for before (making it may copy the whole body). A body
// already in memory is read at once (no read can block), and so is what a
// pollable stream (the engine's own body stream is one) has ready; the rest
// of a stream asynchronously, on the loop.
BodyReader body_reader(WebKitURISchemeRequest* request) {
    auto held = std::shared_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)),
                                                        [](WebKitURISchemeRequest* r) { g_object_unref(r); });
    return [held](std::size_t limit, std::function<void(Result<Bytes>)> done) {
        GInputStream* stream = webkit_uri_scheme_request_get_http_body(held.get());
        if (!stream) {
            done(Bytes{});
            return;
        }
        auto read = std::make_shared<BodyRead>();
        read->stream = stream;
        read->limit = limit;
        read->done = std::move(done);
        if (G_IS_POLLABLE_INPUT_STREAM(read->stream) &&
            g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(read->stream))) {
            if (!read_available(*read)) return;
        } else if (G_IS_MEMORY_INPUT_STREAM(read->stream)) {
            for (;;) {
                GError* error = nullptr;
                gsize want = std::min<gsize>(READ_CHUNK, read->limit - read->bytes.size() + 1);
                GBytes* chunk = g_input_stream_read_bytes(read->stream, want, nullptr, &error);
                if (!take_chunk(*read, chunk, error)) return;
            }
        }
        read_next(std::move(read));
    };
}

void collect_header(const char* name, const char* value, gpointer data) {
    static_cast<HeaderMap*>(data)->push_back({name, value});
}

void on_ipc_scheme_request(WebKitURISchemeRequest* request, gpointer) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    auto* bridge = view ? static_cast<ViewBridge*>(g_object_get_data(G_OBJECT(view), VIEW_KEY)) : nullptr;
    if (!bridge || !bridge->on_ipc_request) {
        finish_error(request, NO_BRIDGE);
        return;
    }
    IpcHttpRequest http;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    http.method = method ? method : "GET";
    http.url = webkit_uri_scheme_request_get_uri(request);
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request))
        soup_message_headers_foreach(headers, collect_header, &http.headers);
    // Read only once the call has passed the check, and no further than the
    // limit.
    http.read_body = body_reader(request);
    auto* held = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));  // the responder keeps this reference
    auto responder = [held](std::optional<IpcHttpResponse> answer) {
        on_loop([held, answer = std::move(answer)]() mutable {
            finish(held, std::move(answer));
            g_object_unref(held);
        });
    };
    auto handler = bridge->on_ipc_request;
    handler(std::move(http), std::move(responder));
}

}  // namespace

void bridge_register_scheme(WebKitWebContext* context) {
    webkit_web_context_register_uri_scheme(context, IPC_SCHEME, on_ipc_scheme_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, IPC_SCHEME);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, IPC_SCHEME);
    // Not registered as local: the engine lets no http page load a local
    // scheme, which would leave the pages of the front end without it.
}

void bridge_set_context_key(WebKitWebContext* context, const std::string& key) {
    g_object_set_data_full(G_OBJECT(context), CONTEXT_KEY, g_strdup(key.c_str()), g_free);
}

std::string bridge_context_key(WebKitWebContext* context) {
    const auto* key = static_cast<const char*>(g_object_get_data(G_OBJECT(context), CONTEXT_KEY));
    return key ? key : "";
}

void bridge_store_view_callbacks(WebKitWebView* view, const native::WebViewCallbacks& callbacks) {
    g_object_set_data_full(G_OBJECT(view), VIEW_KEY, new ViewBridge{callbacks.on_ipc_request, callbacks.on_web_message,
                                                        callbacks.on_page_committed},
                           [](gpointer p) { delete static_cast<ViewBridge*>(p); });
}

void bridge_web_message(WebKitWebView* view, const std::string& text, const std::string& page) {
    auto* bridge = static_cast<ViewBridge*>(g_object_get_data(G_OBJECT(view), VIEW_KEY));
    if (!bridge || !bridge->on_web_message) return;
    auto handler = bridge->on_web_message;
    handler(text, page);
}

void bridge_page_committed(WebKitWebView* view) {
    auto* bridge = static_cast<ViewBridge*>(g_object_get_data(G_OBJECT(view), VIEW_KEY));
    if (!bridge || !bridge->on_page_committed) return;
    auto handler = bridge->on_page_committed;
    handler();
}

}  // namespace platform::gtk
