// The web view steps of window_build. Private to platform/core.
#pragma once

#include "platform/core/objects.h"
#include "platform/web_view.h"

namespace platform::detail {

// The runtime test, once, when the event loop has started (app_run).
void record_runtime_test(AppObject& app);

// Everything the backend needs to make a window's web view, in the order of
// the build: without a runtime the missing-runtime dialog is shown until the
// user closes it and the build fails; then the user data folder, the browser
// arguments, the environment of that folder (reused when one exists), the
// settings and the file-drop rule. UI thread.
Result<WebViewOptions> prepare_web_view(const AppHandle& app, const WindowDefinition& def);

}  // namespace platform::detail
