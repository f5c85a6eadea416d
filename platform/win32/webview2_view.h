// Private to platform/win32: a window's web view on the engine, for the
// window code to make, size, navigate and close, and the parts it is made of.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <ole2.h>

#include "platform/bridge.h"
#include "platform/native.h"
#include "platform/web_view.h"
#include "platform/win32/webview2_com.h"

namespace platform::win32 {

struct WebView2Host {
    Com<webview2::ICoreWebView2Environment> environment;
    Com<webview2::ICoreWebView2Controller> controller;
    Com<webview2::ICoreWebView2> view;
    bool told_visible = true;  // what the controller was last told (the engine starts visible)
    // The framework's drop target and the windows it is registered on.
    Com<IDropTarget> drop_target;
    std::vector<HWND> drop_windows;
    WebView2Host() = default;
    WebView2Host(const WebView2Host&) = delete;
    WebView2Host& operator=(const WebView2Host&) = delete;
    ~WebView2Host();  // closes the view
};

// Makes the web view in a child window of parent, filling its client area:
// the environment of the options (made on first use), then the settings in
// their order (the first failure fails the creation), the file-drop rule,
// the page scripts, the bridge, the navigation, new-window and download
// events; then it loads page_url. A window that reports file drops takes
// them with the framework's drop target. UI thread; runs the message loop while
// the engine works.
Result<std::shared_ptr<WebView2Host>> webview2_create(HWND parent, const std::string& page_url,
                                                      const WebViewOptions& options,
                                                      const native::WebViewCallbacks& callbacks);
// The framework's drop target on the frame and the web view's windows:
// dropped files are reported to on_event as the window's drag events and
// never reach the page. The target is released before the frame goes.
Status webview2_take_drops(WebView2Host& host, HWND frame, std::function<void(const WindowEvent&)> on_event);
void webview2_release_drops(WebView2Host& host);
// The view fills this part of the parent's client area.
void webview2_fit(WebView2Host& host, const RECT& client);
// Whether the view can be seen now (its frame shown and not minimized);
// the controller is told of each change.
void webview2_set_visible(WebView2Host& host, bool visible);
// The frame moved on the screen.
void webview2_moved(WebView2Host& host);
Status webview2_navigate(WebView2Host& host, const std::string& url);
Status webview2_eval(WebView2Host& host, const std::string& script);
Status webview2_focus(WebView2Host& host);
// Shuts the view down; the host is unusable afterwards.
void webview2_close(WebView2Host& host);

// The settings rows on the view's settings object, in their order. A row
// carried by a newer settings interface is skipped when the object does not
// offer that interface; the first failing call is returned.
Status webview2_apply_settings(webview2::ICoreWebView2Settings* settings, const std::vector<WebViewSetting>& rows);

// The events of the page's navigations, new-window requests and downloads.
Status webview2_attach_events(webview2::ICoreWebView2* view, const native::WebViewCallbacks& callbacks);

// The bridge: requests to the IPC origin answered in-process, web messages
// handed on with the sending page's address.
Status webview2_attach_bridge(webview2::ICoreWebView2* view, const Com<webview2::ICoreWebView2Environment>& environment,
                              const native::WebViewCallbacks& callbacks);
// The script that gives every page the window's ipc object.
std::string webview2_host_ipc_script();
// An answer's headers as the engine's raw header block: "Name: value" lines
// joined by CR LF; a header whose name or value holds a line break, or
// whose name is empty or holds a colon, is left out.
std::string webview2_header_block(const HeaderMap& headers);

}  // namespace platform::win32
