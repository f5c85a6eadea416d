// Private to platform/gtk: when web views start loading their pages. A page
// that may wait (native::PageStart::AfterLoadingPages) starts once every page
// that was loading has finished its first load, so that a hidden window does
// not compete with the page a person is waiting to see; it starts at once
// when its window is shown or runs a script first (a window that is only
// revealed or focused has been shown, or never waited).
#pragma once

#include <string>

typedef struct _WebKitWebView WebKitWebView;

namespace platform::gtk {

// Loads url in the view now, or later when may_wait and other pages are
// still on their first load.
void page_start(WebKitWebView* view, const std::string& url, bool may_wait);
// The view's waiting page, if it has one, starts now.
void page_start_waiting(WebKitWebView* view);
// The view is sent elsewhere: its waiting page never starts.
void page_forget_waiting(WebKitWebView* view);

}  // namespace platform::gtk
