// The page bridge in the engine: requests to the IPC origin are taken by
// web-resource-request interception and answered in-process (they never
// reach the network); the window's ipc object posts web messages, handed on
// with the address of the page that sent them.
#include <windows.h>
#include <shlwapi.h>

#include <map>

#include <fmt/format.h>

#include "platform/bridge/names.h"
#include "platform/win32/webview2_view.h"

namespace platform::native {

BridgePlatform bridge_platform() { return {std::string(bridge::IPC_ORIGIN), "\\", ";"}; }

}  // namespace platform::native

namespace platform::win32 {

namespace {

using namespace webview2;

constexpr std::string_view ADD_FILTER = "AddWebResourceRequestedFilter";
constexpr std::string_view ADD_REQUESTED = "add_WebResourceRequested";
constexpr std::string_view ADD_MESSAGE = "add_WebMessageReceived";
constexpr std::string_view FILTER = "{}/*";
constexpr ULONG READ_CHUNK = 64 * 1024;
// The status of a dropped call's answer; without the cross-origin headers
// the page's request fails as a network request does.
constexpr int DROPPED_STATUS = 502;

using RequestedHandler = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageHandler = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>;

// A request waiting for its answer. Its objects are the engine's and stay
// on the UI thread: a responder called elsewhere carries only the id.
struct Waiting {
    Com<ICoreWebView2Environment> environment;
    Com<ICoreWebView2WebResourceRequestedEventArgs> args;
    Com<ICoreWebView2Deferral> deferral;
};
std::map<std::uint64_t, Waiting>& waiting() {
    static std::map<std::uint64_t, Waiting> table;  // UI thread only
    return table;
}

std::string_view reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        default: return "";
    }
}

void answer(std::uint64_t id, std::optional<IpcHttpResponse> response) {
    auto it = waiting().find(id);
    if (it == waiting().end()) return;
    Waiting w = std::move(it->second);
    waiting().erase(it);
    const IpcHttpResponse reply = response ? std::move(*response) : IpcHttpResponse{DROPPED_STATUS, {}, {}};
    Com<IStream> body = Com<IStream>::adopt(
        SHCreateMemStream(reply.body.empty() ? nullptr : reply.body.data(), UINT(reply.body.size())));
    Com<ICoreWebView2WebResourceResponse> made;
    if (SUCCEEDED(w.environment->CreateWebResourceResponse(body.get(), reply.status,
                                                            wide(reason_phrase(reply.status)).c_str(),
                                                            wide(webview2_header_block(reply.headers)).c_str(),
                                                            made.put())))
        (void)w.args->put_Response(made.get());
    (void)w.deferral->Complete();
}

HeaderMap request_headers(ICoreWebView2WebResourceRequest* request) {
    HeaderMap headers;
    Com<ICoreWebView2HttpRequestHeaders> all;
    Com<ICoreWebView2HttpHeadersCollectionIterator> it;
    if (FAILED(request->get_Headers(all.put())) || !all || FAILED(all->GetIterator(it.put())) || !it) return headers;
    BOOL has = FALSE;
    while (SUCCEEDED(it->get_HasCurrentHeader(&has)) && has) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(it->GetCurrentHeader(&name, &value))) headers.push_back({take_string(name), take_string(value)});
        BOOL next = FALSE;
        if (FAILED(it->MoveNext(&next)) || !next) break;
    }
    return headers;
}

Bytes request_body(ICoreWebView2WebResourceRequest* request) {
    Bytes body;
    Com<IStream> stream;
    if (FAILED(request->get_Content(stream.put())) || !stream) return body;
    // Read to the stream's end: its length is never trusted.
    std::vector<std::uint8_t> chunk(READ_CHUNK);
    for (;;) {
        ULONG read = 0;
        HRESULT hr = stream->Read(chunk.data(), READ_CHUNK, &read);
        body.insert(body.end(), chunk.begin(), chunk.begin() + read);
        if (FAILED(hr) || hr == S_FALSE || read == 0) break;
    }
    return body;
}

HRESULT on_request(const Com<ICoreWebView2Environment>& environment,
                   const std::function<void(IpcHttpRequest, IpcResponder)>& on_ipc_request,
                   ICoreWebView2WebResourceRequestedEventArgs* args) {
    static std::uint64_t next_id = 0;
    Com<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return S_OK;
    IpcHttpRequest http;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(request->get_Uri(&raw))) http.url = take_string(raw);
    raw = nullptr;
    if (SUCCEEDED(request->get_Method(&raw))) http.method = take_string(raw);
    http.headers = request_headers(request.get());
    http.body = request_body(request.get());
    Waiting w{environment, Com<ICoreWebView2WebResourceRequestedEventArgs>::borrow(args), {}};
    if (FAILED(args->GetDeferral(w.deferral.put())) || !w.deferral) return S_OK;
    const std::uint64_t id = ++next_id;
    waiting().emplace(id, std::move(w));
    if (!on_ipc_request) {
        answer(id, std::nullopt);
        return S_OK;
    }
    on_ipc_request(std::move(http), [id](std::optional<IpcHttpResponse> response) {
        (void)native::loop_post([id, response = std::move(response)]() mutable { answer(id, std::move(response)); });
    });
    return S_OK;
}

}  // namespace

std::string webview2_host_ipc_script() {
    // The engine's message port is taken before any page script can replace it.
    return "(function () {\n"
           "  var port = window.chrome.webview;\n"
           "  var post = port.postMessage.bind(port);\n"
           "  var toText = String;\n"
           "  Object.defineProperty(window, 'ipc', {value: Object.freeze({postMessage: function (message) { "
           "post(toText(message)); }})});\n"
           "})();\n";
}

Status webview2_attach_bridge(ICoreWebView2* view, const Com<ICoreWebView2Environment>& environment,
                              const native::WebViewCallbacks& callbacks) {
    const std::wstring filter = wide(fmt::format(fmt::runtime(FILTER), bridge::IPC_ORIGIN));
    // The newer filter reaches the requests of every frame.
    auto newer = Com<ICoreWebView2>::borrow(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    HRESULT filtered = newer ? newer->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                   filter.c_str(), WEB_RESOURCE_CONTEXT_ALL, WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                             : view->AddWebResourceRequestedFilter(filter.c_str(), WEB_RESOURCE_CONTEXT_ALL);
    if (auto st = check(filtered, ADD_FILTER); !st) return st;
    EventRegistrationToken token{};
    auto requested = RequestedHandler::make(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [environment, on_ipc_request = callbacks.on_ipc_request](ICoreWebView2*,
                                                                 ICoreWebView2WebResourceRequestedEventArgs* args) {
            return args ? on_request(environment, on_ipc_request, args) : S_OK;
        });
    if (auto st = check(view->add_WebResourceRequested(requested.get(), &token), ADD_REQUESTED); !st) return st;

    auto message = MessageHandler::make(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [on_web_message = callbacks.on_web_message](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (!on_web_message || !args) return S_OK;
            // The ipc object posts text only; anything else is not a call.
            LPWSTR text = nullptr, source = nullptr;
            if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return S_OK;
            std::string message_text = take_string(text);
            if (FAILED(args->get_Source(&source))) source = nullptr;
            on_web_message(message_text, take_string(source));
            return S_OK;
        });
    return check(view->add_WebMessageReceived(message.get(), &token), ADD_MESSAGE);
}

}  // namespace platform::win32
