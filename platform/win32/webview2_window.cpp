// The window operations that reach into the web view: a window is its frame
// (window.cpp) with the web view filling the client area, made in one step;
// scripts and navigations go to that web view.
#include "platform/win32/webview2_view.h"
#include "platform/win32/win32_backend.h"

namespace platform::native {

namespace {

Result<win32::WebView2Host*> content_of(WindowHandle& w) {
    if (auto hwnd = win32::live(w); !hwnd) return std::unexpected(hwnd.error());
    auto* host = static_cast<win32::WebView2Host*>(w.content.get());
    if (!host) return fail(std::string(win32::WINDOW_CLOSED));
    return host;
}

}  // namespace

// Every page starts loading as soon as its web view is ready.
Result<std::shared_ptr<WindowHandle>> window_create(const WindowDefinition& def, const std::string& page_url,
                                                    const WebViewOptions& web_view, WebViewCallbacks callbacks,
                                                    PageStart) {
    auto made = win32::frame_create(def, std::move(callbacks));
    if (!made) return std::unexpected(made.error());
    std::shared_ptr<WindowHandle> h = *made;
    auto host = win32::webview2_create(h->hwnd, page_url, web_view, h->callbacks);
    if (!host) {
        // The framework never saw this window: it hears nothing of its end.
        h->callbacks.on_event = nullptr;
        DestroyWindow(h->hwnd);
        return std::unexpected(host.error());
    }
    std::weak_ptr<win32::WebView2Host> weak = *host;
    h->content = *host;
    h->fit_content = [weak](const RECT& client) {
        if (auto live = weak.lock()) win32::webview2_fit(*live, client);
    };
    h->focus_content = [weak] {
        if (auto live = weak.lock()) (void)win32::webview2_focus(*live);
    };
    return h;
}

Status window_eval_script(WindowHandle& w, const std::string& script) {
    auto host = content_of(w);
    if (!host) return std::unexpected(host.error());
    return win32::webview2_eval(**host, script);
}

Status window_navigate(WindowHandle& w, const std::string& url) {
    auto host = content_of(w);
    if (!host) return std::unexpected(host.error());
    return win32::webview2_navigate(**host, url);
}

}  // namespace platform::native
