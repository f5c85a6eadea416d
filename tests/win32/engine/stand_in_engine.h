// Private to the stand-in engine (tests/win32/engine): a small web engine of
// the project's own, built as the engine's loader library beside a test
// program. It answers the program's calls as the engine does (asynchronous
// answers and events from the message loop of the thread that made the
// environment, strings the caller frees, interfaces found by
// QueryInterface), keeps no page but the addresses of its documents, and
// records what it is asked in a log (in memory, and appended to the file
// named by QUILLO_STAND_IN_LOG). A test drives it with commands (see
// stand_in_control.h): it raises the events the program handles as a page
// or its user would.
#pragma once

#include <windows.h>
#include <objidl.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/win32/webview2_abi.h"

namespace stand_in {

using namespace webview2;

// ---- COM ----------------------------------------------------------------

// The IUnknown of every stand-in object: it answers IUnknown and the
// interfaces offers() names; the last Release deletes it. Made with one
// reference.
template <class Interface>
class Object : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || offers(riid)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    virtual ~Object() = default;

protected:
    virtual bool offers(REFIID riid) const = 0;

private:
    ULONG refs_ = 1;
};

// One reference to a COM object.
template <class T>
class Ref {
public:
    Ref() = default;
    static Ref adopt(T* raw) {
        Ref r;
        r.ptr_ = raw;
        return r;
    }
    static Ref borrow(T* raw) {
        if (raw) raw->AddRef();
        return adopt(raw);
    }
    Ref(const Ref& o) : ptr_(o.ptr_) {
        if (ptr_) ptr_->AddRef();
    }
    Ref(Ref&& o) noexcept : ptr_(std::exchange(o.ptr_, nullptr)) {}
    Ref& operator=(Ref o) noexcept {
        std::swap(ptr_, o.ptr_);
        return *this;
    }
    ~Ref() {
        if (ptr_) ptr_->Release();
    }
    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

// ---- texts ----------------------------------------------------------------

std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);
// A copy the caller frees with CoTaskMemFree.
LPWSTR task_string(std::wstring_view text);
// A getter's answer: the value (a text as a copy the caller frees), or
// E_POINTER without a place for it.
template <class T, class V>
HRESULT give(T* out, const V& value) {
    if (!out) return E_POINTER;
    *out = T(value);
    return S_OK;
}
inline HRESULT give_text(LPWSTR* out, std::wstring_view text) {
    if (!out) return E_POINTER;
    *out = task_string(text);
    return S_OK;
}
template <class T, class R>
HRESULT give_ref(T** out, const R& ref) {
    if (!out) return E_POINTER;
    if (ref) ref->AddRef();
    *out = ref.get();
    return S_OK;
}
// A text property's setter: a null text is refused.
inline HRESULT take_text(std::wstring& field, LPCWSTR value) {
    if (!value) return E_INVALIDARG;
    field = value;
    return S_OK;
}
// A value as one log field: '%', controls and spaces as %XX.
std::string escaped(std::string_view text);
// The reverse of escaped(), for the text fields of commands.
std::string unescaped(std::string_view text);
// "scheme://host[:port]" of an http or https address, "null" otherwise.
std::wstring origin_of(std::wstring_view uri);
// Whether the address matches a filter pattern ('*' matches any run).
bool matches_pattern(std::wstring_view pattern, std::wstring_view uri);

// ---- the engine's state ------------------------------------------------------

// One line of the log.
void record(const std::string& line);

// Runs the task later from the engine thread's message loop.
void post(std::function<void()> task);
// False (and a log line) when called on another thread than the engine's.
bool on_engine_thread(std::string_view method);

// A method the test made fail: true (and the count goes down) while the
// test's count for it lasts.
bool failing(std::string_view method);

// Which interface versions the objects made from now on offer.
struct Versions {
    int view = 22;        // ICoreWebView2_N: 1, 4 or 22
    int controller = 4;   // ICoreWebView2ControllerN: 1 to 4
    int settings = 9;     // ICoreWebView2SettingsN: 1 to 9
};
Versions& versions();

// The folder downloads are proposed in.
std::wstring download_folder();

class View;
class Controller;

// Every view made, by number (from 1); views stay listed when closed.
std::vector<View*>& views();
View* view_by_number(int number);

// The environment and the controller, made on the engine thread.
ICoreWebView2Environment* make_environment(int number);
void make_controller(ICoreWebView2Environment* environment, HWND parent,
                     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler);
// What an answer the program made says: status, reason, headers and body.
std::string response_text(ICoreWebView2WebResourceResponse* response);

// The events a test raises in a view (stand_in_events.cpp); each writes
// what came of it to the log.
void raise_navigation(View& view, const std::wstring& uri, bool user_initiated);
void raise_frame_navigation(View& view, const std::wstring& uri);
void raise_new_window(View& view, const std::wstring& uri);
void raise_download(View& view, const std::wstring& uri, const std::wstring& file_name);
void raise_web_message(View& view, const std::wstring& source, const std::wstring& text, bool as_string);
void raise_request(View& view, const std::wstring& source, const std::wstring& method, const std::wstring& uri,
                   std::vector<std::pair<std::wstring, std::wstring>> headers, std::string body);

// A registration list of one event: handlers by token.
template <class Handler>
struct Handlers {
    std::map<INT64, Ref<Handler>> list;
    HRESULT add(Handler* handler, EventRegistrationToken* token);
    HRESULT remove(EventRegistrationToken token) {
        list.erase(token.value);
        return S_OK;
    }
    // A copy: a handler may remove itself while it runs.
    std::vector<Ref<Handler>> snapshot() const {
        std::vector<Ref<Handler>> out;
        for (const auto& [token, handler] : list) out.push_back(handler);
        return out;
    }
};
INT64 next_token();
template <class Handler>
HRESULT Handlers<Handler>::add(Handler* handler, EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = next_token();
    list.emplace(token->value, Ref<Handler>::borrow(handler));
    return S_OK;
}

// A request filter of the view.
struct Filter {
    std::wstring pattern;
    WEB_RESOURCE_CONTEXT context;
    // The newer filter with the document source kind reaches every frame;
    // the older one only the page and the frames of its origin.
    bool every_frame;
};

// What the settings hold (the engine's defaults until set).
struct SettingValues {
    std::map<std::string, BOOL> flags;
    BOOL flag(const std::string& name, BOOL fallback) const {
        auto it = flags.find(name);
        return it == flags.end() ? fallback : it->second;
    }
};

// The web view: the address of its page and of the sub-frames loaded in
// it, its scripts, filters and event registrations.
class View final : public Object<ICoreWebView2_22> {
public:
    View(int number, Controller* controller, ICoreWebView2Environment* environment);

    int number;
    int version;
    Controller* controller;  // the controller owns the view; cleared when it closes
    Ref<ICoreWebView2Environment> environment;
    std::wstring source = L"about:blank";
    std::vector<std::wstring> frames;
    std::vector<std::wstring> scripts;
    std::vector<Filter> filters;
    SettingValues settings;
    UINT64 next_navigation = 0;
    Handlers<ICoreWebView2NavigationStartingEventHandler> navigation_starting, frame_navigation_starting;
    Handlers<ICoreWebView2ContentLoadingEventHandler> content_loading;
    Handlers<ICoreWebView2WebMessageReceivedEventHandler> web_message;
    Handlers<ICoreWebView2NewWindowRequestedEventHandler> new_window;
    Handlers<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
    Handlers<ICoreWebView2DownloadStartingEventHandler> download_starting;

    bool closed() const { return controller == nullptr; }
    // "view <n>: " and the text.
    void note(const std::string& text) const;
    // The per-run key the page's scripts carry (found in the injected
    // scripts), or empty.
    std::string page_key() const;
    // Loads the address as the page: its frames go, and the new document
    // starts (content loading).
    void commit(const std::wstring& uri);

    // ICoreWebView2
    HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override;
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
    HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
    HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
    HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler* handler,
                                                 EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_SourceChanged(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_HistoryChanged(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_NavigationCompleted(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(ICoreWebView2NavigationStartingEventHandler* handler,
                                                          EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_PermissionRequested(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_ProcessFailed(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
        LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
    HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
    HRESULT STDMETHODCALLTYPE CapturePreview(CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, UnusedHandler*) override;
    HRESULT STDMETHODCALLTYPE Reload() override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
    HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
    HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, UnusedHandler*) override;
    HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32* value) override;
    HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE GoBack() override;
    HRESULT STDMETHODCALLTYPE GoForward() override;
    HRESULT STDMETHODCALLTYPE GetDevToolsProtocolEventReceiver(LPCWSTR,
                                                               ICoreWebView2DevToolsProtocolEventReceiver**) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* handler,
                                                     EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR* title) override;
    HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override;
    HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override;
    HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override;
    HRESULT STDMETHODCALLTYPE add_ContainsFullScreenElementChanged(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_ContainsFullScreenElementChanged(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE add_WebResourceRequested(ICoreWebView2WebResourceRequestedEventHandler* handler,
                                                       EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(LPCWSTR uri, WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(LPCWSTR uri, WEB_RESOURCE_CONTEXT context) override;
    HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override;
    // ICoreWebView2_2
    HRESULT STDMETHODCALLTYPE add_WebResourceResponseReceived(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_WebResourceResponseReceived(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) override;
    HRESULT STDMETHODCALLTYPE add_DOMContentLoaded(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_DOMContentLoaded(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE get_CookieManager(ICoreWebView2CookieManager**) override;
    HRESULT STDMETHODCALLTYPE get_Environment(ICoreWebView2Environment** environment) override;
    // ICoreWebView2_3
    HRESULT STDMETHODCALLTYPE TrySuspend(UnusedHandler*) override;
    HRESULT STDMETHODCALLTYPE Resume() override;
    HRESULT STDMETHODCALLTYPE get_IsSuspended(BOOL* value) override;
    HRESULT STDMETHODCALLTYPE SetVirtualHostNameToFolderMapping(LPCWSTR, LPCWSTR, HOST_RESOURCE_ACCESS_KIND) override;
    HRESULT STDMETHODCALLTYPE ClearVirtualHostNameToFolderMapping(LPCWSTR) override;
    // ICoreWebView2_4
    HRESULT STDMETHODCALLTYPE add_FrameCreated(UnusedHandler*, EventRegistrationToken*) override;
    HRESULT STDMETHODCALLTYPE remove_FrameCreated(EventRegistrationToken) override;
    HRESULT STDMETHODCALLTYPE add_DownloadStarting(ICoreWebView2DownloadStartingEventHandler* handler,
                                                   EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_DownloadStarting(EventRegistrationToken token) override;
    // ICoreWebView2_5 to _21: nothing the program calls.
#define STAND_IN_SLOT(n) \
    HRESULT STDMETHODCALLTYPE slot_##n() override { return unused(n); }
    STAND_IN_SLOT(77) STAND_IN_SLOT(78) STAND_IN_SLOT(79) STAND_IN_SLOT(80) STAND_IN_SLOT(81) STAND_IN_SLOT(82)
    STAND_IN_SLOT(83) STAND_IN_SLOT(84) STAND_IN_SLOT(85) STAND_IN_SLOT(86) STAND_IN_SLOT(87) STAND_IN_SLOT(88)
    STAND_IN_SLOT(89) STAND_IN_SLOT(90) STAND_IN_SLOT(91) STAND_IN_SLOT(92) STAND_IN_SLOT(93) STAND_IN_SLOT(94)
    STAND_IN_SLOT(95) STAND_IN_SLOT(96) STAND_IN_SLOT(97) STAND_IN_SLOT(98) STAND_IN_SLOT(99) STAND_IN_SLOT(100)
    STAND_IN_SLOT(101) STAND_IN_SLOT(102) STAND_IN_SLOT(103) STAND_IN_SLOT(104) STAND_IN_SLOT(105)
    STAND_IN_SLOT(106) STAND_IN_SLOT(107) STAND_IN_SLOT(108) STAND_IN_SLOT(109) STAND_IN_SLOT(110)
    STAND_IN_SLOT(111) STAND_IN_SLOT(112) STAND_IN_SLOT(113) STAND_IN_SLOT(114) STAND_IN_SLOT(115)
    STAND_IN_SLOT(116) STAND_IN_SLOT(117) STAND_IN_SLOT(118) STAND_IN_SLOT(119) STAND_IN_SLOT(120)
    STAND_IN_SLOT(121) STAND_IN_SLOT(122)
#undef STAND_IN_SLOT
    // ICoreWebView2_22
    HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, WEB_RESOURCE_CONTEXT context, WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;
    HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilterWithRequestSourceKinds(
        LPCWSTR uri, WEB_RESOURCE_CONTEXT context, WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) override;

protected:
    bool offers(REFIID riid) const override;

private:
    // Refuses calls from another thread and after the controller closed.
    HRESULT usable(std::string_view method) const;
    HRESULT unused(int slot) const;
    Ref<ICoreWebView2Settings> settings_object_;
};

}  // namespace stand_in
