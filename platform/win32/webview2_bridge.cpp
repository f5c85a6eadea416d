// The page bridge in the engine: requests to the IPC origin are taken by
// web-resource-request interception and answered in-process (they never
// reach the network: a request is answered, or refused, and a frame whose
// requests the runtime's filter cannot see is not loaded); the window's ipc
// object posts web messages, handed on with the address of the document
// that sent them.
#include <windows.h>
#include <shlwapi.h>

#include <map>

#include <fmt/format.h>

#include "platform/bridge/names.h"
#include "platform/url.h"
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
constexpr std::string_view ADD_FRAME_NAVIGATION = "add_FrameNavigationStarting";
constexpr std::string_view FILTER = "{}/*";
constexpr std::string_view BLANK_DOCUMENT = "about:blank";
constexpr ULONG READ_CHUNK = 64 * 1024;
// The status of a refused or dropped call's answer; without the
// cross-origin headers the page's request fails as a network request does.
constexpr int REFUSED_STATUS = 502;

using RequestedHandler = Handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2WebResourceRequestedEventArgs*>;
using MessageHandler = Handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                               ICoreWebView2WebMessageReceivedEventArgs*>;
using FrameNavigationHandler = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                       ICoreWebView2NavigationStartingEventArgs*>;

// What every intercepted request of one web view needs to be answered: the
// environment that makes answers, and a refusal made when the bridge was
// attached, for when not even a refusal can be made for the request itself.
struct Answering {
    Com<ICoreWebView2Environment> environment;
    Com<ICoreWebView2WebResourceResponse> spare_refusal;
};

// A request waiting for its answer. Its objects are the engine's and stay
// on the UI thread: a responder called elsewhere carries only the id.
struct Waiting {
    std::shared_ptr<const Answering> answering;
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
        case 502: return "Bad Gateway";
        default: return "";
    }
}

Com<ICoreWebView2WebResourceResponse> make_response(ICoreWebView2Environment* environment,
                                                    const IpcHttpResponse& reply) {
    Com<IStream> body = Com<IStream>::adopt(
        SHCreateMemStream(reply.body.empty() ? nullptr : reply.body.data(), UINT(reply.body.size())));
    Com<ICoreWebView2WebResourceResponse> made;
    if (FAILED(environment->CreateWebResourceResponse(body.get(), reply.status,
                                                      wide(reason_phrase(reply.status)).c_str(),
                                                      wide(webview2_header_block(reply.headers)).c_str(), made.put())))
        made.reset();
    return made;
}

// Sets the refusal as the request's answer: the request never goes on to
// the network. Should even that fail, the request loses the key and the
// body it carried before the engine sends it on.
void refuse(const Answering& answering, ICoreWebView2WebResourceRequestedEventArgs* args) {
    Com<ICoreWebView2WebResourceResponse> refusal = make_response(answering.environment.get(), {REFUSED_STATUS, {}, {}});
    if (refusal && SUCCEEDED(args->put_Response(refusal.get()))) return;
    if (answering.spare_refusal && SUCCEEDED(args->put_Response(answering.spare_refusal.get()))) return;
    Com<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return;
    Com<ICoreWebView2HttpRequestHeaders> headers;
    if (SUCCEEDED(request->get_Headers(headers.put())) && headers)
        (void)headers->RemoveHeader(wide(bridge::KEY_HEADER).c_str());
    (void)request->put_Content(nullptr);
}

void answer(std::uint64_t id, std::optional<IpcHttpResponse> response) {
    auto it = waiting().find(id);
    if (it == waiting().end()) return;
    Waiting w = std::move(it->second);
    waiting().erase(it);
    // The refusal set when the request came stays the answer unless this
    // one can be made and set.
    if (response) {
        Com<ICoreWebView2WebResourceResponse> made = make_response(w.answering->environment.get(), *response);
        if (!made || FAILED(w.args->put_Response(made.get()))) refuse(*w.answering, w.args.get());
    }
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

// The whole body, read to the stream's end (its length is never trusted);
// none when a read fails before the end, so that no call runs on part of
// its body.
std::optional<Bytes> request_body(ICoreWebView2WebResourceRequest* request) {
    Bytes body;
    Com<IStream> stream;
    if (FAILED(request->get_Content(stream.put())) || !stream) return body;
    std::vector<std::uint8_t> chunk(READ_CHUNK);
    for (;;) {
        ULONG read = 0;
        HRESULT hr = stream->Read(chunk.data(), READ_CHUNK, &read);
        if (FAILED(hr)) return std::nullopt;
        body.insert(body.end(), chunk.begin(), chunk.begin() + read);
        if (hr == S_FALSE || read == 0) return body;
    }
}

std::optional<IpcHttpRequest> read_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    Com<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.put())) || !request) return std::nullopt;
    IpcHttpRequest http;
    LPWSTR raw = nullptr;
    if (SUCCEEDED(request->get_Uri(&raw))) http.url = take_string(raw);
    raw = nullptr;
    if (SUCCEEDED(request->get_Method(&raw))) http.method = take_string(raw);
    http.headers = request_headers(request.get());
    auto body = request_body(request.get());
    if (!body) return std::nullopt;
    http.body = std::move(*body);
    return http;
}

// Every request the filter shows ends with an answer from the engine's
// side: the call's own, or the refusal, which is set first so that no
// failure on the way (no deferral, a body that cannot be read, an answer
// that cannot be made) lets the request go on to the network.
HRESULT on_request(const std::shared_ptr<const Answering>& answering,
                   const std::function<void(IpcHttpRequest, IpcResponder)>& on_ipc_request,
                   ICoreWebView2WebResourceRequestedEventArgs* args) {
    static std::uint64_t next_id = 0;
    Com<ICoreWebView2Deferral> deferral;
    if (FAILED(args->GetDeferral(deferral.put())) || !deferral) {
        refuse(*answering, args);  // answered as the handler returns
        return S_OK;
    }
    refuse(*answering, args);
    const std::uint64_t id = ++next_id;
    waiting().emplace(id, Waiting{answering, Com<ICoreWebView2WebResourceRequestedEventArgs>::borrow(args), deferral});
    auto http = read_request(args);
    if (!http || !on_ipc_request) {
        answer(id, std::nullopt);
        return S_OK;
    }
    on_ipc_request(std::move(*http), [id](std::optional<IpcHttpResponse> response) {
        (void)native::loop_post([id, response = std::move(response)]() mutable { answer(id, std::move(response)); });
    });
    return S_OK;
}

// Whether a sub-frame may load the address on a runtime whose filter only
// sees the page's requests and those of frames of the page's origin: a
// frame of another origin (an opaque one among them) could send a request
// to the IPC origin that nothing intercepts. The blank document takes the
// origin of the frame that made it.
bool frame_visible_to_filter(ICoreWebView2* view, const std::string& target) {
    if (target == BLANK_DOCUMENT) return true;
    LPWSTR raw = nullptr;
    if (FAILED(view->get_Source(&raw))) return false;
    auto page = url_parse(take_string(raw));
    auto frame = url_parse(target);
    if (!page || !frame) return false;
    const std::string origin = frame->origin();
    return origin != "null" && origin == page->origin();
}

Status refuse_frames_the_filter_cannot_see(ICoreWebView2* view) {
    auto frames = FrameNavigationHandler::make(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [](ICoreWebView2* sender, ICoreWebView2NavigationStartingEventArgs* args) {
            if (!sender || !args) return S_OK;
            LPWSTR raw = nullptr;
            const std::string target = SUCCEEDED(args->get_Uri(&raw)) ? take_string(raw) : std::string();
            if (!frame_visible_to_filter(sender, target)) (void)args->put_Cancel(TRUE);
            return S_OK;
        });
    EventRegistrationToken token{};
    return check(view->add_FrameNavigationStarting(frames.get(), &token), ADD_FRAME_NAVIGATION);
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
    // The newer filter reaches the requests of every frame; with the older
    // one, the frames whose requests it would miss are not loaded.
    auto newer = Com<ICoreWebView2>::borrow(view).query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    HRESULT filtered = newer ? newer->AddWebResourceRequestedFilterWithRequestSourceKinds(
                                   filter.c_str(), WEB_RESOURCE_CONTEXT_ALL, WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                             : view->AddWebResourceRequestedFilter(filter.c_str(), WEB_RESOURCE_CONTEXT_ALL);
    if (auto st = check(filtered, ADD_FILTER); !st) return st;
    if (!newer)
        if (auto st = refuse_frames_the_filter_cannot_see(view); !st) return st;

    auto answering = std::make_shared<Answering>();
    answering->environment = environment;
    answering->spare_refusal = make_response(environment.get(), {REFUSED_STATUS, {}, {}});
    EventRegistrationToken token{};
    auto requested = RequestedHandler::make(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [answering = std::shared_ptr<const Answering>(answering), on_ipc_request = callbacks.on_ipc_request](
            ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return args ? on_request(answering, on_ipc_request, args) : S_OK;
        });
    if (auto st = check(view->add_WebResourceRequested(requested.get(), &token), ADD_REQUESTED); !st) return st;

    // A message is judged by the document that sent it (a frame's own
    // address, never the page's that holds it), as the engine names it.
    auto message = MessageHandler::make(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [on_web_message = callbacks.on_web_message](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (!on_web_message || !args) return S_OK;
            // The ipc object posts text only; anything else is not a call.
            LPWSTR text = nullptr, source = nullptr;
            if (FAILED(args->TryGetWebMessageAsString(&text)) || !text) return S_OK;
            std::string message_text = take_string(text);
            if (FAILED(args->get_Source(&source)) || !source) return S_OK;  // a sender without an address: no call
            on_web_message(message_text, take_string(source));
            return S_OK;
        });
    return check(view->add_WebMessageReceived(message.get(), &token), ADD_MESSAGE);
}

}  // namespace platform::win32
