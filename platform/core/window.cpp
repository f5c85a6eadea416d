// Windows and web views: builders, the registry by label, window messages,
// queries and the web-view hooks.
#include <fmt/format.h>

#include "platform/core/objects.h"
#include "platform/core/web_view_build.h"
#include "platform/core/window_calls.h"
#include "platform/window.h"

namespace platform {

namespace {

using detail::query;
using detail::send_message;

// Delivers a window event to the plug-ins, then to the listeners, in order.
void dispatch_event(const std::weak_ptr<detail::AppObject>& weak_app,
                    const std::weak_ptr<detail::WindowObject>& weak_window, const WindowEvent& event) {
    // An event for a window or application that is gone is dropped.
    auto app = weak_app.lock();
    auto wobj = weak_window.lock();
    if (!app || !wobj) return;
    // Set before any hook runs, so operations a listener makes on the destroyed window fail as
    // closed.
    if (event.kind == WindowEvent::Kind::Destroyed) wobj->closed = true;
    std::vector<Plugin> plugins;
    std::vector<WindowEventListener> listeners;
    {
        std::lock_guard lock(app->mutex);
        // Hooks are copied under the lock and called without it, so they may call back into the
        // application.
        plugins = app->plugins;
        listeners = app->window_listeners;
    }
    Window window(wobj);
    for (auto& p : plugins)
        if (p.on_window_event) p.on_window_event(window, event);
    for (auto& l : listeners) l(window, event);
    if (event.kind == WindowEvent::Kind::Destroyed) {
        std::lock_guard lock(app->mutex);
        auto it = app->windows.find(wobj->label);
        // Erases only when the entry is this same object, so another window registered under the
        // label stays.
        if (it != app->windows.end() && it->second == wobj) app->windows.erase(it);
    }
}

// The answer a backend enforces (NewWindowResponse).
NewWindowResponse new_window_answer(const NewWindowHandler& h, const std::string& target, NewWindowFeatures features) {
    // Without a handler, or with a target that does not parse, the new window is denied.
    if (!h) return NewWindowResponse::Deny;
    auto url = url_parse(target);
    if (!url) return NewWindowResponse::Deny;
    return h(*url, features);
}

// The callbacks hold weak pointers, so the backend's callbacks keep neither the application nor
// the window alive.
native::WebViewCallbacks web_view_callbacks(const WindowBuilder& b, const std::shared_ptr<detail::AppObject>& app,
                                            const std::shared_ptr<detail::WindowObject>& wobj) {
    std::weak_ptr<detail::AppObject> weak_app = app;
    std::weak_ptr<detail::WindowObject> weak_window = wobj;
    native::WebViewCallbacks cb;
    cb.on_event = [weak_app, weak_window](const WindowEvent& e) { dispatch_event(weak_app, weak_window, e); };
    // Without a handler, every navigation proceeds.
    cb.on_navigation = [h = b.on_navigation](const std::string& target) {
        if (!h) return true;
        auto url = url_parse(target);
        if (!url) return true;  // a target that does not parse proceeds unjudged
        return h(*url);
    };
    cb.on_new_window = [h = b.on_new_window](const std::string& target, NewWindowFeatures features) {
        return new_window_answer(h, target, features);
    };
    // An unparsable URL or a window that is gone cancels the download. Without a handler it
    // proceeds to the default destination, and the handler may change the destination through the
    // event.
    cb.on_download_requested = [h = b.on_download, weak_window](const std::string& url_text,
                                                                 std::string& destination) {
        auto url = url_parse(url_text);
        if (!url) return false;  // cancelled
        if (!h) return true;
        auto wobj = weak_window.lock();
        if (!wobj) return false;
        Window window(wobj);
        DownloadEvent event{DownloadEvent::Kind::Requested, *url, destination};
        bool proceed = h(window, event);
        // The destination is written back even when the handler cancels.
        destination = event.destination;
        return proceed;
    };
    cb.on_download_finished = [h = b.on_download, weak_window](const std::string& url_text,
                                                                std::optional<std::string> path, bool success) {
        auto url = url_parse(url_text);
        if (!url || !h) return;  // an unparsable URL is not reported
        auto wobj = weak_window.lock();
        if (!wobj) return;
        Window window(wobj);
        DownloadEvent event{DownloadEvent::Kind::Finished, *url, {}, std::move(path), success};
        (void)h(window, event);
    };
    return cb;
}

// Runs on the UI thread. It checks the page URL, then the label, then the web view options, then
// creates the window, registers it, runs the plug-ins' window-created hooks and finally shows it.
Result<Window> build_on_ui_thread(WindowBuilder b) {
    auto app = detail::app_object(b.app);
    // A page that does not resolve fails the build before the label is checked.
    auto page = resolve_page_url(app->context.config, b.def.url);
    if (!page) return std::unexpected(page.error());
    {
        std::lock_guard lock(app->mutex);
        if (app->windows.contains(b.def.label))
            return fail(fmt::format(fmt::runtime(detail::WINDOW_LABEL_TAKEN), b.def.label));
    }
    // With no runtime, this shows the missing-runtime dialog and waits for the user before
    // failing.
    auto web_view = detail::prepare_web_view(b.app, b.def);
    if (!web_view) return std::unexpected(web_view.error());
    auto wobj = std::make_shared<detail::WindowObject>();
    wobj->label = b.def.label;
    // Kept weakly: Window::app returns an empty handle once the application is gone.
    wobj->app = app;
    // Created hidden, so that what the window-created hooks change (a saved
    // placement) is in place before anyone sees the window.
    WindowDefinition hidden = b.def;
    hidden.visible = false;
    auto callbacks = web_view_callbacks(b, app, wobj);
    detail::attach_bridge(callbacks, app, wobj, b.def.label);
    // A window made hidden loads its page after the pages of those shown.
    auto handle = native::window_create(hidden, *page, *web_view, std::move(callbacks),
                                        b.def.visible ? native::PageStart::Now : native::PageStart::AfterLoadingPages);
    // The window is not yet registered, so a failed create leaves nothing to undo.
    if (!handle) return std::unexpected(handle.error());
    wobj->handle = std::move(*handle);
    std::vector<Plugin> plugins;
    {
        std::lock_guard lock(app->mutex);
        // Registered only once the handle is set, so a lookup never finds a window without one.
        app->windows.emplace(wobj->label, wobj);
        plugins = app->plugins;
    }
    Window window(wobj);
    for (auto& p : plugins)
        if (p.on_window_created) p.on_window_created(window);
    // A failure to reveal is ignored; the window is returned anyway.
    if (b.def.visible) (void)native::window_reveal(*wobj->handle, b.def.focus);
    return window;
}

}  // namespace

const std::string& Window::label() const { return obj_->label; }

AppHandle Window::app() const { return AppHandle(obj_->app.lock()); }

void close_request_prevent(const WindowEvent& e) {
    // A null pointer means the event cannot be cancelled, and the call does nothing.
    if (e.close_prevented) *e.close_prevented = true;
}

// An external page uses its own URL. The front-end page is the front-end URL itself. Any other app
// path is resolved with the front-end URL as its base.
Result<std::string> resolve_page_url(const AppConfiguration& config, const WindowPage& page) {
    constexpr std::string_view FRONT_END_PAGE = "index.html";
    if (page.kind == WindowPage::Kind::External) {
        if (!page.url) return fail(fmt::format(fmt::runtime(detail::PAGE_URL_INVALID), "", "no URL"));
        return page.url->href();
    }
    // The match is exact, so "./index.html" goes through resolution against the base instead.
    if (page.path == FRONT_END_PAGE) return config.frontend_url.href();
    auto joined = url_parse(page.path, &config.frontend_url);
    if (!joined) return fail(fmt::format(fmt::runtime(detail::PAGE_URL_INVALID), page.path, joined.error().text));
    return joined->href();
}

Result<WindowBuilder> window_builder_from_config(const AppHandle& app, const WindowDefinition& def) {
    // Unlike window_builder_new, this fails at once when the application is gone.
    if (!app) return fail(std::string(detail::APP_GONE));
    WindowBuilder b;
    b.app = app;
    b.def = def;
    return b;
}

WindowBuilder window_builder_new(const AppHandle& app, std::string label, std::string app_page) {
    WindowBuilder b;
    b.app = app;
    b.def = WindowDefinition{};
    b.def.label = std::move(label);
    // The path stays relative here; resolve_page_url turns it into a URL at build time.
    b.def.url = WindowPage{WindowPage::Kind::App, std::move(app_page), std::nullopt};
    return b;
}

void window_builder_set_title(WindowBuilder& b, std::string title) { b.def.title = std::move(title); }
void window_builder_set_inner_size(WindowBuilder& b, double width, double height) {
    b.def.width = width;
    b.def.height = height;
}
void window_builder_set_visible(WindowBuilder& b, bool visible) { b.def.visible = visible; }
void window_builder_set_skip_taskbar(WindowBuilder& b, bool on) { b.def.skip_taskbar = on; }
void window_builder_set_resizable(WindowBuilder& b, bool on) { b.def.resizable = on; }
void window_builder_set_minimizable(WindowBuilder& b, bool on) { b.def.minimizable = on; }
void window_builder_set_maximizable(WindowBuilder& b, bool on) { b.def.maximizable = on; }
void window_builder_set_always_on_top(WindowBuilder& b, bool on) { b.def.always_on_top = on; }
// Only turns centring on; no call here turns it off.
void window_builder_set_center(WindowBuilder& b) { b.def.center = true; }
void window_builder_on_navigation(WindowBuilder& b, NavigationHandler h) { b.on_navigation = std::move(h); }
void window_builder_on_new_window(WindowBuilder& b, NewWindowHandler h) { b.on_new_window = std::move(h); }
void window_builder_on_download(WindowBuilder& b, DownloadHandler h) { b.on_download = std::move(h); }

Result<Window> window_build(WindowBuilder b) {
    if (!b.app) return fail(std::string(detail::APP_GONE));
    auto app = b.app;
    // Blocks until the UI thread has built the window or failed.
    return run_on_main_thread_wait(app, [b = std::move(b)]() mutable { return build_on_ui_thread(std::move(b)); });
}

std::optional<Window> window_get_by_label(const AppHandle& app, std::string_view label) {
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    auto it = obj.windows.find(label);
    if (it == obj.windows.end()) return std::nullopt;
    return Window(it->second);
}

std::vector<Window> window_list(const AppHandle& app) {
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    std::vector<Window> out;
    // A snapshot taken under the lock, in the registry's order.
    for (auto& [label, w] : obj.windows) out.emplace_back(w);
    return out;
}

// From a thread other than the UI thread, the message is queued and this returns before it runs,
// so a failure of the operation itself is not reported.
Status window_show(const Window& w) { return send_message(w, native::window_show); }
Status window_hide(const Window& w) { return send_message(w, native::window_hide); }
Status window_unminimize(const Window& w) { return send_message(w, native::window_unminimize); }
Status window_set_focus(const Window& w) { return send_message(w, native::window_set_focus); }
Status window_center(const Window& w) { return send_message(w, native::window_center); }

// Queries wait for the UI thread's answer, so they report both closed windows and operation
// failures.
Result<bool> window_is_visible(const Window& w) { return query(w, native::window_is_visible); }
Result<bool> window_is_focused(const Window& w) { return query(w, native::window_is_focused); }
Result<bool> window_is_minimized(const Window& w) { return query(w, native::window_is_minimized); }
Result<bool> window_is_maximized(const Window& w) { return query(w, native::window_is_maximized); }

Status window_eval_script(const Window& w, std::string script) {
    // The script is moved into the closure because a queued message runs later on the UI thread.
    return send_message(w, [script = std::move(script)](native::WindowHandle& h) {
        return native::window_eval_script(h, script);
    });
}

Status window_navigate(const Window& w, Url url) {
    // The URL is captured by value for the same reason.
    return send_message(w, [url = std::move(url)](native::WindowHandle& h) {
        return native::window_navigate(h, url.href());
    });
}

}  // namespace platform
