// The page's navigations, new-window requests and downloads, handed to the
// window's callbacks on the UI thread, where the engine raises them.
#include <memory>

#include "platform/win32/webview2_view.h"

namespace platform::win32 {

namespace {

using namespace webview2;

// Each of these names its registration call in the error a failed registration returns, formatted
// as "add_NavigationStarting failed (HRESULT 0x…)".
constexpr std::string_view ADD_NAVIGATION = "add_NavigationStarting";
constexpr std::string_view ADD_CONTENT_LOADING = "add_ContentLoading";
constexpr std::string_view ADD_NEW_WINDOW = "add_NewWindowRequested";
constexpr std::string_view ADD_DOWNLOAD = "add_DownloadStarting";
// A window opened without an address shows the blank page.
constexpr std::string_view BLANK_PAGE = "about:blank";

using NavigationHandler = Handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                                  ICoreWebView2NavigationStartingEventArgs*>;
using ContentLoadingHandler = Handler<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*,
                                      ICoreWebView2ContentLoadingEventArgs*>;
using NewWindowHandler = Handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                 ICoreWebView2NewWindowRequestedEventArgs*>;
using DownloadHandler = Handler<ICoreWebView2DownloadStartingEventHandler, ICoreWebView2*,
                                ICoreWebView2DownloadStartingEventArgs*>;
using StateHandler = Handler<ICoreWebView2StateChangedEventHandler, ICoreWebView2DownloadOperation*, IUnknown*>;

// True when anything exists at the path, a directory included; a path whose attributes cannot be
// read counts as absent.
bool file_exists(const std::string& path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One download from its start to its end, reported once.
struct Download {
    // Taken from the operation's Uri when the download starts; stays empty if that call fails.
    std::string url;
    // A copy of on_download_finished, called with the URL, the final path or nullopt, and whether
    // the download completed.
    std::function<void(const std::string&, std::optional<std::string>, bool)> finished;
    // StateChanged can keep firing after the end; this flag lets only the first ending through.
    bool reported = false;
};

// In-progress states are ignored. A failed get_State leaves the state at
// DOWNLOAD_STATE_IN_PROGRESS, so it is ignored too.
HRESULT on_state_changed(const std::shared_ptr<Download>& download, ICoreWebView2DownloadOperation* operation) {
    DOWNLOAD_STATE state = DOWNLOAD_STATE_IN_PROGRESS;
    if (download->reported || FAILED(operation->get_State(&state)) || state == DOWNLOAD_STATE_IN_PROGRESS)
        return S_OK;
    // Only a user pause that can be resumed is skipped; any other interruption ends the download
    // and is reported as failed.
    if (state == DOWNLOAD_STATE_INTERRUPTED) {
        // A paused download can still be resumed: it has not ended.
        DOWNLOAD_INTERRUPT_REASON reason = DOWNLOAD_INTERRUPT_REASON_NONE;
        BOOL can_resume = FALSE;
        if (SUCCEEDED(operation->get_InterruptReason(&reason)) && reason == DOWNLOAD_INTERRUPT_REASON_USER_PAUSED &&
            SUCCEEDED(operation->get_CanResume(&can_resume)) && can_resume)
            return S_OK;
    }
    // Set before anything else, so later state changes of this operation return at the first test.
    download->reported = true;
    LPWSTR raw = nullptr;
    std::optional<std::string> path;
    if (SUCCEEDED(operation->get_ResultFilePath(&raw)) && raw) path = take_string(raw);
    // An empty result path is reported the same as no path.
    if (path && path->empty()) path.reset();
    // Only DOWNLOAD_STATE_COMPLETED counts as success. An interrupted download reports false, with
    // whatever path the engine still gives.
    if (download->finished) download->finished(download->url, path, state == DOWNLOAD_STATE_COMPLETED);
    return S_OK;
}

// Asks the host about the download, may move its destination, then follows its state until it
// ends. The engine applies Cancel and ResultFilePath from these args.
HRESULT on_download_starting(const native::WebViewCallbacks& callbacks, ICoreWebView2DownloadStartingEventArgs* args) {
    Com<ICoreWebView2DownloadOperation> operation;
    // Without an operation nothing is tracked and the engine carries on alone.
    if (FAILED(args->get_DownloadOperation(operation.put())) || !operation) return S_OK;
    LPWSTR raw = nullptr;
    auto download = std::make_shared<Download>();
    if (SUCCEEDED(operation->get_Uri(&raw))) download->url = take_string(raw);
    download->finished = callbacks.on_download_finished;
    std::string proposed;
    raw = nullptr;
    if (SUCCEEDED(args->get_ResultFilePath(&raw))) proposed = take_string(raw);
    std::string destination = proposed;
    // The callback may rewrite destination in place. A false answer cancels quietly, with no
    // finished report.
    if (callbacks.on_download_requested && !callbacks.on_download_requested(download->url, destination)) {
        (void)args->put_Cancel(TRUE);
        return S_OK;
    }
    // Only a destination the host changed is checked. The engine's own proposal is left to the
    // engine.
    if (destination != proposed) {
        // The engine would overwrite a file in the way; an existing file is
        // never replaced: the download is cancelled and reported as failed.
        if (file_exists(destination)) {
            (void)args->put_Cancel(TRUE);
            // Reported directly, because no state handler is attached for this download.
            if (download->finished) download->finished(download->url, std::nullopt, false);
            return S_OK;
        }
        (void)args->put_ResultFilePath(wide(destination).c_str());
    }
    // The lambda's copy of the shared_ptr keeps the Download alive as long as the handler lives.
    auto handler = StateHandler::make(IID_ICoreWebView2StateChangedEventHandler,
                                      [download](ICoreWebView2DownloadOperation* sender, IUnknown*) {
                                          return sender ? on_state_changed(download, sender) : S_OK;
                                      });
    // The token is dropped, so this handler is never removed.
    EventRegistrationToken token{};
    (void)operation->add_StateChanged(handler.get(), &token);
    return S_OK;
}

}  // namespace

// Registers the navigation, content-loading, new-window and download handlers in that order. The
// first failed registration returns its error and leaves the earlier ones attached. One token
// variable is reused, and none is kept for removal.
Status webview2_attach_events(ICoreWebView2* view, const native::WebViewCallbacks& callbacks) {
    EventRegistrationToken token{};
    auto navigation = NavigationHandler::make(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [on_navigation = callbacks.on_navigation](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            // Null callbacks and null args are answered with S_OK, so the engine continues as
            // normal.
            if (!on_navigation || !args) return S_OK;
            LPWSTR raw = nullptr;
            // If the URI cannot be read, the navigation goes ahead without asking the host.
            if (FAILED(args->get_Uri(&raw))) return S_OK;
            // A false answer from the host cancels the navigation.
            if (!on_navigation(take_string(raw))) (void)args->put_Cancel(TRUE);
            return S_OK;
        });
    if (auto st = check(view->add_NavigationStarting(navigation.get(), &token), ADD_NAVIGATION); !st) return st;

    // Raised for the top-level document only, once it has committed and
    // before any of its scripts run: a new page.
    auto content_loading = ContentLoadingHandler::make(
        IID_ICoreWebView2ContentLoadingEventHandler,
        [on_page_committed = callbacks.on_page_committed](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
            if (on_page_committed) on_page_committed();
            return S_OK;
        });
    if (auto st = check(view->add_ContentLoading(content_loading.get(), &token), ADD_CONTENT_LOADING); !st) return st;

    auto new_window = NewWindowHandler::make(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [on_new_window = callbacks.on_new_window](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            if (!args) return S_OK;
            LPWSTR raw = nullptr;
            std::string target;
            if (SUCCEEDED(args->get_Uri(&raw))) target = take_string(raw);
            // For example, a request whose Uri is empty or unreadable is reported as
            // "about:blank".
            if (target.empty()) target = BLANK_PAGE;
            // No pop-up window is ever opened: the handler acts on the
            // request itself, whatever it answers.
            (void)args->put_Handled(TRUE);
            // The host's answer is ignored, and its second argument is always passed empty.
            if (on_new_window) (void)on_new_window(target, {});
            return S_OK;
        });
    if (auto st = check(view->add_NewWindowRequested(new_window.get(), &token), ADD_NEW_WINDOW); !st) return st;

    // Downloads need the fourth version of the view; an older runtime keeps
    // its own download handling.
    auto newer = Com<ICoreWebView2>::borrow(view).query<ICoreWebView2_4>(IID_ICoreWebView2_4);
    // A runtime without ICoreWebView2_4 still succeeds, just without download reports.
    if (!newer) return ok();
    auto download = DownloadHandler::make(IID_ICoreWebView2DownloadStartingEventHandler,
                                          [callbacks](ICoreWebView2*, ICoreWebView2DownloadStartingEventArgs* args) {
                                              return args ? on_download_starting(callbacks, args) : S_OK;
                                          });
    // The download registration's result is the whole function's status.
    return check(newer->add_DownloadStarting(download.get(), &token), ADD_DOWNLOAD);
}

}  // namespace platform::win32
