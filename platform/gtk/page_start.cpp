// Page starts: the views on their first load, and the pages that wait for
// them. Loop thread only, like every web view.
#include "platform/gtk/page_start.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/trace.h"

namespace platform::gtk {
namespace {

struct Waiting {
    WebKitWebView* view;
    std::string url;
};

struct Pages {
    std::vector<WebKitWebView*> first_loads;  // started, not finished yet
    std::vector<Waiting> waiting;             // in the order their windows were made
};

Pages& pages() {
    static Pages p;  // lives as long as the process
    return p;
}

void load_now(WebKitWebView* view, const std::string& url);

// The last first load has ended: the waiting pages start, in order.
void start_waiting_pages() {
    auto& p = pages();
    if (!p.first_loads.empty()) return;
    auto waiting = std::exchange(p.waiting, {});
    for (auto& w : waiting) load_now(w.view, w.url);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event != WEBKIT_LOAD_FINISHED) return;  // a failed load finishes too
    if (std::erase(pages().first_loads, view) == 0) return;
    start_waiting_pages();
}

void on_view_gone(gpointer, GObject* gone) {
    auto* view = reinterpret_cast<WebKitWebView*>(gone);
    page_forget_waiting(view);
    std::erase(pages().first_loads, view);
    start_waiting_pages();
}

void watch(WebKitWebView* view) {
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
    g_object_weak_ref(G_OBJECT(view), on_view_gone, nullptr);
}

void load_now(WebKitWebView* view, const std::string& url) {
    pages().first_loads.push_back(view);
    if (trace_on()) trace_step("page " + url + ": load requested");
    webkit_web_view_load_uri(view, url.c_str());
}

}  // namespace

void page_start(WebKitWebView* view, const std::string& url, bool may_wait) {
    watch(view);
    if (may_wait && !pages().first_loads.empty()) pages().waiting.push_back({view, url});
    else load_now(view, url);
}

void page_start_waiting(WebKitWebView* view) {
    auto& waiting = pages().waiting;
    auto it = std::find_if(waiting.begin(), waiting.end(), [view](const Waiting& w) { return w.view == view; });
    if (it == waiting.end()) return;
    std::string url = std::move(it->url);
    waiting.erase(it);
    load_now(view, url);
}

void page_forget_waiting(WebKitWebView* view) {
    std::erase_if(pages().waiting, [view](const Waiting& w) { return w.view == view; });
}

}  // namespace platform::gtk
