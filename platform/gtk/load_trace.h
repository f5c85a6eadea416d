// Private to platform/gtk: the start-up trace's steps of a web view's page
// loads (platform/trace.h).
#pragma once

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// While the trace is on, every load of the view's main frame adds its
// started, committed and finished steps, named after the page.
void trace_page_loads(WebKitWebView* view);

}  // namespace platform::gtk
