// The page-load steps of the start-up trace.
#include "platform/gtk/load_trace.h"

#include <webkit2/webkit2.h>

#include <string>

#include "platform/trace.h"

namespace platform::gtk {
namespace {

// Each of the four load events gets its own words; the return after the switch covers any other
// value of the enum.
const char* load_step(WebKitLoadEvent event) {
    switch (event) {
    case WEBKIT_LOAD_STARTED: return "load started";
    case WEBKIT_LOAD_REDIRECTED: return "load redirected";
    case WEBKIT_LOAD_COMMITTED: return "load committed";
    case WEBKIT_LOAD_FINISHED: return "load finished";
    }
    return "load";
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    const char* uri = webkit_web_view_get_uri(view);
    // A view with no URI yet gives an empty name, so the step then reads "page : load started".
    trace_step(std::string("page ") + (uri ? uri : "") + ": " + load_step(event));
}

}  // namespace

void trace_page_loads(WebKitWebView* view) {
    // Whether the trace is on is checked once, here: a trace turned on later adds no steps for
    // this view.
    if (trace_on()) g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
}

}  // namespace platform::gtk
