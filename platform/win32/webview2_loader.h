// Private to platform/win32: the engine's loader library, loaded at run time
// so that the program starts on a machine without it.
#pragma once

#include "platform/error.h"
#include "platform/win32/webview2_abi.h"

namespace platform::win32 {

struct WebView2Loader {
    webview2::CreateEnvironmentWithOptionsFn create_environment = nullptr;
    webview2::GetAvailableBrowserVersionFn available_browser_version = nullptr;
};

// The loader's functions, looked up once (any thread); an error when the
// library or one of its functions is missing.
Result<WebView2Loader> webview2_loader();

}  // namespace platform::win32
