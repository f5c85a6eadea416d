// The page bridge of each web view: its page scripts, the handler of the IPC
// origin, the web-message handler, and the hand-over of checked calls to the
// commands.
#include <fmt/format.h>

#include "platform/acl.h"
#include "platform/bridge.h"
#include "platform/commands.h"
#include "platform/core/objects.h"

namespace platform::detail {

namespace {

constexpr std::string_view METHOD_POST = "POST";
constexpr std::string_view METHOD_OPTIONS = "OPTIONS";
constexpr std::string_view ALLOW_HEADERS_HEADER = "Access-Control-Allow-Headers";
constexpr int STATUS_SERVER_ERROR = 500;
constexpr int STATUS_METHOD_NOT_ALLOWED = 405;

struct Bound {
    std::weak_ptr<AppObject> app;
    std::weak_ptr<WindowObject> window;
    std::weak_ptr<bridge::WebViewBridge> webview;
    std::shared_ptr<const std::vector<Url>> private_origins;  // what the backend serves itself
    // The last addresses calls came with, parsed (UI thread only): a web
    // message's document address and a request's Origin header.
    std::shared_ptr<bridge::AddressMemo> last_page;
    std::shared_ptr<bridge::AddressMemo> last_origin;
};

constexpr int STATUS_TOO_LARGE = 413;

// What the check of a call from the web view needs, while its window and
// web view live.
struct Live {
    std::shared_ptr<AppObject> app;
    std::shared_ptr<WindowObject> window;
    std::shared_ptr<bridge::WebViewBridge> webview;
};
struct Checked : Live {
    bridge::CheckContext check;
};

std::optional<Live> live(const Bound& bound) {
    Live l{bound.app.lock(), bound.window.lock(), bound.webview.lock()};
    if (!l.app || !l.window || !l.webview) return std::nullopt;
    return l;
}

std::optional<Checked> checked(const Bound& bound) {
    auto l = live(bound);
    if (!l) return std::nullopt;
    bridge::CheckContext check{l->app->context.authority.get(), l->app->invoke_key,
                               l->app->context.config.frontend_url, *bound.private_origins, l->window->label,
                               l->webview->label()};
    return Checked{std::move(*l), std::move(check)};
}

bridge::CommandDispatch dispatcher(const Live& c) {
    return [app = c.app, window = c.window, webview = c.webview](const bridge::CommandName& name,
                                                                bridge::BridgeRequest& req,
                                                                bridge::AnswerSink& answer) {
        if (req.command == bridge::CHANNEL_FETCH_COMMAND) {
            answer(bridge::channel_fetch(*webview, req));
            return true;
        }
        if (!name.plugin) return false;  // the application declares no commands of its own
        commands::CommandCall call{AppHandle(app), Window(window), webview, name.name, name.local_page, req, answer};
        return commands::dispatch(call, name.group);
    };
}

// The check and dispatch of one call from the web view, answered through sink.
bool run_call(const Bound& bound, bridge::BridgeRequest request, bridge::AnswerSink sink) {
    auto c = checked(bound);
    if (!c) return false;
    return bridge::handle_bridge_call(c->check, std::move(request), std::move(sink), dispatcher(*c));
}

// An answer sink that delivers on the UI thread, once.
template <class Deliver>
bridge::AnswerSink on_ui_thread(const std::weak_ptr<AppObject>& weak_app, Deliver deliver) {
    return [weak_app, deliver = std::move(deliver)](bridge::BridgeAnswer answer) {
        auto app = weak_app.lock();
        if (!app) return;
        (void)run_on_main_thread(AppHandle(app), [deliver, answer = std::move(answer)] { deliver(answer); });
    };
}

void serve_ipc_request(const Bound& bound, IpcHttpRequest http, IpcResponder respond) {
    if (http.method == METHOD_OPTIONS) {
        IpcHttpResponse response;
        response.headers.push_back({std::string(ALLOW_HEADERS_HEADER), "*"});
        bridge::add_cors_headers(response);
        respond(std::move(response));
        return;
    }
    if (http.method != METHOD_POST) {
        respond(bridge::protocol_text_response(STATUS_METHOD_NOT_ALLOWED, bridge::METHOD_NOT_ALLOWED));
        return;
    }
    auto c = checked(bound);
    if (!c) {
        respond(bridge::protocol_text_response(STATUS_SERVER_ERROR, bridge::WEBVIEW_GONE));
        return;
    }
    // The headers, the key, the page and the grants first: a call that does
    // not pass is never read further.
    auto head = bridge::parse_bridge_head(http.url, std::move(http.headers), *bound.last_origin);
    if (!head) {
        respond(bridge::protocol_text_response(STATUS_SERVER_ERROR, head.error().text));
        return;
    }
    bridge::Admission admission = bridge::admit_bridge_call(c->check, head->request);
    if (admission.kind == bridge::Admission::Kind::Dropped) {
        respond(std::nullopt);
        return;
    }
    if (admission.kind == bridge::Admission::Kind::Refused) {
        respond(bridge::answer_over_protocol(admission.refusal));
        return;
    }
    auto shared = std::make_shared<IpcResponder>(std::move(respond));
    auto go_on = [bound, shared, head = std::make_shared<bridge::CallHead>(std::move(*head)),
                  name = std::move(admission.name)](Result<Bytes> bytes) {
        auto reply = [&](IpcHttpResponse response) {
            if (auto respond = std::exchange(*shared, nullptr)) respond(std::move(response));
        };
        if (!bytes) return reply(bridge::protocol_text_response(STATUS_TOO_LARGE, bytes.error().text));
        auto body = bridge::parse_bridge_body(head->content_type, std::move(*bytes));
        if (!body) return reply(bridge::protocol_text_response(STATUS_SERVER_ERROR, body.error().text));
        auto c = live(bound);
        if (!c) return reply(bridge::protocol_text_response(STATUS_SERVER_ERROR, bridge::WEBVIEW_GONE));
        head->request.body = std::move(*body);
        auto sink = on_ui_thread(bound.app, [shared](const bridge::BridgeAnswer& answer) {
            if (auto respond = std::exchange(*shared, nullptr)) respond(bridge::answer_over_protocol(answer));
        });
        bridge::dispatch_bridge_call(name, std::move(head->request), std::move(sink), dispatcher(*c));
    };
    if (http.read_body) {
        http.read_body(bridge::MAX_CALL_BYTES, std::move(go_on));
    } else if (http.body.size() > bridge::MAX_CALL_BYTES) {
        go_on(fail(bridge::call_too_large()));
    } else {
        go_on(std::move(http.body));
    }
}

void serve_web_message(const Bound& bound, const std::string& text, const std::string& page) {
    auto webview = bound.webview.lock();
    if (!webview || bound.window.expired()) return;  // the web view is gone
    const auto& page_url = bound.last_page->parse(page);
    if (!page_url) return;  // no page to judge the call by
    // Bounded before it is parsed (the envelope reader refuses a longer text).
    auto request = bridge::read_web_message_envelope(text, *page_url);
    if (!request) {
        (void)webview->eval(fmt::format("console.error({})", Json(request.error().text).dump()));
        return;
    }
    // The answer needs the call's ids and flags, not its body.
    bridge::BridgeRequest reply_to;
    reply_to.command = request->command;
    reply_to.callback = request->callback;
    reply_to.error = request->error;
    reply_to.blocked = request->blocked;
    // The answer goes to the page that called, or nowhere once it is gone.
    std::weak_ptr<bridge::WebViewBridge> weak_webview = webview;
    auto sink = on_ui_thread(bound.app, [weak_webview, reply_to, page = webview->page()](const bridge::BridgeAnswer& answer) {
        auto w = weak_webview.lock();
        if (w && w->page() == page) bridge::answer_over_web_message(*w, reply_to, answer);
    });
    (void)run_call(bound, std::move(*request), std::move(sink));
}

}  // namespace

void attach_bridge(native::WebViewCallbacks& callbacks, const std::shared_ptr<AppObject>& app,
                   const std::shared_ptr<WindowObject>& window, const std::string& label) {
    std::weak_ptr<WindowObject> weak_window = window;
    auto webview = std::make_shared<bridge::WebViewBridge>(label, [weak_window](std::string script) -> Status {
        auto w = weak_window.lock();
        if (!w || !w->handle) return fail(std::string(bridge::WEBVIEW_GONE));
        return window_eval_script(Window(w), std::move(script));
    });
    window->bridge = webview;
    native::BridgePlatform platform = native::bridge_platform();
    callbacks.page_scripts = bridge::page_scripts(
        {label, app->invoke_key, platform.ipc_origin, platform.path_separator, platform.path_delimiter});
    for (const std::string& script : app->context.plugin_page_scripts) callbacks.page_scripts.push_back(script);
    callbacks.invoke_key = app->invoke_key;
    auto private_origins = std::make_shared<std::vector<Url>>();
    if (auto served = url_parse(platform.ipc_origin)) private_origins->push_back(std::move(*served));
    Bound bound{app, window, webview, std::move(private_origins), std::make_shared<bridge::AddressMemo>(),
                std::make_shared<bridge::AddressMemo>()};
    callbacks.on_ipc_request = [bound](IpcHttpRequest request, IpcResponder respond) {
        serve_ipc_request(bound, std::move(request), std::move(respond));
    };
    callbacks.on_web_message = [bound](const std::string& text, const std::string& page) {
        serve_web_message(bound, text, page);
    };
    // What the page before made ends with it: its listeners, its parked
    // results and whatever registered with WebViewBridge::at_page_end.
    std::weak_ptr<bridge::WebViewBridge> weak_webview = webview;
    callbacks.on_page_committed = [weak_webview] {
        if (auto w = weak_webview.lock()) w->page_committed();
    };
}

}  // namespace platform::detail

namespace platform::commands {

std::vector<std::shared_ptr<bridge::WebViewBridge>> web_view_bridges(const AppHandle& app) {
    std::vector<std::shared_ptr<bridge::WebViewBridge>> out;
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    for (auto& [label, window] : obj.windows)
        if (window->bridge) out.push_back(window->bridge);
    return out;
}

}  // namespace platform::commands
