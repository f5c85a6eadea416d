// Private to platform/gtk: a page whose load fails (the server down, no
// network) shows the engine's error page with the reason, and is loaded again
// when the network changes and after a growing pause, until it loads.
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// Watches the view's main-frame loads for as long as the view lives.
void retry_failed_loads(WebKitWebView* view);

}  // namespace platform::gtk
