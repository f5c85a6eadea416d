// The stand-in's environment, controller, web view and settings: what the
// program calls while it makes, places, shows, navigates and closes a web
// view. The controller's content is a child window of the program's
// window, sized, shown and hidden as the controller is told.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>

#include "tests/win32/engine/stand_in_engine.h"

namespace stand_in {

namespace {

// Window class of each controller's content window; make_content registers it once per process.
constexpr wchar_t CONTENT_CLASS[] = L"QuilloStandInContent";

// Logs a wide string that may be null, writing (null) instead of an empty value.
std::string text_of(LPCWSTR text) { return text ? narrow(text) : std::string("(null)"); }

std::string number_text(std::intptr_t n) { return std::to_string(n); }

// The settings object: every property kept, the engine's defaults until set.
class Settings final : public Object<ICoreWebView2Settings9> {
public:
    // Keeps a pointer to its view, whose settings store holds the flag values, and the version
    // that limits which Settings interfaces are offered.
    Settings(View& view, int version) : view_(&view), version_(version) {}

// Each getter reads the view's stored value, or the default listed here when the flag was never
// set. Each setter checks the thread, logs "setting Name 1" or "setting Name 0" and stores the
// value on the view.
#define STAND_IN_FLAG(Name, fallback)                                          \
    HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override {               \
        if (!value) return E_POINTER;                                          \
        *value = view_->settings.flag(#Name, fallback);                        \
        return S_OK;                                                           \
    }                                                                          \
    HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override {                \
        if (!on_engine_thread("put_" #Name)) return RPC_E_WRONG_THREAD;        \
        view_->note(std::string("setting " #Name " ") + (value ? "1" : "0"));  \
        view_->settings.flags[#Name] = value;                                  \
        return S_OK;                                                           \
    }
    // With these defaults, every flag is on except password autosave and non-client region
    // support.
    STAND_IN_FLAG(IsScriptEnabled, TRUE)
    STAND_IN_FLAG(IsWebMessageEnabled, TRUE)
    STAND_IN_FLAG(AreDefaultScriptDialogsEnabled, TRUE)
    STAND_IN_FLAG(IsStatusBarEnabled, TRUE)
    STAND_IN_FLAG(AreDevToolsEnabled, TRUE)
    STAND_IN_FLAG(AreDefaultContextMenusEnabled, TRUE)
    STAND_IN_FLAG(AreHostObjectsAllowed, TRUE)
    STAND_IN_FLAG(IsZoomControlEnabled, TRUE)
    STAND_IN_FLAG(IsBuiltInErrorPageEnabled, TRUE)
    STAND_IN_FLAG(AreBrowserAcceleratorKeysEnabled, TRUE)
    STAND_IN_FLAG(IsPasswordAutosaveEnabled, FALSE)
    STAND_IN_FLAG(IsGeneralAutofillEnabled, TRUE)
    STAND_IN_FLAG(IsPinchZoomEnabled, TRUE)
    STAND_IN_FLAG(IsSwipeNavigationEnabled, TRUE)
    STAND_IN_FLAG(IsReputationCheckingRequired, TRUE)
    STAND_IN_FLAG(IsNonClientRegionSupportEnabled, FALSE)
#undef STAND_IN_FLAG
    HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR* value) override { return give_text(value, user_agent_); }
    // Unlike the flags, the user agent is kept on this object and is set without a thread check; a
    // null value becomes empty.
    HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR value) override {
        view_->note("setting UserAgent " + escaped(text_of(value)));
        user_agent_ = value ? value : L"";
        return S_OK;
    }
    // Writes are accepted and ignored, and the getter always reports 0.
    HRESULT STDMETHODCALLTYPE get_HiddenPdfToolbarItems(std::int32_t* value) override { return give(value, 0); }
    HRESULT STDMETHODCALLTYPE put_HiddenPdfToolbarItems(std::int32_t) override { return S_OK; }

protected:
    // version_ is how many interfaces of the chain are offered, oldest first. Example: version 3
    // answers Settings, Settings2 and Settings3 and refuses Settings4 through Settings9.
    bool offers(REFIID riid) const override {
        const IID* chain[] = {&IID_ICoreWebView2Settings,  &IID_ICoreWebView2Settings2, &IID_ICoreWebView2Settings3,
                              &IID_ICoreWebView2Settings4, &IID_ICoreWebView2Settings5, &IID_ICoreWebView2Settings6,
                              &IID_ICoreWebView2Settings7, &IID_ICoreWebView2Settings8, &IID_ICoreWebView2Settings9};
        for (int v = 1; v <= version_; ++v)
            if (IsEqualIID(riid, *chain[v - 1])) return true;
        return false;
    }

private:
    View* view_;  // the view holds the settings
    int version_;
    // get_UserAgent returns this until put_UserAgent replaces it.
    std::wstring user_agent_ = L"Mozilla/5.0 (Windows NT 10.0; Win64; x64) stand-in";
};

// The content window has no behaviour of its own; it lets a test see a child of the program's
// window being placed, shown, hidden and focused.
LRESULT CALLBACK content_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The class is registered once per process by a static initialiser, and an already registered
// class counts as success. The window starts visible at zero size until put_Bounds moves it. Null
// comes back if the class could not be registered or the window could not be created.
HWND make_content(HWND parent) {
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = content_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = CONTENT_CLASS;
        wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, CONTENT_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP, 0, 0, 0, 0,
                           parent, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// Example: a rectangle from (10,20) to (810,620) is logged as "10,20,810,620".
std::string rect_text(const RECT& r) {
    return number_text(r.left) + "," + number_text(r.top) + "," + number_text(r.right) + "," + number_text(r.bottom);
}

}  // namespace

// The controller: the content window in the program's window, and the view.
class Controller final : public Object<ICoreWebView2Controller4> {
public:
    // Reads the controller version from versions() at creation, so a runtime command changes only
    // controllers made later. The view is created with the given number, and its first log line
    // records the parent window's handle, class and title and the content window's handle.
    Controller(int number, ICoreWebView2Environment* environment, HWND parent)
        : parent_(parent), content_(make_content(parent)), version_(versions().controller) {
        view_ = Ref<View>::adopt(new View(number, this, environment));
        wchar_t title[256] = {}, window_class[256] = {};
        GetWindowTextW(parent, title, 256);
        GetClassNameW(parent, window_class, 256);
        view_->note("created parent=" + number_text(reinterpret_cast<std::intptr_t>(parent)) +
                    " class=" + escaped(narrow(window_class)) + " title=" + escaped(narrow(title)) +
                    " content=" + number_text(reinterpret_cast<std::intptr_t>(content_)));
    }
    // Destroying the controller closes the view as Close would, but without Close's log line.
    ~Controller() override { close_view(); }

    HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override {
        if (auto hr = usable("get_IsVisible"); FAILED(hr)) return hr;
        if (!visible) return E_POINTER;
        *visible = visible_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override {
        if (auto hr = usable("put_IsVisible"); FAILED(hr)) return hr;
        visible_ = visible;
        view_->note(std::string("put_IsVisible ") + (visible ? "1" : "0"));
        // SW_SHOWNA shows the content without activating it, so the program's active window is
        // unchanged. visible_ is updated even when the content window is already gone.
        if (IsWindow(content_)) ShowWindow(content_, visible ? SW_SHOWNA : SW_HIDE);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override {
        if (auto hr = usable("get_Bounds"); FAILED(hr)) return hr;
        if (!bounds) return E_POINTER;
        *bounds = bounds_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override {
        if (auto hr = usable("put_Bounds"); FAILED(hr)) return hr;
        bounds_ = bounds;
        // MoveWindow takes a width and a height, so they are derived from the rectangle: bounds
        // 10,20,810,620 give an 800 by 600 window at (10,20) in the parent's client area.
        view_->note("put_Bounds " + rect_text(bounds));
        if (IsWindow(content_))
            MoveWindow(content_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
        return S_OK;
    }
    // Read without usable, so the zoom can still be read after Close.
    HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override { return give(zoom, zoom_); }
    HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override {
        if (auto hr = usable("put_ZoomFactor"); FAILED(hr)) return hr;
        // Only stored: no ZoomFactorChanged is raised and the content window is not scaled.
        zoom_ = zoom;
        return S_OK;
    }
    // Registrations for events this controller never raises still get a fresh token, so the
    // program can remove them later.
    HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(UnusedHandler*, EventRegistrationToken* token) override {
        return quiet_token(token);
    }
    HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override {
        // Bounds come first; if they fail, the zoom is left unchanged.
        if (auto hr = put_Bounds(bounds); FAILED(hr)) return hr;
        return put_ZoomFactor(zoom);
    }
    HRESULT STDMETHODCALLTYPE MoveFocus(MOVE_FOCUS_REASON reason) override {
        if (auto hr = usable("MoveFocus"); FAILED(hr)) return hr;
        view_->note("MoveFocus " + number_text(reason));
        // The engine gives its content the keyboard focus; a hidden window
        // is not shown by it.
        if (IsWindow(content_)) SetFocus(content_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(UnusedHandler*, EventRegistrationToken* t) override {
        return quiet_token(t);
    }
    HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_GotFocus(UnusedHandler*, EventRegistrationToken* t) override { return quiet_token(t); }
    HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_LostFocus(UnusedHandler*, EventRegistrationToken* t) override { return quiet_token(t); }
    HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(UnusedHandler*, EventRegistrationToken* t) override {
        return quiet_token(t);
    }
    HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override { return S_OK; }
    // Answers the last parent given, even after Close.
    HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override { return give(parent, parent_); }
    HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override {
        if (auto hr = usable("put_ParentWindow"); FAILED(hr)) return hr;
        parent_ = parent;
        // SetParent moves the content window under the new parent; bounds_ is kept but not
        // reapplied.
        if (IsWindow(content_)) SetParent(content_, parent);
        view_->note("put_ParentWindow " + number_text(reinterpret_cast<std::intptr_t>(parent)));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override {
        if (auto hr = usable("NotifyParentWindowPositionChanged"); FAILED(hr)) return hr;
        view_->note("NotifyParentWindowPositionChanged");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Close() override {
        // Close checks only the thread, not usable, so a second Close is logged as such and still
        // succeeds.
        if (!on_engine_thread("Close")) return RPC_E_WRONG_THREAD;
        if (closed_) {
            view_->note("Close again");
            return S_OK;
        }
        view_->note("Close");
        close_view();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override {
        if (auto hr = usable("get_CoreWebView2"); FAILED(hr)) return hr;
        return give_ref(web_view, view_);
    }
    // The default is opaque white; COLOR's fields are logged in A,R,G,B order.
    HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COLOR* value) override { return give(value, background_); }
    HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COLOR value) override {
        if (auto hr = usable("put_DefaultBackgroundColor"); FAILED(hr)) return hr;
        background_ = value;
        view_->note("put_DefaultBackgroundColor " + number_text(value.A) + "," + number_text(value.R) + "," +
                    number_text(value.G) + "," + number_text(value.B));
        return S_OK;
    }
    // The scale stays at 1.0 and writes to it are ignored, as are writes to the monitor-scale and
    // bounds-mode settings below.
    HRESULT STDMETHODCALLTYPE get_RasterizationScale(double* scale) override { return give(scale, 1.0); }
    HRESULT STDMETHODCALLTYPE put_RasterizationScale(double) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_ShouldDetectMonitorScaleChanges(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE put_ShouldDetectMonitorScaleChanges(BOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_RasterizationScaleChanged(UnusedHandler*, EventRegistrationToken* t) override {
        return quiet_token(t);
    }
    HRESULT STDMETHODCALLTYPE remove_RasterizationScaleChanged(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_BoundsMode(BOUNDS_MODE* mode) override { return give(mode, BOUNDS_MODE{}); }
    HRESULT STDMETHODCALLTYPE put_BoundsMode(BOUNDS_MODE) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* value) override { return give(value, external_drop_); }
    HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL value) override {
        if (auto hr = usable("put_AllowExternalDrop"); FAILED(hr)) return hr;
        external_drop_ = value;
        view_->note(std::string("put_AllowExternalDrop ") + (value ? "1" : "0"));
        return S_OK;
    }

protected:
    // Controller versions 1 to 4 map onto the four interfaces; version 2, for example, offers
    // Controller and Controller2 only.
    bool offers(REFIID riid) const override {
        const IID* chain[] = {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                              &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4};
        for (int v = 1; v <= version_; ++v)
            if (IsEqualIID(riid, *chain[v - 1])) return true;
        return false;
    }

private:
    // Fails with RPC_E_WRONG_THREAD off the engine thread and with ERROR_INVALID_STATE after
    // Close, logging the method's name in the second case so a test can spot late calls.
    HRESULT usable(std::string_view method) const {
        if (!on_engine_thread(method)) return RPC_E_WRONG_THREAD;
        if (closed_) {
            view_->note("call after Close: " + std::string(method));
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        return S_OK;
    }
    // Static: it touches no controller state, only the shared token counter.
    static HRESULT quiet_token(EventRegistrationToken* token) {
        if (!token) return E_POINTER;
        token->value = next_token();
        return S_OK;
    }
    // Runs at most once, from Close or the destructor. It clears the view's pointer back to this
    // controller and destroys the content window, taking it out of the program's window.
    void close_view() {
        if (closed_) return;
        closed_ = true;
        view_->controller = nullptr;
        if (IsWindow(content_)) DestroyWindow(content_);
        content_ = nullptr;
    }

    HWND parent_;
    // Null after close_view; IsWindow guards every use, since destroying the parent also destroys
    // this child.
    HWND content_;
    // Fixed at creation; offers uses it.
    int version_;
    Ref<View> view_;
    RECT bounds_{};
    // Starts visible, matching the content window's WS_VISIBLE style.
    BOOL visible_ = TRUE;
    BOOL external_drop_ = TRUE;
    double zoom_ = 1.0;
    COLOR background_{255, 255, 255, 255};
    // Set once by close_view and never cleared.
    bool closed_ = false;
};

namespace {

// The environment: controllers and response objects.
class Environment final : public Object<ICoreWebView2Environment> {
public:
    // Keeps only its number, for log lines; it holds no list of its controllers.
    explicit Environment(int number) : number_(number) {}

    HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
        HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override {
        // The call is logged before the handler and parent are checked, so a test also sees
        // rejected attempts. A parent that is not a window is refused at once; otherwise the
        // controller is made later from the message loop.
        if (!on_engine_thread("CreateCoreWebView2Controller")) return RPC_E_WRONG_THREAD;
        record("environment " + std::to_string(number_) + ": CreateCoreWebView2Controller parent=" +
               number_text(reinterpret_cast<std::intptr_t>(parent)));
        if (!handler) return E_POINTER;
        if (!IsWindow(parent)) return E_INVALIDARG;
        make_controller(this, parent, handler);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                        ICoreWebView2WebResourceResponse** response) override;
    // The same fixed version string that GetAvailableCoreWebView2BrowserVersionString reports.
    HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override { return give_text(version, L"120.0.2210.91"); }
    HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(UnusedHandler*, EventRegistrationToken* token) override {
        if (!token) return E_POINTER;
        token->value = next_token();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return S_OK; }

protected:
    // Only the first environment interface is offered, whatever versions() says.
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2Environment); }

private:
    int number_;
};

// An answer the program made for a request.
class Response final : public Object<ICoreWebView2WebResourceResponse> {
public:
    // Keeps the stream, status, reason and raw header text as the program passed them.
    Response(IStream* content, int status, std::wstring reason, std::wstring headers)
        : content_(Ref<IStream>::borrow(content)), status_(status), reason_(std::move(reason)),
          headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_ref(content, content_);
    }
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = Ref<IStream>::borrow(content);
        return S_OK;
    }
    // Header objects are not offered; the raw header text is used only by describe.
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override { return give(status, status_); }
    HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override {
        status_ = status;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* phrase) override { return give_text(phrase, reason_); }
    // A null phrase is stored as empty.
    HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR phrase) override {
        reason_ = phrase ? phrase : L"";
        return S_OK;
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2WebResourceResponse); }

private:
    Ref<IStream> content_;
    int status_;
    std::wstring reason_;
    std::wstring headers_;

public:
    // Status, reason, headers and body, for the log.
    std::string describe() const {
        // Reads the body from the start on each call, so describe can be called any number of
        // times, but it leaves the stream at its end. Reading stops at the first failed read or at
        // a read of 0 bytes.
        std::string body;
        if (content_) {
            LARGE_INTEGER start{};
            content_->Seek(start, STREAM_SEEK_SET, nullptr);
            char chunk[4096];
            for (;;) {
                ULONG read = 0;
                HRESULT hr = content_->Read(chunk, sizeof chunk, &read);
                body.append(chunk, read);
                if (FAILED(hr) || read == 0) break;
            }
        }
        std::string headers = narrow(headers_);
        // Header lines are joined with '|' before escaping. Example: "A: 1\r\nB: 2" becomes
        // "A:%201|B:%202".
        for (std::size_t at = 0; (at = headers.find("\r\n", at)) != std::string::npos;) headers.replace(at, 2, "|");
        return std::to_string(status_) + " reason=" + escaped(narrow(reason_)) + " headers=" + escaped(headers) +
               " body=" + escaped(body);
    }
};

// The out pointer is cleared before the failure check, so a failure set by a fail command leaves
// it null and returns E_OUTOFMEMORY. A null reason or null headers become empty strings.
HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
    if (!on_engine_thread("CreateWebResourceResponse")) return RPC_E_WRONG_THREAD;
    if (!response) return E_POINTER;
    *response = nullptr;
    if (failing("CreateWebResourceResponse")) return E_OUTOFMEMORY;
    *response = new Response(content, status, reason ? reason : L"", headers ? headers : L"");
    return S_OK;
}

}  // namespace

// What a response says, for the log: status, reason, headers and body.
std::string response_text(ICoreWebView2WebResourceResponse* made) {
    return static_cast<Response*>(made)->describe();  // only the stand-in's own responses exist
}

// Called from the task posted by CreateCoreWebView2EnvironmentWithOptions, with that environment's
// number.
ICoreWebView2Environment* make_environment(int number) { return new Environment(number); }

void make_controller(ICoreWebView2Environment* environment, HWND parent,
                     ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
    // The task holds the handler and the environment until the message loop runs it.
    auto kept_handler = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::borrow(handler);
    auto kept_environment = Ref<ICoreWebView2Environment>::borrow(environment);
    post([kept_handler, kept_environment, parent] {
        // Checked again when the task runs, because the parent may be destroyed between the
        // request and the task; the program then gets E_ABORT and no controller.
        if (!IsWindow(parent)) {
            record("controller not made: the parent window is gone");
            kept_handler->Invoke(E_ABORT, nullptr);
            return;
        }
        // The number is computed when the task runs and is the view's position in views() plus
        // one, because the View constructor appends the view; view_by_number then finds it under
        // this number.
        const int number = int(views().size()) + 1;
        auto controller = Ref<ICoreWebView2Controller>::adopt(new Controller(number, kept_environment.get(), parent));
        kept_handler->Invoke(S_OK, controller.get());
    });
}

// ---- the view --------------------------------------------------------------

View::View(int n, Controller* owner, ICoreWebView2Environment* made_by)
    : number(n), version(versions().view), controller(owner),
      environment(Ref<ICoreWebView2Environment>::borrow(made_by)) {
    // The settings object takes the settings version current when the view is made.
    settings_object_ = Ref<ICoreWebView2Settings>::adopt(new Settings(*this, versions().settings));
    // Appended so that commands can name the view by its number or as last.
    views().push_back(this);
    AddRef();  // the list of views keeps each view
}

// Every view log line starts "view N: ", so a test can pick out one view's lines.
void View::note(const std::string& text) const { record("view " + std::to_string(number) + ": " + text); }

// The script literal at the text's start ('...' or "..."), decoded; none
// when it is not one.
static std::optional<std::string> script_literal(std::string_view text) {
    if (text.empty() || (text[0] != '\'' && text[0] != '"')) return std::nullopt;
    const char quote = text[0];
    std::string out;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == quote) return out;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i >= text.size()) return std::nullopt;
        const char e = text[i];
        const std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : 0;
        if (digits) {
            // Refuses when fewer than the needed number of hex digits remain in the text.
            if (i + digits >= text.size()) return std::nullopt;
            const unsigned long code = std::strtoul(std::string(text.substr(i + 1, digits)).c_str(), nullptr, 16);
            out += narrow(std::wstring(1, wchar_t(code)));
            i += digits;
        } else {
            out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
        }
    }
    return std::nullopt;
}

// Searches the document-created scripts in the order they were added and returns the literal after
// the first "var key = " that parses. Example: a script containing var key = 'k1'; gives k1. When
// no script has one, the key is empty.
std::string View::page_key() const {
    // The call sender keeps the key in a variable of its own.
    constexpr std::string_view KEY_VARIABLE = "var key = ";
    for (const auto& script : scripts) {
        const std::string text = narrow(script);
        const auto at = text.find(KEY_VARIABLE);
        if (at == std::string::npos) continue;
        if (auto key = script_literal(std::string_view(text).substr(at + KEY_VARIABLE.size()))) return *key;
    }
    return {};
}

void View::commit(const std::wstring& uri) {
    source = uri;
    // The previous page's frames are dropped before the ContentLoading handlers run, so a handler
    // already sees the new page.
    frames.clear();
    note("loaded " + escaped(narrow(uri)));
    // The arguments (an error page, the navigation's id) are not declared
    // here; no handler of the program reads them.
    for (auto& handler : content_loading.snapshot()) handler->Invoke(this, nullptr);
}

// View version 4 or more adds ICoreWebView2_2 to _4, and 22 or more adds ICoreWebView2_22 as well.
// Example: version 10 offers the base interface and _2 to _4, but not _22.
bool View::offers(REFIID riid) const {
    if (IsEqualIID(riid, IID_ICoreWebView2)) return true;
    if (version >= 4 && (IsEqualIID(riid, IID_ICoreWebView2_2) || IsEqualIID(riid, IID_ICoreWebView2_3) ||
                         IsEqualIID(riid, IID_ICoreWebView2_4)))
        return true;
    return version >= 22 && IsEqualIID(riid, IID_ICoreWebView2_22);
}

// Same rules as the controller's usable: the wrong thread gives RPC_E_WRONG_THREAD, and a closed
// view logs the method and gives ERROR_INVALID_STATE.
HRESULT View::usable(std::string_view method) const {
    if (!on_engine_thread(method)) return RPC_E_WRONG_THREAD;
    if (closed()) {
        note("call after Close: " + std::string(method));
        return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    return S_OK;
}

// Logs the slot number of a method this view does not implement and returns E_NOTIMPL.
HRESULT View::unused(int slot) const {
    note("unexpected call of slot " + std::to_string(slot));
    return E_NOTIMPL;
}

HRESULT View::get_Settings(ICoreWebView2Settings** out) {
    if (auto hr = usable("get_Settings"); FAILED(hr)) return hr;
    return give_ref(out, settings_object_);
}

HRESULT View::get_Source(LPWSTR* uri) {
    // Only the thread is checked, so the last source can still be read after Close. The string is
    // a CoTaskMem copy that the caller frees.
    if (!on_engine_thread("get_Source")) return RPC_E_WRONG_THREAD;
    if (!uri) return E_POINTER;
    *uri = task_string(source);
    return S_OK;
}

HRESULT View::Navigate(LPCWSTR uri) {
    // A null URI is refused after the usable check but before anything is logged. The navigation
    // is raised later from the message loop, never inside this call, and the task skips it if the
    // view was closed in the meantime.
    if (auto hr = usable("Navigate"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    note("Navigate " + escaped(narrow(uri)));
    Ref<View> self = Ref<View>::borrow(this);
    std::wstring target = uri;
    post([self, target] {
        if (!self->closed()) raise_navigation(*self.get(), target, false);
    });
    return S_OK;
}

HRESULT View::NavigateToString(LPCWSTR html) {
    if (auto hr = usable("NavigateToString"); FAILED(hr)) return hr;
    // Only the length is logged; no navigation or event follows.
    note("NavigateToString " + std::to_string(html ? wcslen(html) : 0) + " characters");
    return S_OK;
}

// Adding a handler needs a usable view and is logged. Removing one checks only the thread, so
// handlers can still be removed after Close.
#define STAND_IN_EVENT(Name, list, Handler)                                                  \
    HRESULT View::add_##Name(Handler* handler, EventRegistrationToken* token) {              \
        if (auto hr = usable("add_" #Name); FAILED(hr)) return hr;                           \
        note("add_" #Name);                                                                  \
        return list.add(handler, token);                                                     \
    }                                                                                        \
    HRESULT View::remove_##Name(EventRegistrationToken token) {                              \
        if (!on_engine_thread("remove_" #Name)) return RPC_E_WRONG_THREAD;                   \
        return list.remove(token);                                                           \
    }
STAND_IN_EVENT(NavigationStarting, navigation_starting, ICoreWebView2NavigationStartingEventHandler)
STAND_IN_EVENT(ContentLoading, content_loading, ICoreWebView2ContentLoadingEventHandler)
STAND_IN_EVENT(FrameNavigationStarting, frame_navigation_starting, ICoreWebView2NavigationStartingEventHandler)
STAND_IN_EVENT(WebMessageReceived, web_message, ICoreWebView2WebMessageReceivedEventHandler)
STAND_IN_EVENT(NewWindowRequested, new_window, ICoreWebView2NewWindowRequestedEventHandler)
STAND_IN_EVENT(WebResourceRequested, resource_requested, ICoreWebView2WebResourceRequestedEventHandler)
STAND_IN_EVENT(DownloadStarting, download_starting, ICoreWebView2DownloadStartingEventHandler)
#undef STAND_IN_EVENT

// Events the program may register for but the stand-in never raises.
#define STAND_IN_QUIET_EVENT(Name)                                                               \
    HRESULT View::add_##Name(UnusedHandler*, EventRegistrationToken* token) {                    \
        if (auto hr = usable("add_" #Name); FAILED(hr)) return hr;                               \
        if (!token) return E_POINTER;                                                            \
        token->value = next_token();                                                             \
        return S_OK;                                                                             \
    }                                                                                            \
    HRESULT View::remove_##Name(EventRegistrationToken) { return S_OK; }
STAND_IN_QUIET_EVENT(SourceChanged)
STAND_IN_QUIET_EVENT(HistoryChanged)
STAND_IN_QUIET_EVENT(NavigationCompleted)
STAND_IN_QUIET_EVENT(FrameNavigationCompleted)
STAND_IN_QUIET_EVENT(ScriptDialogOpening)
STAND_IN_QUIET_EVENT(PermissionRequested)
STAND_IN_QUIET_EVENT(ProcessFailed)
STAND_IN_QUIET_EVENT(DocumentTitleChanged)
STAND_IN_QUIET_EVENT(ContainsFullScreenElementChanged)
STAND_IN_QUIET_EVENT(WindowCloseRequested)
STAND_IN_QUIET_EVENT(WebResourceResponseReceived)
STAND_IN_QUIET_EVENT(DOMContentLoaded)
STAND_IN_QUIET_EVENT(FrameCreated)
#undef STAND_IN_QUIET_EVENT

HRESULT View::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
    // Scripts are kept so that page_key can search them. A script's id is its 1-based position, as
    // text, and the completion handler, if one is given, receives that id later from the message
    // loop.
    if (auto hr = usable("AddScriptToExecuteOnDocumentCreated"); FAILED(hr)) return hr;
    if (!script) return E_INVALIDARG;
    scripts.push_back(script);
    const std::wstring id = std::to_wstring(scripts.size());
    note("AddScriptToExecuteOnDocumentCreated " + std::to_string(wcslen(script)) + " characters");
    if (handler) {
        auto kept = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::borrow(handler);
        post([kept, id] { kept->Invoke(S_OK, id.c_str()); });
    }
    return S_OK;
}

// Accepted without effect: page_key still sees the script, and later ids keep counting from the
// full list.
HRESULT View::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) { return S_OK; }

// Logs the script and, later from the loop, looks for window.open('...') with a single-quoted URL;
// on an open view, a match raises a new-window request for that URL. A completion handler, when
// given, always gets S_OK and the JSON result null.
HRESULT View::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
    if (auto hr = usable("ExecuteScript"); FAILED(hr)) return hr;
    if (!script) return E_INVALIDARG;
    note("ExecuteScript " + escaped(narrow(script)));
    Ref<View> self = Ref<View>::borrow(this);
    // The handler may be null; the task checks before invoking it.
    auto kept = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::borrow(handler);
    const std::wstring text = script;
    post([self, kept, text] {
        // The one thing a script does here: a page opening a window.
        static const std::wregex OPEN(LR"(window\.open\('([^']*)'\))");
        std::wsmatch m;
        if (!self->closed() && std::regex_search(text, m, OPEN)) raise_new_window(*self.get(), m[1]);
        if (kept) kept->Invoke(S_OK, L"null");
    });
    return S_OK;
}

HRESULT View::CapturePreview(CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*, UnusedHandler*) { return E_NOTIMPL; }
// Only logged; no navigation events follow.
HRESULT View::Reload() {
    if (auto hr = usable("Reload"); FAILED(hr)) return hr;
    note("Reload");
    return S_OK;
}
// Messages to the page are logged, not delivered.
HRESULT View::PostWebMessageAsJson(LPCWSTR json) {
    if (auto hr = usable("PostWebMessageAsJson"); FAILED(hr)) return hr;
    note("PostWebMessageAsJson " + escaped(text_of(json)));
    return S_OK;
}
HRESULT View::PostWebMessageAsString(LPCWSTR text) {
    if (auto hr = usable("PostWebMessageAsString"); FAILED(hr)) return hr;
    note("PostWebMessageAsString " + escaped(text_of(text)));
    return S_OK;
}
HRESULT View::CallDevToolsProtocolMethod(LPCWSTR, LPCWSTR, UnusedHandler*) { return E_NOTIMPL; }
// Reports the id of this process.
HRESULT View::get_BrowserProcessId(UINT32* value) {
    if (!value) return E_POINTER;
    *value = GetCurrentProcessId();
    return S_OK;
}
// No history is kept: back and forward are always false, and GoBack and GoForward do nothing.
HRESULT View::get_CanGoBack(BOOL* value) {
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
}
HRESULT View::get_CanGoForward(BOOL* value) { return get_CanGoBack(value); }
HRESULT View::GoBack() { return S_OK; }
HRESULT View::GoForward() { return S_OK; }
HRESULT View::GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) {
    return E_NOTIMPL;
}
HRESULT View::Stop() { return S_OK; }
// On success the title is an empty CoTaskMem string, never null.
HRESULT View::get_DocumentTitle(LPWSTR* title) {
    if (!title) return E_POINTER;
    *title = task_string(L"");
    return S_OK;
}
// Logged without a thread or closed check; nothing is kept.
HRESULT View::AddHostObjectToScript(LPCWSTR name, VARIANT*) {
    note("AddHostObjectToScript " + escaped(text_of(name)));
    return S_OK;
}
HRESULT View::RemoveHostObjectFromScript(LPCWSTR) { return S_OK; }
HRESULT View::OpenDevToolsWindow() {
    note("OpenDevToolsWindow");
    return S_OK;
}
HRESULT View::get_ContainsFullScreenElement(BOOL* value) {
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
}

// Filters added here have every_frame false, so only RemoveWebResourceRequestedFilter removes
// them.
HRESULT View::AddWebResourceRequestedFilter(LPCWSTR uri, WEB_RESOURCE_CONTEXT context) {
    if (auto hr = usable("AddWebResourceRequestedFilter"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    note("AddWebResourceRequestedFilter " + escaped(narrow(uri)) + " " + std::to_string(context));
    filters.push_back({uri, context, false});
    return S_OK;
}
HRESULT View::RemoveWebResourceRequestedFilter(LPCWSTR uri, WEB_RESOURCE_CONTEXT context) {
    if (!uri) return E_INVALIDARG;
    // Removes each filter without every_frame whose pattern matches exactly, case included, and
    // whose context matches. A call that matches nothing is not an error, and there is no thread
    // check.
    std::erase_if(filters, [&](const Filter& f) { return !f.every_frame && f.pattern == uri && f.context == context; });
    return S_OK;
}
HRESULT View::AddWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, WEB_RESOURCE_CONTEXT context,
                                                                  WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    if (auto hr = usable("AddWebResourceRequestedFilterWithRequestSourceKinds"); FAILED(hr)) return hr;
    if (!uri) return E_INVALIDARG;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%X", unsigned(kinds));
    // The kinds are logged in hex, for example 0x1 or 0x1F. Kinds without the document bit are
    // logged but add no filter.
    note("AddWebResourceRequestedFilterWithRequestSourceKinds " + escaped(narrow(uri)) + " " +
         std::to_string(context) + " " + hex);
    // The document kind (1) covers the page and every frame in it.
    if (unsigned(kinds) & 1u) filters.push_back({uri, context, true});
    return S_OK;
}
HRESULT View::RemoveWebResourceRequestedFilterWithRequestSourceKinds(LPCWSTR uri, WEB_RESOURCE_CONTEXT context,
                                                                     WEB_RESOURCE_REQUEST_SOURCE_KINDS) {
    if (!uri) return E_INVALIDARG;
    // Removes only every_frame filters. The kinds argument is ignored, so any kinds value removes
    // a filter with a matching pattern and context.
    std::erase_if(filters, [&](const Filter& f) { return f.every_frame && f.pattern == uri && f.context == context; });
    return S_OK;
}

HRESULT View::NavigateWithWebResourceRequest(ICoreWebView2WebResourceRequest*) { return E_NOTIMPL; }
HRESULT View::get_CookieManager(ICoreWebView2CookieManager**) { return E_NOTIMPL; }
// Answers the environment that made this view, even after Close.
HRESULT View::get_Environment(ICoreWebView2Environment** out) {
    return give_ref(out, environment);
}
// Suspension is not modelled: TrySuspend is not implemented, Resume does nothing and the view
// never reports being suspended.
HRESULT View::TrySuspend(UnusedHandler*) { return E_NOTIMPL; }
HRESULT View::Resume() { return S_OK; }
HRESULT View::get_IsSuspended(BOOL* value) {
    if (!value) return E_POINTER;
    *value = FALSE;
    return S_OK;
}
// Only the host name is logged; no mapping is kept, and clearing one does nothing.
HRESULT View::SetVirtualHostNameToFolderMapping(LPCWSTR host, LPCWSTR, HOST_RESOURCE_ACCESS_KIND) {
    note("SetVirtualHostNameToFolderMapping " + escaped(text_of(host)));
    return S_OK;
}
HRESULT View::ClearVirtualHostNameToFolderMapping(LPCWSTR) { return S_OK; }

}  // namespace stand_in
