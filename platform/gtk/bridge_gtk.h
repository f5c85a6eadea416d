// Private to platform/gtk: the page bridge's two transports in WebKitGTK.
#pragma once

#include "platform/native.h"

typedef struct _WebKitWebContext WebKitWebContext;
typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace platform::gtk {

// Serves the IPC origin's private scheme in every web view of the context.
void bridge_register_scheme(WebKitWebContext* context);
// The run's key for the context's web processes (web_extension/messages.h):
// set before the context's first view is made, so that every process of the
// context starts knowing it.
void bridge_set_context_key(WebKitWebContext* context, const std::string& key);
std::string bridge_context_key(WebKitWebContext* context);
// Gives the view its page scripts (before any page script, in every frame)
// and the web-message handler, and routes the view's requests to the IPC
// origin to the callbacks. The window's ipc object is the web-process
// extension's.
void bridge_attach_view(WebKitWebView* view, WebKitUserContentManager* content,
                        const native::WebViewCallbacks& callbacks);

// Shared by the two transports' files: the view's bridge callbacks, and a
// text posted by the main frame's document handed on with that document's
// address.
void bridge_store_view_callbacks(WebKitWebView* view, const native::WebViewCallbacks& callbacks);
void bridge_web_message(WebKitWebView* view, const std::string& text, const std::string& page);
// A new top-level document of the view committed.
void bridge_page_committed(WebKitWebView* view);

}  // namespace platform::gtk
