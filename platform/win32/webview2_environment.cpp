// Web view environments: the options object the engine reads the browser
// arguments and the interface language from, and one environment per user
// data folder, made by the first web view and shared by the later ones.
#include <map>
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
// out a fresh copy the engine frees; null where nothing is set. The later
// option interfaces are not offered: they keep the engine's defaults.
class EnvironmentOptions final : public ComObject<EnvironmentOptions, ICoreWebView2EnvironmentOptions> {
public:
    EnvironmentOptions(std::optional<std::wstring> arguments, std::optional<std::wstring> language)
        : ComObject(IID_ICoreWebView2EnvironmentOptions),
          arguments_(std::move(arguments)),
          language_(std::move(language)) {}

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

    auto made = webview2_await<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, ICoreWebView2Environment>(
        IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, CREATE_ENVIRONMENT,
        [&](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
            return loader->create_environment(nullptr, folder ? folder->c_str() : nullptr, options.get(), handler);
        });
    if (!made) return std::unexpected(made.error());
    table.emplace(environment.user_data_folder, *made);
    return made;
}

}  // namespace platform::win32
