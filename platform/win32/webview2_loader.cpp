// The engine's loader library and the runtime test made with it: the
// installed, self-updating runtime is available when the loader reports its
// version for no browser folder. The user's interface language comes from
// the system's user-interface language.
#include <mutex>

#include <fmt/format.h>

#include "platform/native.h"
#include "platform/web_view.h"
#include "platform/win32/webview2_com.h"
#include "platform/win32/webview2_loader.h"

namespace platform::win32 {

namespace {

constexpr std::string_view LOADER_MISSING = "the web view loader library cannot be loaded (error {})";
constexpr std::string_view LOADER_FUNCTION_MISSING = "the web view loader library has no function {}";

Result<WebView2Loader> load() {
    // Only the program's own folder and the system folder are searched: a
    // library of that name in the working directory is never loaded.
    HMODULE module = LoadLibraryExW(webview2::LOADER_LIBRARY, nullptr,
                                    LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!module) return fail(fmt::format(fmt::runtime(LOADER_MISSING), GetLastError()));
    WebView2Loader loader;
    loader.create_environment = reinterpret_cast<webview2::CreateEnvironmentWithOptionsFn>(
        reinterpret_cast<void*>(GetProcAddress(module, webview2::CREATE_ENVIRONMENT_WITH_OPTIONS)));
    loader.available_browser_version = reinterpret_cast<webview2::GetAvailableBrowserVersionFn>(
        reinterpret_cast<void*>(GetProcAddress(module, webview2::GET_AVAILABLE_BROWSER_VERSION)));
    for (auto [found, name] : {std::pair{loader.create_environment != nullptr, webview2::CREATE_ENVIRONMENT_WITH_OPTIONS},
                               std::pair{loader.available_browser_version != nullptr,
                                         webview2::GET_AVAILABLE_BROWSER_VERSION}})
        if (!found) {
            FreeLibrary(module);
            return fail(fmt::format(fmt::runtime(LOADER_FUNCTION_MISSING), name));
        }
    return loader;  // the library stays loaded for the life of the process
}

}  // namespace

Result<WebView2Loader> webview2_loader() {
    static std::once_flag once;
    static Result<WebView2Loader> loader = fail("");
    std::call_once(once, [] { loader = load(); });
    return loader;
}

}  // namespace platform::win32

namespace platform::native {

bool web_view_runtime_available() {
    auto loader = win32::webview2_loader();
    if (!loader) return false;
    LPWSTR version = nullptr;
    HRESULT hr = loader->available_browser_version(nullptr, &version);
    // A success without a version names no runtime either.
    const bool found = SUCCEEDED(hr) && version && *version;
    if (version) CoTaskMemFree(version);
    return found;
}

std::optional<std::string> user_interface_locale() {
    wchar_t name[LOCALE_NAME_CAPACITY] = {};
    const LCID lcid = MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT);
    if (LCIDToLocaleName(lcid, name, int(LOCALE_NAME_CAPACITY), LOCALE_ALLOW_NEUTRAL_NAMES) == 0) return std::nullopt;
    return win32::narrow(name);
}

}  // namespace platform::native
