// Private to platform/win32: the engine's environments, one per user data
// folder, and waiting on the UI thread for the engine's asynchronous calls.
#pragma once

#include <functional>

#include "platform/error.h"
#include "platform/web_view.h"
#include "platform/win32/webview2_com.h"

namespace platform::win32 {

// The environment of the user data folder: made on first use with the
// environment's browser arguments and interface language (the engine's
// default folder without one), reused afterwards. UI thread; runs the
// message loop until the engine has answered.
Result<Com<webview2::ICoreWebView2Environment>> webview2_environment(const WebViewEnvironment& environment);

// Runs the UI thread's messages until done() holds. The engine answers its
// asynchronous calls through the message loop, so the thread must not block.
// An error when the loop is asked to end meanwhile (the request is kept).
Status webview2_wait(const std::function<bool()>& done);

}  // namespace platform::win32
