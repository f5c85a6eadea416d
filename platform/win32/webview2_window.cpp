// The window operations that reach into the web view: a window is its frame
// (window.cpp) with the web view filling the client area, made in one step;
// scripts and navigations go to that web view, and the web view hears of
// its frame being shown, hidden, minimized and moved.
#include <map>

#include "platform/win32/webview2_view.h"
#include "platform/win32/win32_backend.h"

namespace platform::native {

namespace {

// The frame's own window procedure runs first; the web view then hears
// what changed: whether it can be seen (a hidden or minimized frame's page
// is told it is not visible, and runs as a background page), and that its
// frame moved (the engine's pop-ups and input-method windows open beside
// the frame's new place).
struct Watched {
    WNDPROC frame_proc = nullptr;
    std::weak_ptr<win32::WebView2Host> host;
};
std::map<HWND, Watched>& watched() {
    static std::map<HWND, Watched> table;  // UI thread only
    return table;
}

LRESULT CALLBACK watching_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    auto it = watched().find(hwnd);
    if (it == watched().end()) return DefWindowProcW(hwnd, msg, wparam, lparam);
    const WNDPROC frame_proc = it->second.frame_proc;
    const std::weak_ptr<win32::WebView2Host> weak = it->second.host;
    if (msg == WM_DESTROY) {
        // The drop target leaves the windows while they still exist.
        if (auto host = weak.lock()) win32::webview2_release_drops(*host);
    }
    if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(frame_proc));
        watched().erase(it);
        return CallWindowProcW(frame_proc, hwnd, msg, wparam, lparam);
    }
    const LRESULT result = CallWindowProcW(frame_proc, hwnd, msg, wparam, lparam);
    if (msg == WM_WINDOWPOSCHANGED) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lparam);
        if (auto host = weak.lock()) {
            win32::webview2_set_visible(*host, IsWindowVisible(hwnd) && !IsIconic(hwnd));
            if (pos && !(pos->flags & SWP_NOMOVE)) win32::webview2_moved(*host);
        }
    }
    return result;
}

void watch_frame(HWND hwnd, const std::shared_ptr<win32::WebView2Host>& host) {
    const auto previous = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwnd, GWLP_WNDPROC));
    watched()[hwnd] = Watched{previous, host};
    SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watching_proc));
    // A frame made hidden has a page that cannot be seen from the start.
    win32::webview2_set_visible(*host, IsWindowVisible(hwnd) && !IsIconic(hwnd));
}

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
    // On Allow a new-window request's target loads in the asking web view,
    // through on_navigation as any other load of its page.
    auto asking = std::make_shared<std::weak_ptr<win32::WebView2Host>>();
    WebViewCallbacks for_view = h->callbacks;
    if (for_view.on_new_window)
        for_view.on_new_window = [ask = for_view.on_new_window, asking](const std::string& target,
                                                                         NewWindowFeatures features) {
            const NewWindowResponse answer = ask(target, features);
            if (answer == NewWindowResponse::Allow)
                if (auto host = asking->lock()) (void)win32::webview2_navigate(*host, target);
            return answer;
        };
    auto host = win32::webview2_create(h->hwnd, page_url, web_view, for_view);
    if (!host) {
        // The framework never saw this window: it hears nothing of its end.
        h->callbacks.on_event = nullptr;
        DestroyWindow(h->hwnd);
        return std::unexpected(host.error());
    }
    std::weak_ptr<win32::WebView2Host> weak = *host;
    *asking = weak;
    watch_frame(h->hwnd, *host);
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
