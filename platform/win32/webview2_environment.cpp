// Web view environments: the options object the engine reads the browser
// arguments and the interface language from, and one environment per user
// data folder, made by the first web view and shared by the later ones.
#include <map>
#include <memory>
#include <optional>

#include "platform/win32/webview2_environment.h"
#include "platform/win32/webview2_loader.h"

namespace platform::win32 {

namespace {

using namespace webview2;

constexpr std::string_view LOOP_ENDED = "the event loop ended while the web view was being made";
constexpr std::string_view COM_INIT = "CoInitializeEx";
constexpr std::string_view CREATE_ENVIRONMENT = "CreateCoreWebView2EnvironmentWithOptions";

// The environment options: the strings the host sets, every getter handing
// out a fresh copy the engine frees; null where nothing is set.
class EnvironmentOptions final : public ICoreWebView2EnvironmentOptions {
public:
    EnvironmentOptions(std::optional<std::wstring> arguments, std::optional<std::wstring> language)
        : arguments_(std::move(arguments)), language_(std::move(language)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (!out) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ICoreWebView2EnvironmentOptions)) {
            *out = static_cast<ICoreWebView2EnvironmentOptions*>(this);
            AddRef();
            return S_OK;
        }
        // The later option interfaces keep the engine's defaults.
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override { return get(arguments_, value); }
    HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override { return put(arguments_, value); }
    HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override { return get(language_, value); }
    HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override { return put(language_, value); }
    HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override { return get(target_, value); }
    HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override { return put(target_, value); }
    HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
        if (!allow) return E_POINTER;
        *allow = single_sign_on_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) override {
        single_sign_on_ = allow;
        return S_OK;
    }

private:
    static HRESULT get(const std::optional<std::wstring>& field, LPWSTR* value) {
        if (!value) return E_POINTER;
        *value = task_string(field ? &*field : nullptr);
        return field && !*value ? E_OUTOFMEMORY : S_OK;
    }
    static HRESULT put(std::optional<std::wstring>& field, LPCWSTR value) {
        if (value) field = value;
        else field.reset();
        return S_OK;
    }
    std::optional<std::wstring> arguments_, language_, target_;
    BOOL single_sign_on_ = FALSE;
    std::atomic<ULONG> refs_{1};
};

std::map<std::optional<std::string>, Com<ICoreWebView2Environment>>& environments() {
    static std::map<std::optional<std::string>, Com<ICoreWebView2Environment>> table;  // UI thread only
    return table;
}

// The engine's objects live in a single-threaded apartment on the UI thread.
Status ensure_apartment() {
    static thread_local bool done = false;
    if (done) return ok();
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(hr)) return check(hr, COM_INIT);  // RPC_E_CHANGED_MODE: the thread is multi-threaded
    done = true;
    return ok();
}

}  // namespace

Status webview2_wait(const std::function<bool()>& done) {
    MSG msg;
    while (!done()) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0) {
            PostQuitMessage(int(msg.wParam));  // the loop's own quit request stays for it
            return fail(std::string(LOOP_ENDED));
        }
        if (got < 0) return fail(std::string(LOOP_ENDED));
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return ok();
}

Result<Com<ICoreWebView2Environment>> webview2_environment(const WebViewEnvironment& environment) {
    auto& table = environments();
    if (auto it = table.find(environment.user_data_folder); it != table.end()) return it->second;
    auto loader = webview2_loader();
    if (!loader) return std::unexpected(loader.error());
    if (auto st = ensure_apartment(); !st) return std::unexpected(st.error());

    auto options = Com<ICoreWebView2EnvironmentOptions>::adopt(new EnvironmentOptions(
        wide(environment.browser_arguments),
        environment.language ? std::optional(wide(*environment.language)) : std::nullopt));
    const std::optional<std::wstring> folder =
        environment.user_data_folder ? std::optional(wide(*environment.user_data_folder)) : std::nullopt;

    // Shared with the handler, which the engine may still call after a
    // wait that the loop's end cut short.
    struct Answer {
        bool done = false;
        HRESULT result = E_PENDING;
        Com<ICoreWebView2Environment> environment;
    };
    auto answer = std::make_shared<Answer>();
    auto handler = Handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           ICoreWebView2Environment*>::make(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
        [answer](HRESULT error, ICoreWebView2Environment* env) {
            answer->result = error;
            if (SUCCEEDED(error)) answer->environment = Com<ICoreWebView2Environment>::borrow(env);
            answer->done = true;
            return S_OK;
        });
    if (auto st = check(loader->create_environment(nullptr, folder ? folder->c_str() : nullptr, options.get(),
                                                   handler.get()),
                        CREATE_ENVIRONMENT);
        !st)
        return std::unexpected(st.error());
    if (auto st = webview2_wait([&] { return answer->done; }); !st) return std::unexpected(st.error());
    if (auto st = check(answer->result, CREATE_ENVIRONMENT); !st) return std::unexpected(st.error());
    Com<ICoreWebView2Environment> made = answer->environment;
    if (!made) return std::unexpected(hresult_error(CREATE_ENVIRONMENT, E_POINTER));
    table.emplace(environment.user_data_folder, made);
    return made;
}

}  // namespace platform::win32
