// The page's events as the engine raises them, on stand-in objects: the
// handlers the backend registers are taken from the registration calls and
// invoked with stand-in event arguments, as the engine would.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "platform/win32/webview2_view.h"
#include "tests/win32/webview2_fake.h"

namespace {

using namespace webview2;
using webview2_fake::make;
using webview2_fake::Object;

// Slots (see the engine's ABI): the view's registrations, and the methods
// of the event arguments a test answers or watches.
constexpr int ADD_NAVIGATION_STARTING = 7, ADD_WEB_MESSAGE = 34, ADD_NEW_WINDOW = 44, ADD_RESOURCE_REQUESTED = 55,
              ADD_RESOURCE_FILTER = 57, ADD_DOWNLOAD_STARTING = 75;
// Slot 3 is the URI getter on both navigation and new-window arguments, so one give_uri answers
// both kinds of event; on download arguments the same index is the operation getter.
constexpr int ARGS_GET_URI = 3, NAVIGATION_PUT_CANCEL = 8, NEW_WINDOW_PUT_HANDLED = 6;
constexpr int DOWNLOAD_GET_OPERATION = 3, DOWNLOAD_PUT_CANCEL = 5, DOWNLOAD_GET_PATH = 6, DOWNLOAD_PUT_PATH = 7;
constexpr int OPERATION_ADD_STATE_CHANGED = 7, OPERATION_GET_URI = 9, OPERATION_GET_PATH = 15, OPERATION_GET_STATE = 16,
              OPERATION_GET_REASON = 17, OPERATION_CAN_RESUME = 21;

// What a stand-in answers, set per test.
std::wstring uri_text;
std::wstring path_text;
Object* operation_object = nullptr;
DOWNLOAD_STATE state_value = DOWNLOAD_STATE_IN_PROGRESS;
DOWNLOAD_INTERRUPT_REASON reason_value = DOWNLOAD_INTERRUPT_REASON_NONE;
BOOL resumable = FALSE;

// A slot given its own function no longer goes through record, so the call is logged here by hand;
// calls and pointers are pushed together so that last_pointer's index still lines up.
HRESULT STDMETHODCALLTYPE give_uri(Object* self, LPWSTR* out) {
    self->calls.push_back({ARGS_GET_URI, 0});
    self->pointers.push_back(0);
    *out = webview2_fake::engine_string(uri_text);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE give_path(Object*, LPWSTR* out) {
    *out = webview2_fake::engine_string(path_text);
    return S_OK;
}
// operation_object must be set first, which start_download does; the count is raised because the
// reference handed out is the caller's to release.
HRESULT STDMETHODCALLTYPE give_operation(Object*, IUnknown** out) {
    ++operation_object->refs;
    *out = reinterpret_cast<IUnknown*>(operation_object);
    return S_OK;
}
// These getters are read when the backend handles a state change, so change_state sets the globals
// just before it invokes the handler.
HRESULT STDMETHODCALLTYPE give_state(Object*, DOWNLOAD_STATE* out) {
    *out = state_value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE give_reason(Object*, DOWNLOAD_INTERRUPT_REASON* out) {
    *out = reason_value;
    return S_OK;
}
HRESULT STDMETHODCALLTYPE give_resumable(Object*, BOOL* out) {
    *out = resumable;
    return S_OK;
}

// A view whose registrations keep their handlers, as the engine's do.
struct View : Object {
    // A view offers ICoreWebView2_4 unless told otherwise; only these three registrations keep
    // their handlers, while the others, such as ADD_WEB_MESSAGE, just record the call.
    explicit View(std::vector<IID> offered = {IID_ICoreWebView2_4}) : Object(std::move(offered)) {
        keep_first<ADD_NAVIGATION_STARTING>();
        keep_first<ADD_NEW_WINDOW>();
        keep_first<ADD_DOWNLOAD_STARTING>();
    }
};
// An operation whose state-change registration keeps its handler.
struct Operation : Object {
    Operation() { keep_first<OPERATION_ADD_STATE_CHANGED>(); }
};

// This yields null if nothing has gone through the slot yet, because last_pointer then returns 0.
template <class Interface>
Interface* registered(const Object& view, int slot) {
    return reinterpret_cast<Interface*>(view.last_pointer(slot));
}

// Seen collects what each backend callback was handed, in order, so a test can compare the lists
// as a whole.
struct Seen {
    std::vector<std::string> navigations, new_windows;
    std::vector<std::string> download_requests;
    struct Finished {
        std::string url;
        std::optional<std::string> path;
        bool success;
        bool operator==(const Finished&) const = default;
    };
    std::vector<Finished> finished;
};

platform::native::WebViewCallbacks callbacks(Seen& seen, std::optional<std::string> new_destination = std::nullopt,
                                             bool allow_download = true) {
    platform::native::WebViewCallbacks cb;
    cb.on_navigation = [&seen](const std::string& target) {
        seen.navigations.push_back(target);
        return target.starts_with("https://app.example/");
    };
    cb.on_new_window = [&seen](const std::string& target, platform::NewWindowFeatures) {
        seen.new_windows.push_back(target);
        return platform::NewWindowResponse::Allow;
    };
    cb.on_download_requested = [&seen, new_destination, allow_download](const std::string& url, std::string& dest) {
        seen.download_requests.push_back(url + " -> " + dest);
        if (new_destination) dest = *new_destination;
        return allow_download;
    };
    cb.on_download_finished = [&seen](const std::string& url, std::optional<std::string> path, bool success) {
        seen.finished.push_back({url, std::move(path), success});
    };
    return cb;
}

// The events attached to the view with the callbacks, and the handler they
// registered through slot; null when the attach fails.
template <class Interface>
Interface* attached(View& view, const platform::native::WebViewCallbacks& cb, int slot) {
    // If the attach fails, this returns null and the registrations are not read; otherwise the
    // handler is whatever the view's slot was last given.
    if (!platform::win32::webview2_attach_events(view.as<ICoreWebView2>(), cb)) return nullptr;
    return registered<Interface>(view, slot);
}

TEST(WebView2Events, NavigationsPassThePolicyAndRefusedOnesAreCancelled) {
    View view;
    Seen seen;
    auto* handler =
        attached<ICoreWebView2NavigationStartingEventHandler>(view, callbacks(seen), ADD_NAVIGATION_STARTING);
    ASSERT_NE(handler, nullptr);
    struct Case {
        std::wstring target;
        bool cancelled;
    };
    for (const Case& c : {Case{L"https://app.example/notes?x=1", false}, Case{L"https://elsewhere.example/", true},
                          Case{L"mailto:a@b.example", true}}) {
        make args;
        args.answer(ARGS_GET_URI, &give_uri);
        uri_text = c.target;
        EXPECT_EQ(handler->Invoke(view.as<ICoreWebView2>(), args.as<ICoreWebView2NavigationStartingEventArgs>()), S_OK);
        // called(slot, TRUE) matches the low half of the first argument that record logged, which
        // is put_Cancel's BOOL.
        EXPECT_EQ(args.called(NAVIGATION_PUT_CANCEL, TRUE), c.cancelled) << platform::win32::narrow(c.target);
    }
    EXPECT_EQ(seen.navigations, (std::vector<std::string>{"https://app.example/notes?x=1", "https://elsewhere.example/",
                                                          "mailto:a@b.example"}));
}

TEST(WebView2Events, NewWindowRequestsReachTheHandlerAndNeverOpenAPopUp) {
    View view;
    Seen seen;
    auto* handler = attached<ICoreWebView2NewWindowRequestedEventHandler>(view, callbacks(seen), ADD_NEW_WINDOW);
    ASSERT_NE(handler, nullptr);
    // The empty target is checked to reach the callback as about:blank, and every request, allowed
    // or not, must be marked handled with TRUE.
    for (const std::wstring& target : {std::wstring(L"https://elsewhere.example/a"), std::wstring()}) {
        make args;
        args.answer(ARGS_GET_URI, &give_uri);
        uri_text = target;
        handler->Invoke(view.as<ICoreWebView2>(), args.as<ICoreWebView2NewWindowRequestedEventArgs>());
        EXPECT_TRUE(args.called(NEW_WINDOW_PUT_HANDLED, TRUE));
    }
    EXPECT_EQ(seen.new_windows, (std::vector<std::string>{"https://elsewhere.example/a", "about:blank"}));
}

// A download as the engine starts it; the state handler the backend adds to
// the operation is returned.
ICoreWebView2StateChangedEventHandler* start_download(ICoreWebView2DownloadStartingEventHandler* handler, Object& view,
                                                      Object& args, Object& operation) {
    operation_object = &operation;
    operation.answer(OPERATION_GET_URI, &give_uri);
    operation.answer(OPERATION_GET_PATH, &give_path);
    operation.answer(OPERATION_GET_STATE, &give_state);
    operation.answer(OPERATION_GET_REASON, &give_reason);
    operation.answer(OPERATION_CAN_RESUME, &give_resumable);
    args.answer(DOWNLOAD_GET_OPERATION, &give_operation);
    args.answer(DOWNLOAD_GET_PATH, &give_path);
    handler->Invoke(view.as<ICoreWebView2>(), args.as<ICoreWebView2DownloadStartingEventArgs>());
    // This is null when the backend added no state handler to the operation, as happens for a
    // refused or cancelled download.
    return registered<ICoreWebView2StateChangedEventHandler>(operation, OPERATION_ADD_STATE_CHANGED);
}

void change_state(ICoreWebView2StateChangedEventHandler* handler, Object& operation, DOWNLOAD_STATE state,
                  DOWNLOAD_INTERRUPT_REASON reason = DOWNLOAD_INTERRUPT_REASON_NONE, BOOL can_resume = FALSE) {
    state_value = state;
    reason_value = reason;
    resumable = can_resume;
    // The event arguments are null, so the backend has to read state, reason and resumability from
    // the operation itself.
    handler->Invoke(operation.as<ICoreWebView2DownloadOperation>(), nullptr);
}

TEST(WebView2Events, ADownloadProceedsWhereTheEngineProposesAndIsReportedOnceWhenItEnds) {
    View view;
    Seen seen;
    auto* handler = attached<ICoreWebView2DownloadStartingEventHandler>(view, callbacks(seen), ADD_DOWNLOAD_STARTING);
    ASSERT_NE(handler, nullptr);
    uri_text = L"https://app.example/export.pdf";
    path_text = L"C:\\Users\\u\\Downloads\\export.pdf";
    make args;
    Operation operation;
    auto* state = start_download(handler, view, args, operation);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(seen.download_requests,
              std::vector<std::string>{"https://app.example/export.pdf -> C:\\Users\\u\\Downloads\\export.pdf"});
    EXPECT_FALSE(args.called(DOWNLOAD_PUT_CANCEL)) << "the download goes ahead";
    EXPECT_FALSE(args.called(DOWNLOAD_PUT_PATH)) << "the engine's destination is kept";

    change_state(state, operation, DOWNLOAD_STATE_IN_PROGRESS);
    // This is an interruption the runtime can resume (can_resume TRUE), so nothing may be reported
    // for it; the two completions that follow must give exactly one Finished entry.
    change_state(state, operation, DOWNLOAD_STATE_INTERRUPTED, DOWNLOAD_INTERRUPT_REASON_USER_PAUSED, TRUE);
    EXPECT_TRUE(seen.finished.empty()) << "a paused download has not ended";
    change_state(state, operation, DOWNLOAD_STATE_COMPLETED);
    change_state(state, operation, DOWNLOAD_STATE_COMPLETED);
    EXPECT_EQ(seen.finished, (std::vector<Seen::Finished>{
                                 {"https://app.example/export.pdf", "C:\\Users\\u\\Downloads\\export.pdf", true}}));
}

TEST(WebView2Events, DownloadsEndingOtherwise) {
    View view;
    uri_text = L"https://app.example/a.zip";
    path_text = L"C:\\Users\\u\\Downloads\\a.zip";
    // The test binary's own path is used as the new destination because that file is sure to
    // exist, which sets off the refuse-to-overwrite case.
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    struct Case {
        const char* what;
        std::optional<std::string> new_destination;
        bool allowed;
        bool cancelled;   // put_Cancel(TRUE) before the download starts
        bool moved;       // put_ResultFilePath
        bool watched;     // a state handler added to the operation
        std::optional<DOWNLOAD_INTERRUPT_REASON> interrupted;
        std::vector<Seen::Finished> finished;
    };
    // The fields are, in order: name, new destination, whether the callback allows the download,
    // cancelled, moved, watched, the interruption reason, and the expected Finished list.
    const std::vector<Case> cases = {
        {"interrupted for good: a failure", std::nullopt, true, false, false, true,
         DOWNLOAD_INTERRUPT_REASON_USER_CANCELED,
         {{"https://app.example/a.zip", "C:\\Users\\u\\Downloads\\a.zip", false}}},
        {"refused by the handler: cancelled before it starts", std::nullopt, false, true, false, false, std::nullopt,
         {}},
        {"moved onto a file that exists: never overwritten, cancelled and failed", platform::win32::narrow(self), true,
         true, false, false, std::nullopt, {{"https://app.example/a.zip", std::nullopt, false}}},
        {"moved to a free name: the engine is told", std::string("C:\\nowhere-quillo-test\\a (1).zip"), true, false,
         true, true, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen;
        // Each case attaches to the same view again; registered reads the latest call through the
        // slot, so the handler taken is the one from this case's attach.
        auto* handler = attached<ICoreWebView2DownloadStartingEventHandler>(
            view, callbacks(seen, c.new_destination, c.allowed), ADD_DOWNLOAD_STARTING);
        ASSERT_NE(handler, nullptr);
        make args;
        Operation operation;
        auto* state = start_download(handler, view, args, operation);
        if (c.cancelled) EXPECT_TRUE(args.called(DOWNLOAD_PUT_CANCEL, TRUE));
        else EXPECT_FALSE(args.called(DOWNLOAD_PUT_CANCEL));
        EXPECT_EQ(args.called(DOWNLOAD_PUT_PATH), c.moved);
        EXPECT_EQ(state != nullptr, c.watched);
        // A state change is raised only when a state handler exists; when no handler was
        // registered, anything expected in finished must already have come from the starting
        // handler.
        if (c.interrupted && state) change_state(state, operation, DOWNLOAD_STATE_INTERRUPTED, *c.interrupted);
        EXPECT_EQ(seen.finished, c.finished);
    }
}

TEST(WebView2Events, AnOlderRuntimeWithoutDownloadEventsStillGetsTheOthers) {
    // With nothing offered, QueryInterface for the fourth version gets E_NOINTERFACE, and the
    // attach has to skip the download registration rather than fail.
    View view(std::vector<IID>{});  // no fourth version
    Seen seen;
    ASSERT_TRUE(platform::win32::webview2_attach_events(view.as<ICoreWebView2>(), callbacks(seen)));
    EXPECT_TRUE(view.called(ADD_NAVIGATION_STARTING));
    EXPECT_TRUE(view.called(ADD_NEW_WINDOW));
    EXPECT_FALSE(view.called(ADD_DOWNLOAD_STARTING));
}

TEST(WebView2Events, ARefusedRegistrationFailsTheAttachWithItsName) {
    View view;
    // The registration still goes through keep, which takes its reference first, and then record
    // returns E_FAIL for this slot; that error must come back from the attach with the method's
    // name in its text.
    view.failing_slot = ADD_NEW_WINDOW;
    Seen seen;
    auto st = platform::win32::webview2_attach_events(view.as<ICoreWebView2>(), callbacks(seen));
    ASSERT_FALSE(st);
    EXPECT_NE(st.error().text.find("add_NewWindowRequested"), std::string::npos) << st.error().text;
}

}  // namespace
