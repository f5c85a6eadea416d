// Private to platform/gtk: the page of a hidden web view that shares its web
// process with a view whose first page is still loading waits for that load
// to end, so that the page the user sees does not share the web process's
// first second with a page nobody sees yet. Loop thread only.
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// Notes when the view's first page load ends (finished or failed).
void watch_first_load(WebKitWebView* view);

// Loads url in the view: at once, unless the view is hidden and its process
// peer's first load has not ended; then when it ends (or the peer is gone).
void load_page(WebKitWebView* view, WebKitWebView* peer, const std::string& url, bool hidden);

// The view is shown or given a script: a waiting page starts loading now.
void load_waiting_page(WebKitWebView* view);

// The view navigates elsewhere: a waiting page is dropped.
void drop_waiting_page(WebKitWebView* view);

// Whether the view has a page waiting for its peer's load.
bool page_waiting(WebKitWebView* view);

}  // namespace platform::gtk
