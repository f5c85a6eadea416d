// A stand-in for the engine's loader library, built under the loader's file
// name beside the test that loads it. The runtime test's answer is set by
// the test; an environment request records what it was given (folder,
// browser arguments, language, read through the host's options object as
// the engine reads them) and is answered from the message loop, as the
// engine answers, with the result the test chose.
#include <windows.h>

#include <string>

#include "platform/win32/webview2_abi.h"
#include "tests/win32/loader_stub/loader_stub.h"

namespace {

using namespace webview2;

HRESULT version_result = S_OK;
const wchar_t* version_text = L"120.0.2210.91";
HRESULT environment_result = S_OK;
IUnknown* environment_object = nullptr;
LoaderStubRecord record;
ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* pending = nullptr;

std::wstring take(LPWSTR text, bool& present) {
    present = text != nullptr;
    std::wstring out = text ? text : L"";
    if (text) CoTaskMemFree(text);
    return out;
}

void CALLBACK answer(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    auto* handler = pending;
    pending = nullptr;
    if (!handler) return;
    handler->Invoke(environment_result, SUCCEEDED(environment_result)
                                            ? reinterpret_cast<ICoreWebView2Environment*>(environment_object)
                                            : nullptr);
    handler->Release();
}

}  // namespace

extern "C" {

__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    *version = nullptr;
    if (version_text) {
        const std::size_t bytes = (wcslen(version_text) + 1) * sizeof(wchar_t);
        *version = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        memcpy(*version, version_text, bytes);
    }
    return version_result;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    ++record.creations;
    record.browser_folder_given = browser_folder != nullptr;
    record.user_data_folder_given = user_data_folder != nullptr;
    record.user_data_folder = user_data_folder ? user_data_folder : L"";
    LPWSTR text = nullptr;
    record.options_given = options != nullptr;
    if (options) {
        options->get_AdditionalBrowserArguments(&text);
        record.arguments = take(text, record.arguments_given);
        text = nullptr;
        options->get_Language(&text);
        record.language = take(text, record.language_given);
        // The options object must survive the call: the engine may read it later.
        options->AddRef();
        options->Release();
    }
    if (!handler) return E_POINTER;
    handler->AddRef();
    pending = handler;
    SetTimer(nullptr, 0, 0, answer);
    return S_OK;
}

__declspec(dllexport) LoaderStubRecord* loader_stub_control(HRESULT version, const wchar_t* text, HRESULT environment,
                                                            IUnknown* made) {
    version_result = version;
    version_text = text;
    environment_result = environment;
    environment_object = made;
    return &record;
}

}  // extern "C"
