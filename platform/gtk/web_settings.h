// Private to platform/gtk: the web view environment on WebKitGTK.
#pragma once

#include "platform/error.h"
#include "platform/web_view.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// The web context of the environment's user data folder (the engine's
// default context without one); the first call for a folder gives it the
// environment's interface language and proxy.
Result<WebKitWebContext*> web_environment(const WebViewEnvironment& environment);

// Gives a new web view its settings in their order (the first error is
// returned), autoplay, and the file-drop rule; on_event receives the drag
// events of a view that keeps drops from its page.
Status web_view_apply(WebKitWebView* view, const WebViewOptions& options);

// Keeps dropped files from the page and reports them as the window's drag
// events (platform/gtk/drop.cpp).
void drop_events_install(WebKitWebView* view, std::function<void(const WindowEvent&)> on_event);

}  // namespace platform::gtk
