// A window's web view: the controller in a child window of the shell's
// window, its settings, file-drop rule, page scripts, bridge and events, and
// the operations the window code runs on it.
#include <fmt/format.h>

#include "platform/win32/webview2_environment.h"
#include "platform/win32/webview2_view.h"

namespace platform::win32 {

namespace {

using namespace webview2;

// Names of the engine calls, passed to check and webview2_await to label their errors. VIEW_CLOSED
// answers any operation on a host whose view or controller has been reset by webview2_close.
constexpr std::string_view CREATE_CONTROLLER = "CreateCoreWebView2Controller";
constexpr std::string_view GET_VIEW = "get_CoreWebView2";
constexpr std::string_view GET_SETTINGS = "get_Settings";
constexpr std::string_view ADD_SCRIPT = "AddScriptToExecuteOnDocumentCreated";
constexpr std::string_view NAVIGATE = "Navigate";
constexpr std::string_view EXECUTE_SCRIPT = "ExecuteScript";
constexpr std::string_view MOVE_FOCUS = "MoveFocus";
constexpr std::string_view EXTERNAL_DROP = "put_AllowExternalDrop";
constexpr std::string_view VIEW_CLOSED = "the web view is closed";

// The controller arrives through a completion handler of the creation interface; webview2_await
// turns that asynchronous call into a Result for a controller in a child window of parent.
Result<Com<ICoreWebView2Controller>> make_controller(const Com<ICoreWebView2Environment>& environment, HWND parent) {
    return webview2_await<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, ICoreWebView2Controller>(
        IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, CREATE_CONTROLLER,
        [&](ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
            return environment->CreateCoreWebView2Controller(parent, handler);
        });
}

// Every script is active once the engine has confirmed it: all of them are
// waited for before the first page loads.
Status add_page_scripts(ICoreWebView2* view, const std::vector<std::string>& scripts) {
    // Shared between the loop below and the single completion handler. left counts scripts that
    // were added but not yet confirmed; first_error keeps the earliest failed confirmation.
    struct Pending {
        std::size_t left = 0;
        HRESULT first_error = S_OK;
    };
    // The handler's lambda holds its own copy of this shared_ptr, so the counter lives as long as
    // the handler does.
    auto pending = std::make_shared<Pending>();
    // One handler object serves every script: with three scripts, left rises to 3 and falls back
    // to 0 after the third confirmation.
    auto handler = Handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, [pending](HRESULT error, LPCWSTR) {
            // Only the first failure is kept; later failures do not overwrite it.
            if (FAILED(error) && SUCCEEDED(pending->first_error)) pending->first_error = error;
            --pending->left;
            return S_OK;
        });
    // left rises only after the engine accepted the add call, so a refused script is never waited
    // for. The first refused call returns its error at once, without waiting for the scripts
    // already added.
    for (const auto& script : scripts) {
        if (auto st = check(view->AddScriptToExecuteOnDocumentCreated(wide(script).c_str(), handler.get()), ADD_SCRIPT);
            !st)
            return st;
        ++pending->left;
    }
    // Waits until every accepted script has been confirmed; any failed confirmation then fails the
    // whole step under ADD_SCRIPT's name.
    if (auto st = webview2_wait([&] { return pending->left == 0; }); !st) return st;
    return check(pending->first_error, ADD_SCRIPT);
}

// The file-drop rule: a window that reports drops itself keeps dropped
// files from the engine's handling; on a runtime without the newer
// controller only the framework's drop target keeps them from the page.
Status apply_drop_rule(const Com<ICoreWebView2Controller>& controller, bool drop_events) {
    // A window that does not report drops keeps the engine's default drop handling.
    if (!drop_events) return ok();
    // Only ICoreWebView2Controller4 has the external-drop switch; without it this step succeeds
    // and nothing is changed.
    auto newer = controller.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4);
    if (!newer) return ok();
    return check(newer->put_AllowExternalDrop(FALSE), EXTERNAL_DROP);
}

}  // namespace

Result<std::shared_ptr<WebView2Host>> webview2_create(HWND parent, const std::string& page_url,
                                                      const WebViewOptions& options,
                                                      const native::WebViewCallbacks& callbacks) {
    // Shared so that the window code can hold weak references that expire when the host goes.
    auto host = std::make_shared<WebView2Host>();
    auto environment = webview2_environment(options.environment);
    // Failures before the controller exists return directly; the host's destructor still runs
    // webview2_close as host goes out of scope.
    if (!environment) return std::unexpected(environment.error());
    host->environment = *environment;
    auto controller = make_controller(host->environment, parent);
    if (!controller) return std::unexpected(controller.error());
    host->controller = *controller;
    // From here on a failure closes the half-made view with the error.
    auto fail_with = [&host](const Error& error) -> Result<std::shared_ptr<WebView2Host>> {
        // Releases the drop target, closes the controller and drops the three references, so the
        // returned error leaves no half-made view. The destructor later calls webview2_close again
        // on members that are already empty.
        webview2_close(*host);
        return std::unexpected(error);
    };
    if (auto st = check(host->controller->get_CoreWebView2(host->view.put()), GET_VIEW); !st) return fail_with(st.error());
    RECT client{};
    // Sized to the parent's client area right away; if GetClientRect fails, the engine's own
    // bounds stay.
    if (GetClientRect(parent, &client)) webview2_fit(*host, client);

    Com<ICoreWebView2Settings> settings;
    if (auto st = check(host->view->get_Settings(settings.put()), GET_SETTINGS); !st) return fail_with(st.error());
    if (auto st = webview2_apply_settings(settings.get(), options.settings); !st) return fail_with(st.error());
    if (auto st = apply_drop_rule(host->controller, options.drop_events); !st) return fail_with(st.error());
    if (options.drop_events)
        if (auto st = webview2_take_drops(*host, parent, callbacks.on_event); !st) return fail_with(st.error());

    // The host's ipc script is registered first, ahead of the page scripts from the callbacks.
    std::vector<std::string> scripts{webview2_host_ipc_script()};
    scripts.insert(scripts.end(), callbacks.page_scripts.begin(), callbacks.page_scripts.end());
    if (auto st = add_page_scripts(host->view.get(), scripts); !st) return fail_with(st.error());
    if (auto st = webview2_attach_bridge(host->view.get(), host->environment, callbacks); !st)
        return fail_with(st.error());
    if (auto st = webview2_attach_events(host->view.get(), callbacks); !st) return fail_with(st.error());
    // Navigation comes last, after the scripts are confirmed and the bridge and events are
    // attached, so the first page load meets all of them.
    if (auto st = webview2_navigate(*host, page_url); !st) return fail_with(st.error());
    return host;
}

WebView2Host::~WebView2Host() { webview2_close(*this); }

void webview2_fit(WebView2Host& host, const RECT& client) {
    // The result of put_Bounds is ignored; a closed host makes no call.
    if (host.controller) (void)host.controller->put_Bounds(client);
}

void webview2_set_visible(WebView2Host& host, bool visible) {
    // told_visible caches the state the controller last accepted. A repeated value makes no engine
    // call, and a failed put leaves the cache unchanged, so the next call tries again.
    if (!host.controller || visible == host.told_visible) return;
    if (SUCCEEDED(host.controller->put_IsVisible(visible ? TRUE : FALSE))) host.told_visible = visible;
}

void webview2_moved(WebView2Host& host) {
    if (host.controller) (void)host.controller->NotifyParentWindowPositionChanged();
}

Status webview2_navigate(WebView2Host& host, const std::string& url) {
    // After webview2_close, view is null and the call fails with VIEW_CLOSED instead of reaching
    // the engine.
    if (!host.view) return fail(std::string(VIEW_CLOSED));
    return check(host.view->Navigate(wide(url).c_str()), NAVIGATE);
}

Status webview2_eval(WebView2Host& host, const std::string& script) {
    if (!host.view) return fail(std::string(VIEW_CLOSED));
    // The result is not used.
    auto handler = Handler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>::make(
        IID_ICoreWebView2ExecuteScriptCompletedHandler, nullptr);
    // The Status reflects only whether ExecuteScript accepted the script, not how the script
    // itself ran.
    return check(host.view->ExecuteScript(wide(script).c_str(), handler.get()), EXECUTE_SCRIPT);
}

Status webview2_focus(WebView2Host& host) {
    if (!host.controller) return fail(std::string(VIEW_CLOSED));
    return check(host.controller->MoveFocus(MOVE_FOCUS_REASON_PROGRAMMATIC), MOVE_FOCUS);
}

// Releases the drops first, then closes the controller, then drops the view, controller and
// environment in that order. A second call finds the pointers empty and only repeats the release
// of the drops.
void webview2_close(WebView2Host& host) {
    webview2_release_drops(host);
    if (host.controller) (void)host.controller->Close();
    host.view.reset();
    host.controller.reset();
    host.environment.reset();
}

}  // namespace platform::win32
