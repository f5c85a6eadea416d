// The events the stand-in raises in a view when a test asks, with the
// argument objects the engine hands to the program's handlers: a page's
// navigation and its frames', a new-window request, a download, a web
// message and a web resource request. What came of each (the program's
// answer, a deferral still open, a request that went on to the network)
// is written to the log.
#include "tests/win32/engine/stand_in_engine.h"

namespace stand_in {

namespace {

// Window class that open_popup registers once and uses for every window the engine opens itself.
constexpr wchar_t POPUP_CLASS[] = L"QuilloStandInPopup";
// The engine reads a request body in small pieces: so does the stand-in's
// stream, so that a reader must ask until the end.
constexpr ULONG BODY_PIECE = 5;
// Every request raised here reports this context; raise_request compares filters against it, and a
// filter sees a request only if it names this context or WEB_RESOURCE_CONTEXT_ALL.
constexpr WEB_RESOURCE_CONTEXT FETCH_CONTEXT = WEB_RESOURCE_CONTEXT(8);

// Narrows the wide text and passes it through escaped, so each address or method in the log
// appears in that escaped form.
std::string quoted(const std::wstring& text) { return escaped(narrow(text)); }

// ---- the deferral of an event ------------------------------------------------------

class Deferral final : public Object<ICoreWebView2Deferral> {
public:
    // The callback is the owning args' finish. Because the args capture a reference to themselves
    // in it, the args stay alive until the deferral completes or is released.
    Deferral(View& view, std::string what, std::function<void()> on_complete)
        : view_(Ref<View>::borrow(&view)), what_(std::move(what)), on_complete_(std::move(on_complete)) {}
    // Completing works once. A second call is written to the log and rejected with
    // ERROR_INVALID_STATE, and a call from another thread gets RPC_E_WRONG_THREAD without changing
    // anything.
    HRESULT STDMETHODCALLTYPE Complete() override {
        if (!on_engine_thread("Complete")) return RPC_E_WRONG_THREAD;
        if (done_) {
            view_->note("deferral of " + what_ + " completed twice");
            return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
        }
        done_ = true;
        // std::exchange empties on_complete_ before the old callback runs, so the reference it
        // held on the args is dropped when the call returns and cannot fire again.
        if (on_complete_) std::exchange(on_complete_, nullptr)();
        return S_OK;
    }
    // Read by after_handlers to tell whether the program already completed the deferral inside its
    // handler.
    bool done() const { return done_; }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2Deferral); }

private:
    Ref<View> view_;
    std::string what_;
    std::function<void()> on_complete_;
    bool done_ = false;
};

// Runs finish once the program is done with the event: at once when it took
// no deferral; a deferral runs it when it completes (in the handler itself,
// or later).
void after_handlers(const View& view, const std::string& what, const Ref<Deferral>& deferral,
                    const std::function<void()>& finish) {
    // With no deferral the outcome is settled now. With a deferral, finish is never called from
    // here, because the deferral's own callback runs the args' finish.
    if (!deferral) {
        finish();
        return;
    }
    // A deferral completed inside a handler has already run finish, so only one still open gets
    // the deferred note. Its outcome is logged later, when Complete is called.
    if (!deferral->done()) view.note(what + ": deferred");
}

// ---- navigation ----------------------------------------------------------------------------

class NavigationArgs final : public Object<ICoreWebView2NavigationStartingEventArgs> {
public:
    // The id is given by navigation_cancelled and is never changed afterwards.
    NavigationArgs(std::wstring uri, bool user, UINT64 id) : uri_(std::move(uri)), user_(user), id_(id) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri, uri_); }
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give(value, user_); }
    // No navigation raised here is ever a redirect.
    HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return give(value, FALSE); }
    HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
    // Any handler may set or clear the flag. Handlers run one after another on the same args, so
    // the last value written decides.
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give(id, id_); }
    bool cancelled() const { return cancel_; }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2NavigationStartingEventArgs); }

private:
    std::wstring uri_;
    BOOL user_;
    UINT64 id_;
    BOOL cancel_ = FALSE;
};

bool navigation_cancelled(View& view, Handlers<ICoreWebView2NavigationStartingEventHandler>& handlers,
                          const std::wstring& uri, bool user) {
    // The id counter is raised before the handlers run, so even a navigation that ends up
    // cancelled uses up an id. If next_navigation was 3, this navigation reports 4.
    auto args = Ref<NavigationArgs>::adopt(new NavigationArgs(uri, user, ++view.next_navigation));
    // Iterating over a snapshot keeps a handler that adds or removes handlers during Invoke from
    // disturbing this loop. Invoke's results are ignored.
    for (auto& handler : handlers.snapshot()) handler->Invoke(&view, args.get());
    return args->cancelled();
}

// ---- new windows ------------------------------------------------------------------------------

LRESULT CALLBACK popup_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The popup needs no behaviour of its own, so every message gets default processing.
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The engine's own window for a request nobody handled.
void open_popup(const std::wstring& uri) {
    // The static initializer registers the class once per process. A class that already exists
    // counts as registered, and if registration fails, no popup window is ever made.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = popup_proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = POPUP_CLASS;
        return RegisterClassExW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    // The new window is 400 by 300, titled with the requested address, and has no owner.
    if (registered)
        CreateWindowExW(0, POPUP_CLASS, uri.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT,
                        400, 300, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

class NewWindowArgs final : public Object<ICoreWebView2NewWindowRequestedEventArgs> {
public:
    // The view is held as a plain pointer, while the args may live on through a deferral.
    NewWindowArgs(View& view, std::wstring uri) : view_(&view), uri_(std::move(uri)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri, uri_); }
    // Whatever the handler puts here, even null, replaces the earlier value. finish later checks
    // it first.
    HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
        new_window_ = Ref<ICoreWebView2>::borrow(window);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override {
        return give_ref(window, new_window_);
    }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    // Every new-window request is reported as user-initiated.
    HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give(value, TRUE); }
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!deferral) return E_POINTER;
        if (failing("GetDeferral")) return E_FAIL;
        // The lambda holds this reference, so the args outlive the event for as long as the
        // deferral is open.
        Ref<NewWindowArgs> self = Ref<NewWindowArgs>::borrow(this);
        deferral_ = Ref<Deferral>::adopt(new Deferral(*view_, what(), [self] { self->finish(); }));
        // The extra AddRef gives the program its own reference to the deferral, while deferral_
        // keeps the one from adopt. A second GetDeferral replaces deferral_ with a fresh deferral.
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

    std::string what() const { return "new-window " + quoted(uri_); }
    const Ref<Deferral>& deferral() const { return deferral_; }
    // The order is fixed: a window the program supplied wins over Handled, and only when neither
    // is set does the engine open its own popup.
    void finish() {
        if (new_window_) {
            view_->note(what() + ": into the program's view");
        } else if (handled_) {
            view_->note(what() + ": handled");
        } else {
            open_popup(uri_);
            view_->note(what() + ": the engine opened a window");
        }
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2NewWindowRequestedEventArgs); }

private:
    View* view_;  // views live as long as the engine
    std::wstring uri_;
    Ref<ICoreWebView2> new_window_;
    BOOL handled_ = FALSE;
    Ref<Deferral> deferral_;
};

// ---- downloads -------------------------------------------------------------------------------------

class Operation final : public Object<ICoreWebView2DownloadOperation> {
public:
    // Only the URI is fixed at construction. DownloadArgs::finish and its posted task fill in
    // path, state and received.
    explicit Operation(std::wstring uri) : uri_(std::move(uri)) {}
    Handlers<ICoreWebView2StateChangedEventHandler> state_changed;
    std::wstring path;
    // Starts in progress and changes once, when the posted write finishes, to completed or
    // interrupted.
    DOWNLOAD_STATE state = DOWNLOAD_STATE_IN_PROGRESS;
    INT64 received = 0;

    // Registration succeeds and returns a token, but the handler is not kept, so bytes-received
    // changes never reach it.
    HRESULT STDMETHODCALLTYPE add_BytesReceivedChanged(UnusedHandler*, EventRegistrationToken* t) override {
        return quiet(t);
    }
    // Any token is accepted, since nothing was stored for it.
    HRESULT STDMETHODCALLTYPE remove_BytesReceivedChanged(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_EstimatedEndTimeChanged(UnusedHandler*, EventRegistrationToken* t) override {
        return quiet(t);
    }
    HRESULT STDMETHODCALLTYPE remove_EstimatedEndTimeChanged(EventRegistrationToken) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE add_StateChanged(ICoreWebView2StateChangedEventHandler* handler,
                                               EventRegistrationToken* token) override {
        return state_changed.add(handler, token);
    }
    HRESULT STDMETHODCALLTYPE remove_StateChanged(EventRegistrationToken token) override {
        return state_changed.remove(token);
    }
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri, uri_); }
    HRESULT STDMETHODCALLTYPE get_ContentDisposition(LPWSTR* value) override { return give_text(value, L""); }
    HRESULT STDMETHODCALLTYPE get_MimeType(LPWSTR* value) override { return give_text(value, L"application/octet-stream"); }
    // The total is always -1, whatever is written.
    HRESULT STDMETHODCALLTYPE get_TotalBytesToReceive(INT64* value) override { return give(value, -1); }
    HRESULT STDMETHODCALLTYPE get_BytesReceived(INT64* value) override { return give(value, received); }
    HRESULT STDMETHODCALLTYPE get_EstimatedEndTime(LPWSTR* value) override { return give_text(value, L""); }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* value) override { return give_text(value, path); }
    HRESULT STDMETHODCALLTYPE get_State(DOWNLOAD_STATE* value) override { return give(value, state); }
    HRESULT STDMETHODCALLTYPE get_InterruptReason(DOWNLOAD_INTERRUPT_REASON* value) override { return give(value, DOWNLOAD_INTERRUPT_REASON_NONE); }
    // Cancel, Pause and Resume succeed but change no state, so the posted write still runs.
    HRESULT STDMETHODCALLTYPE Cancel() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Pause() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Resume() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_CanResume(BOOL* value) override { return give(value, FALSE); }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2DownloadOperation); }

private:
    // Gives a fresh token without storing anything. The only failure is a null token pointer.
    static HRESULT quiet(EventRegistrationToken* token) {
        if (!token) return E_POINTER;
        token->value = next_token();
        return S_OK;
    }
    std::wstring uri_;
};

class DownloadArgs final : public Object<ICoreWebView2DownloadStartingEventArgs> {
public:
    // path is the default target that raise_download builds from the download folder and the file
    // name. Handlers may replace it through put_ResultFilePath before finish reads it.
    DownloadArgs(View& view, Ref<Operation> operation, std::wstring uri, std::wstring path)
        : view_(&view), operation_(std::move(operation)), uri_(std::move(uri)), path_(std::move(path)) {}
    HRESULT STDMETHODCALLTYPE get_DownloadOperation(ICoreWebView2DownloadOperation** out) override {
        return give_ref(out, operation_);
    }
    HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* cancel) override { return give(cancel, cancel_); }
    HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
        cancel_ = cancel;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResultFilePath(LPWSTR* path) override { return give_text(path, path_); }
    HRESULT STDMETHODCALLTYPE put_ResultFilePath(LPCWSTR path) override { return take_text(path_, path); }
    HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return give(handled, handled_); }
    HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
        handled_ = handled;
        return S_OK;
    }
    // This works the same way as the new-window GetDeferral: the lambda's self reference keeps the
    // args alive, and the extra AddRef is the program's own reference.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!deferral) return E_POINTER;
        if (failing("GetDeferral")) return E_FAIL;
        Ref<DownloadArgs> self = Ref<DownloadArgs>::borrow(this);
        deferral_ = Ref<Deferral>::adopt(new Deferral(*view_, what(), [self] { self->finish(); }));
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }

    std::string what() const { return "download " + quoted(uri_); }
    const Ref<Deferral>& deferral() const { return deferral_; }
    // Cancel wins over everything else: a cancelled download writes no file, and its StateChanged
    // handlers never run. Handled is recorded but not consulted here.
    void finish() {
        if (cancel_) {
            view_->note(what() + ": cancelled");
            return;
        }
        // Copying the chosen path into the operation makes the operation's ResultFilePath report
        // it and gives the posted task the file to write.
        operation_->path = path_;
        view_->note(what() + ": to " + quoted(path_));
        // Local copies are captured because the posted task runs after this call returns, and it
        // must not depend on the args still being alive.
        Ref<Operation> operation = operation_;
        Ref<View> view = Ref<View>::borrow(view_);
        const std::string done = what();
        // The transfer ends later, from the loop.
        post([operation, view, done] {
            const std::string content = "stand-in download\n";
            // CREATE_ALWAYS replaces an existing file, and a share mode of 0 makes the open fail
            // while another handle holds the file. Either failure ends the download as
            // interrupted.
            HANDLE file = CreateFileW(operation->path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            DWORD written = 0;
            const bool saved = file != INVALID_HANDLE_VALUE &&
                               WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
            // On success, received is the 18 bytes of the content line. On failure it is 0, and
            // the state tells the two outcomes apart.
            operation->received = saved ? INT64(written) : 0;
            operation->state = saved ? DOWNLOAD_STATE_COMPLETED : DOWNLOAD_STATE_INTERRUPTED;
            view->note(done + (saved ? ": completed" : ": interrupted"));
            // StateChanged handlers run once, after state and received are set, so a handler that
            // reads them sees the final values. The event args passed are null.
            for (auto& handler : operation->state_changed.snapshot()) handler->Invoke(operation.get(), nullptr);
        });
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2DownloadStartingEventArgs); }

private:
    View* view_;
    Ref<Operation> operation_;
    std::wstring uri_, path_;
    BOOL cancel_ = FALSE, handled_ = FALSE;
    Ref<Deferral> deferral_;
};

// ---- web messages ----------------------------------------------------------------------------------

std::wstring json_string(const std::wstring& text) {
    std::wstring out = L"\"";
    for (wchar_t c : text) {
        if (c == L'"' || c == L'\\') {
            out += L'\\';
            out += c;
        } else if (c < 0x20) {
            wchar_t code[8];
            swprintf(code, 8, L"\\u%04x", unsigned(c));
            out += code;
        } else {
            out += c;
        }
    }
    return out + L"\"";
}

class MessageArgs final : public Object<ICoreWebView2WebMessageReceivedEventArgs> {
public:
    // When as_string is false, the text is taken to be JSON already and is handed out unchanged.
    MessageArgs(std::wstring source, std::wstring text, bool as_string)
        : source_(std::move(source)), text_(std::move(text)), as_string_(as_string) {}
    HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return give_text(source, source_); }
    // A string message is turned into a JSON string here on each call, while any other message is
    // returned as given.
    HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override { return give_text(json, as_string_ ? json_string(text_) : text_); }
    // The out pointer is nulled before the check, so a message that is not a string leaves the
    // caller with null and E_INVALIDARG.
    HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        if (!as_string_) return E_INVALIDARG;
        *text = task_string(text_);
        return S_OK;
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2WebMessageReceivedEventArgs); }

private:
    std::wstring source_, text_;
    bool as_string_;
};

// ---- web resource requests ------------------------------------------------------------------------

using HeaderList = std::vector<std::pair<std::wstring, std::wstring>>;

// Header names compare without regard to case, so Origin and origin count as the same header.
bool same_name(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

class HeaderIterator final : public Object<ICoreWebView2HttpHeadersCollectionIterator> {
public:
    // The iterator owns a copy of the list it was given. Later changes to the headers object do
    // not reach it.
    explicit HeaderIterator(HeaderList headers) : headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
        if (!name || !value) return E_POINTER;
        // Past the last header, reading the current one fails with the bounds error and sets
        // neither output.
        if (at_ >= headers_.size()) return HRESULT(0x8000000BL);  // E_BOUNDS
        *name = task_string(headers_[at_].first);
        *value = task_string(headers_[at_].second);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override { return give(has, at_ < headers_.size()); }
    // With two headers, the first MoveNext moves at_ to 1 and reports true, the second moves it to
    // 2 and reports false, and further calls stay at 2 and report false.
    HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has_next) override {
        if (!has_next) return E_POINTER;
        if (at_ < headers_.size()) ++at_;
        *has_next = at_ < headers_.size();
        return S_OK;
    }

protected:
    bool offers(REFIID riid) const override {
        return IsEqualIID(riid, IID_ICoreWebView2HttpHeadersCollectionIterator);
    }

private:
    HeaderList headers_;
    std::size_t at_ = 0;
};

class RequestHeaders final : public Object<ICoreWebView2HttpRequestHeaders> {
public:
    explicit RequestHeaders(HeaderList headers) : headers(std::move(headers)) {}
    // This is kept public so that Request::header_names can list the names in their current order.
    HeaderList headers;

    // If several headers share the name, the first in list order is returned. A missing name gives
    // null and ERROR_NOT_FOUND.
    HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override {
        if (!name || !value) return E_POINTER;
        for (const auto& [n, v] : headers)
            if (same_name(n, name)) {
                *value = task_string(v);
                return S_OK;
            }
        *value = nullptr;
        return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
    }
    // The iterator walks only the headers matching the name, in list order. An absent name gives
    // an empty iterator, not an error.
    HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** out) override {
        if (!name || !out) return E_POINTER;
        HeaderList named;
        for (const auto& h : headers)
            if (same_name(h.first, name)) named.push_back(h);
        *out = new HeaderIterator(std::move(named));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override {
        if (!name || !value) return E_POINTER;
        *value = FALSE;
        for (const auto& h : headers)
            if (same_name(h.first, name)) *value = TRUE;
        return S_OK;
    }
    // Every header of that name, in any case, is removed first, so exactly one remains. It moves
    // to the end of the list, which changes the order header_names reports.
    HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override {
        if (!name || !value) return E_POINTER;
        RemoveHeader(name);
        headers.emplace_back(name, value);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override {
        if (!name) return E_POINTER;
        std::erase_if(headers, [&](const auto& h) { return same_name(h.first, name); });
        return S_OK;
    }
    // The iterator walks a copy taken now.
    HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** out) override {
        if (!out) return E_POINTER;
        *out = new HeaderIterator(headers);
        return S_OK;
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2HttpRequestHeaders); }
};

// The request body, handed out a few bytes per read; a stream the test made
// fail stops with a read fault after its first piece.
class BodyStream final : public Object<IStream> {
public:
    BodyStream(std::string data, bool fails) : data_(std::move(data)), fails_(fails) {}
    // Each read gives at most BODY_PIECE bytes. For an 11-byte body and a 100-byte buffer,
    // successive reads return 5, 5 and 1 bytes, then 0 bytes with S_FALSE. A read that asks for 0
    // bytes gets S_OK.
    HRESULT STDMETHODCALLTYPE Read(void* into, ULONG wanted, ULONG* got) override {
        ULONG n = 0;
        // A failing stream gives its first piece and then faults on every read, as long as the
        // position is past 0. Seeking back to 0 lets one more piece through.
        if (fails_ && pos_ > 0) {
            if (got) *got = 0;
            return STG_E_READFAULT;
        }
        if (pos_ < data_.size()) {
            n = ULONG(std::min<std::size_t>({wanted, BODY_PIECE, data_.size() - pos_}));
            memcpy(into, data_.data() + pos_, n);
            pos_ += n;
        }
        if (got) *got = n;
        return n == 0 && wanted > 0 ? S_FALSE : S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* at) override {
        // Any origin other than SET or CUR counts from the end. Seeking beyond the end is allowed,
        // and reads from there return no bytes.
        LONGLONG base = origin == STREAM_SEEK_SET ? 0 : origin == STREAM_SEEK_CUR ? LONGLONG(pos_) : LONGLONG(data_.size());
        LONGLONG next = base + move.QuadPart;
        if (next < 0) return STG_E_INVALIDFUNCTION;
        pos_ = std::size_t(next);
        if (at) at->QuadPart = pos_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return STG_E_ACCESSDENIED; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Revert() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return STG_E_INVALIDFUNCTION; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override {
        return STG_E_INVALIDFUNCTION;
    }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD) override {
        if (!stat) return E_POINTER;
        *stat = STATSTG{};
        stat->type = STGTY_STREAM;
        // An upload's length is not known before it is read.
        stat->cbSize.QuadPart = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

protected:
    bool offers(REFIID riid) const override {
        // Answers to both IStream and ISequentialStream, since Read belongs to the sequential
        // part.
        return IsEqualIID(riid, IID_IStream) || IsEqualIID(riid, IID_ISequentialStream);
    }

private:
    std::string data_;
    std::size_t pos_ = 0;
    bool fails_;
};

class Request final : public Object<ICoreWebView2WebResourceRequest> {
public:
    Request(std::wstring uri, std::wstring method, Ref<IStream> content, Ref<RequestHeaders> headers)
        : uri_(std::move(uri)), method_(std::move(method)), content_(std::move(content)), headers_(std::move(headers)) {}
    HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri, uri_); }
    HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override { return take_text(uri_, uri); }
    HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give_text(method, method_); }
    HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override { return take_text(method_, method); }
    HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override {
        return give_ref(content, content_);
    }
    // A handler may swap in its own body stream or clear it with null. finish does not read the
    // body either way.
    HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override {
        content_ = Ref<IStream>::borrow(content);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
        return give_ref(headers, headers_);
    }
    const std::wstring& uri() const { return uri_; }
    // The header names a request that went on to the network carried.
    std::string header_names() const {
        std::string names;
        for (const auto& h : headers_->headers) names += (names.empty() ? "" : ",") + narrow(h.first);
        return names;
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2WebResourceRequest); }

private:
    std::wstring uri_, method_;
    Ref<IStream> content_;
    Ref<RequestHeaders> headers_;
};

class RequestArgs final : public Object<ICoreWebView2WebResourceRequestedEventArgs> {
public:
    RequestArgs(View& view, Ref<Request> request, std::string what)
        : view_(&view), request_(std::move(request)), what_(std::move(what)) {}
    HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
        return give_ref(out, request_);
    }
    HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** out) override {
        return give_ref(out, response_);
    }
    // The response is accepted only on the engine thread and when the test is not failing this
    // call. A handler may replace it, and the last accepted value is what finish reports.
    HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
        if (!on_engine_thread("put_Response")) return RPC_E_WRONG_THREAD;
        if (failing("put_Response")) return E_FAIL;
        response_ = Ref<ICoreWebView2WebResourceResponse>::borrow(response);
        return S_OK;
    }
    // The out pointer is nulled before a failure can return. Otherwise this matches the other
    // deferrals: self-reference in the lambda, and an extra AddRef for the program.
    HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override {
        if (!deferral) return E_POINTER;
        *deferral = nullptr;
        if (failing("GetDeferral")) return E_FAIL;
        Ref<RequestArgs> self = Ref<RequestArgs>::borrow(this);
        deferral_ = Ref<Deferral>::adopt(new Deferral(*view_, what_, [self] { self->finish(); }));
        deferral_->AddRef();
        *deferral = deferral_.get();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ResourceContext(WEB_RESOURCE_CONTEXT* context) override { return give(context, FETCH_CONTEXT); }

    const Ref<Deferral>& deferral() const { return deferral_; }
    // With a response the request never reaches the network, so the log shows that response.
    // Without one it logs the header names the request went out with, after any changes handlers
    // made.
    void finish() {
        if (response_) view_->note(what_ + ": answered " + response_text(response_.get()));
        else view_->note(what_ + ": reached the network with headers " + escaped(request_->header_names()));
    }

protected:
    bool offers(REFIID riid) const override { return IsEqualIID(riid, IID_ICoreWebView2WebResourceRequestedEventArgs); }

private:
    View* view_;
    Ref<Request> request_;
    std::string what_;
    Ref<ICoreWebView2WebResourceResponse> response_;
    Ref<Deferral> deferral_;
};

// Whether a document of that address is in the view now: its page, or a
// frame loaded in it.
bool document_present(const View& view, const std::wstring& source) {
    // Matching is by exact string against the page's address and every frame added by
    // raise_frame_navigation.
    if (source == view.source) return true;
    for (const auto& frame : view.frames)
        if (frame == source) return true;
    return false;
}

}  // namespace

// A navigation that is not cancelled is committed as the view's page. A cancelled one leaves the
// view as it was.
void raise_navigation(View& view, const std::wstring& uri, bool user_initiated) {
    if (navigation_cancelled(view, view.navigation_starting, uri, user_initiated)) {
        view.note("navigation " + quoted(uri) + ": cancelled");
        return;
    }
    view.commit(uri);
}

// Frame navigations are always raised as not user-initiated, and they use the view's frame
// handlers, not its page handlers.
void raise_frame_navigation(View& view, const std::wstring& uri) {
    if (navigation_cancelled(view, view.frame_navigation_starting, uri, false)) {
        view.note("frame " + quoted(uri) + ": cancelled");
        return;
    }
    // Recording the frame is what later lets document_present accept messages and requests whose
    // source is this frame.
    view.frames.push_back(uri);
    view.note("frame " + quoted(uri) + ": loaded");
}

void raise_new_window(View& view, const std::wstring& uri) {
    auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(view, uri));
    for (auto& handler : view.new_window.snapshot()) handler->Invoke(&view, args.get());
    // The lambda holds a reference, so the args survive until after_handlers is done, although it
    // does not call finish when a deferral was taken.
    after_handlers(view, args->what(), args->deferral(), [args] { args->finish(); });
}

void raise_download(View& view, const std::wstring& uri, const std::wstring& file_name) {
    auto operation = Ref<Operation>::adopt(new Operation(uri));
    // The default target is the file name inside the download folder. A handler may change it
    // before finish.
    auto args = Ref<DownloadArgs>::adopt(new DownloadArgs(view, operation, uri, download_folder() + L"\\" + file_name));
    // Views below version 4 raise no DownloadStarting at all. Only the engine's own download is
    // logged, and no file is written.
    if (view.version < 4) {
        view.note(args->what() + ": the engine's own download");
        return;
    }
    for (auto& handler : view.download_starting.snapshot()) handler->Invoke(&view, args.get());
    // finish runs now, or when the deferral completes. Either way, the file is written later from
    // the loop.
    after_handlers(view, args->what(), args->deferral(), [args] { args->finish(); });
}

void raise_web_message(View& view, const std::wstring& source, const std::wstring& text, bool as_string) {
    const std::string what = "message from " + quoted(source);
    // A message from an address that is neither the page nor a loaded frame is dropped before the
    // setting is even checked.
    if (!document_present(view, source)) {
        view.note(what + ": no such document");
        return;
    }
    // When the setting was never set it counts as on.
    if (!view.settings.flag("IsWebMessageEnabled", TRUE)) {
        view.note(what + ": web messages are off");
        return;
    }
    auto args = Ref<MessageArgs>::adopt(new MessageArgs(source, text, as_string));
    const auto handlers = view.web_message.snapshot();
    for (auto& handler : handlers) handler->Invoke(&view, args.get());
    // The count comes from the same snapshot the loop used, so it counts handlers that were
    // actually invoked, even if handlers were added or removed meanwhile.
    view.note(what + ": delivered to " + std::to_string(handlers.size()) + " handlers");
}

void raise_request(View& view, const std::wstring& source, const std::wstring& method, const std::wstring& uri,
                   HeaderList headers, std::string body) {
    const std::string what = "request " + quoted(method) + " " + quoted(uri) + " from " + quoted(source);
    if (!document_present(view, source)) {
        view.note(what + ": no such document");
        return;
    }
    bool has_origin = false;
    // An Origin header the test supplied, in any case, is kept as it is. Otherwise one is derived
    // from the source and added at the end.
    for (const auto& h : headers) has_origin = has_origin || same_name(h.first, L"Origin");
    if (!has_origin) headers.emplace_back(L"Origin", origin_of(source));
    Ref<IStream> content;
    // An empty body leaves content null, so get_Content hands out no stream. Whether the stream
    // fails is decided now, when the request is raised.
    if (!body.empty()) content = Ref<IStream>::adopt(new BodyStream(std::move(body), failing("Read")));
    auto request = Ref<Request>::adopt(
        new Request(uri, method, content, Ref<RequestHeaders>::adopt(new RequestHeaders(std::move(headers)))));
    auto args = Ref<RequestArgs>::adopt(new RequestArgs(view, request, what));

    // The older filter does not see the requests of a frame of another
    // origin than the page's.
    const bool same_origin = source == view.source || origin_of(source) == origin_of(view.source);
    bool seen = false;
    // One matching filter is enough. It needs a pattern matching the URI, a context of ALL or this
    // request's context, and either every_frame or a same-origin source.
    for (const Filter& f : view.filters)
        if (matches_pattern(f.pattern, uri) && (f.context == WEB_RESOURCE_CONTEXT_ALL || f.context == FETCH_CONTEXT) &&
            (f.every_frame || same_origin))
            seen = true;
    const auto handlers = view.resource_requested.snapshot();
    // A request no filter sees, or one raised with no handlers, goes straight to finish and is
    // logged as reaching the network with its headers.
    if (!seen || handlers.empty()) {
        args->finish();
        return;
    }
    for (auto& handler : handlers) handler->Invoke(&view, args.get());
    after_handlers(view, what, args->deferral(), [args] { args->finish(); });
}

}  // namespace stand_in
