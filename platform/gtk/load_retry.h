// Private to platform/gtk: a page whose load fails (the server down, no
// network) shows the engine's error page with the reason, and is loaded again
// when the network changes and after a growing pause, until it loads. A page
// whose web process ends abnormally is loaded again too, with one line on
// standard error.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// Watches the view's main-frame loads for as long as the view lives.
void retry_failed_loads(WebKitWebView* view);

}  // namespace platform::gtk
