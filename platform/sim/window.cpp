// The sim's windows and web views: every builder setting kept, a focus model
// with one focused window, page navigation through the web view's hooks.
#include <algorithm>

#include "platform/sim/world.h"

namespace platform::sim {

namespace detail {

// First window with the label, or null; windows closed through request_close have been removed
// from the list and are never found.
std::shared_ptr<native::WindowHandle> find_window(const std::string& label) {
    for (auto& w : world().windows)
        if (w->info.label == label) return w;
    return nullptr;
}

namespace {

// The queued event holds the window weakly and is skipped if the window is gone, destroyed or has
// no handler by the time the loop runs; focused is true only for Focused.
void post_event(const std::shared_ptr<native::WindowHandle>& w, WindowEvent::Kind kind) {
    std::weak_ptr<native::WindowHandle> weak = w;
    post([weak, kind] {
        auto h = weak.lock();
        if (!h || h->destroyed || !h->callbacks.on_event) return;
        WindowEvent e{kind};
        e.focused = kind == WindowEvent::Kind::Focused;
        h->callbacks.on_event(e);
    });
}

}  // namespace

// Keeps one focused window: others lose focus under the lock, and their Unfocused events are
// posted before this window's Focused; an already focused window posts nothing.
void give_focus(const std::shared_ptr<native::WindowHandle>& w) {
    std::vector<std::shared_ptr<native::WindowHandle>> lost;
    {
        std::lock_guard lock(world().mutex);
        if (w->info.focused) return;
        for (auto& other : world().windows)
            if (other != w && other->info.focused) {
                other->info.focused = false;
                lost.push_back(other);
            }
        w->info.focused = true;
    }
    for (auto& o : lost) post_event(o, WindowEvent::Kind::Unfocused);
    post_event(w, WindowEvent::Kind::Focused);
}

// A window without focus posts no event.
void drop_focus(const std::shared_ptr<native::WindowHandle>& w) {
    {
        std::lock_guard lock(world().mutex);
        if (!w->info.focused) return;
        w->info.focused = false;
    }
    post_event(w, WindowEvent::Kind::Unfocused);
}

}  // namespace detail

namespace {

using detail::with_window;
using detail::world;
using Handle = std::shared_ptr<native::WindowHandle>;

// The sim's navigations load at once: the new document commits as soon as
// the navigation proceeds.
void commit_page(const Handle& w) {
    if (w->callbacks.on_page_committed) w->callbacks.on_page_committed();
}

// A main-frame navigation as the web view starts it: the hook decides.
bool run_navigation(const Handle& w, const std::string& target) {
    // Without a navigation hook a navigation always proceeds; the address is stored before the
    // commit callback runs, so that callback sees the new address.
    bool proceed = w->callbacks.on_navigation ? w->callbacks.on_navigation(target) : true;
    if (proceed) {
        {
            std::lock_guard lock(world().mutex);
            w->info.url = target;
        }
        commit_page(w);
    }
    return proceed;
}

// Appends the call's name to the window's call log.
void record(native::WindowHandle& w, std::string_view call) {
    std::lock_guard lock(world().mutex);
    w.info.calls.emplace_back(call);
}

}  // namespace

std::vector<std::string> window_labels() {
    std::lock_guard lock(world().mutex);
    std::vector<std::string> out;
    for (auto& w : world().windows) out.push_back(w->info.label);
    return out;
}

std::optional<WindowInfo> window(const std::string& label) {
    std::lock_guard lock(world().mutex);
    auto w = detail::find_window(label);
    if (!w) return std::nullopt;
    return w->info;
}

std::optional<std::string> focused_window() {
    std::lock_guard lock(world().mutex);
    for (auto& w : world().windows)
        if (w->info.focused) return w->info.label;
    return std::nullopt;
}

bool minimize_window(const std::string& label) {
    // Minimising also takes focus away; false when no window has the label.
    return with_window<bool>(label, [](const Handle& w) {
               {
                   std::lock_guard lock(world().mutex);
                   w->info.minimized = true;
               }
               detail::drop_focus(w);
               return true;
           }).value_or(false);
}

// The handler sets the shared flag to keep the window; otherwise focus drops first, and that
// Unfocused event is skipped when it runs because the window is destroyed by then, while Destroyed
// goes to the handler directly.
bool request_close(const std::string& label) {
    return with_window<bool>(label, [](const Handle& w) {
               WindowEvent e{WindowEvent::Kind::CloseRequested};
               e.close_prevented = std::make_shared<bool>(false);
               if (w->callbacks.on_event) w->callbacks.on_event(e);
               if (*e.close_prevented) return false;
               detail::drop_focus(w);
               {
                   std::lock_guard lock(world().mutex);
                   std::erase(world().windows, w);
                   w->destroyed = true;
                   w->info.visible = false;
               }
               if (w->callbacks.on_event) w->callbacks.on_event(WindowEvent{WindowEvent::Kind::Destroyed});
               return true;
           }).value_or(false);
}

// Empty when no window has the label; otherwise whether the navigation hook let the navigation
// proceed.
std::optional<bool> navigate(const std::string& label, const std::string& target) {
    return with_window<bool>(label, [target](const Handle& w) { return run_navigation(w, target); });
}

bool reload_page(const std::string& label) {
    return with_window<bool>(label, [](const Handle& w) {
               // Runs no navigation hook; only the commit callback fires again.
               if (w->destroyed) return false;
               commit_page(w);
               return true;
           }).value_or(false);
}

std::optional<NewWindowResponse> request_new_window(const std::string& label, const std::string& target,
                                                    NewWindowFeatures features) {
    return with_window<NewWindowResponse>(label, [target, features](const Handle& w) {
        // Without a hook the answer is Deny; the answer is returned even when the hook's
        // navigation check then refuses the target.
        auto answer = w->callbacks.on_new_window ? w->callbacks.on_new_window(target, features) : NewWindowResponse::Deny;
        // No window of the engine's own: an allowed target loads in this web view.
        if (answer == NewWindowResponse::Allow) run_navigation(w, target);
        return answer;
    });
}

std::optional<DownloadStart> start_download(const std::string& label, const std::string& url,
                                            const std::string& destination) {
    return with_window<DownloadStart>(label, [url, destination](const Handle& w) {
        // Proceeds to the given destination unless a hook decides otherwise.
        DownloadStart out{true, destination};
        if (w->callbacks.on_download_requested) out.proceed = w->callbacks.on_download_requested(url, out.destination);
        return out;
    });
}

bool finish_download(const std::string& label, const std::string& url, std::optional<std::string> path,
                     bool success) {
    return with_window<bool>(label, [url, path, success](const Handle& w) {
               if (w->callbacks.on_download_finished) w->callbacks.on_download_finished(url, path, success);
               return true;
           }).value_or(false);
}

// The next build of a window with this label fails with text, once.
void fail_window_build(const std::string& label, std::string text) {
    auto& f = detail::faults();
    std::lock_guard lock(f.mutex);
    f.window_build[label] = std::move(text);
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;
using sim::run_navigation;
using sim::record;

// Pages load one at a time, in the order their windows were made (a
// navigation runs whole when the loop turns), so a page that is to wait for
// the pages loading already always does.
Result<std::shared_ptr<WindowHandle>> window_create(const WindowDefinition& def, const std::string& page_url,
                                                    const WebViewOptions& web_view, WebViewCallbacks callbacks,
                                                    PageStart) {
    {
        auto& f = sim::detail::faults();
        std::lock_guard lock(f.mutex);
        // The fault is erased when used, so only one build fails.
        if (auto it = f.window_build.find(def.label); it != f.window_build.end()) {
            auto text = std::move(it->second);
            f.window_build.erase(it);
            return fail(std::move(text));
        }
    }
    auto w = std::make_shared<WindowHandle>();
    w->callbacks = std::move(callbacks);
    auto& i = w->info;
    i.settings = def;
    i.label = def.label;
    i.title = def.title;
    i.width = def.width;
    i.height = def.height;
    i.min_width = def.min_width;
    i.min_height = def.min_height;
    i.centered = def.center;
    i.resizable = def.resizable;
    i.decorations = def.decorations;
    i.visible = def.visible;
    i.maximized = def.maximized;
    i.always_on_top = def.always_on_top;
    i.skip_taskbar = def.skip_taskbar;
    i.fullscreen = def.fullscreen;
    // A web view without a user data folder gets an empty profile directory.
    i.profile_dir = web_view.environment.user_data_folder.value_or("");
    i.web_view = web_view;
    {
        std::lock_guard lock(world().mutex);
        // Centring wins over a position; a position is used only when both x and y are given.
        if (def.center) sim::detail::place_centered(i);
        else if (def.x && def.y) i.x = std::int32_t(*def.x), i.y = std::int32_t(*def.y);
        world().windows.push_back(w);
    }
    // Focus is given only to a window both visible and set to take focus.
    if (def.visible && def.focus) sim::detail::give_focus(w);
    // The web view starts loading its page once the loop turns.
    std::weak_ptr<WindowHandle> weak = w;
    sim::detail::post([weak, page_url] {
        if (auto h = weak.lock(); h && !h->destroyed) run_navigation(h, page_url);
    });
    return w;
}

// Showing does not give focus.
Status window_show(WindowHandle& w) {
    record(w, "show");
    std::lock_guard lock(world().mutex);
    w.info.visible = true;
    return ok();
}

Status window_hide(WindowHandle& w) {
    record(w, "hide");
    {
        std::lock_guard lock(world().mutex);
        w.info.visible = false;
    }
    // Only the listed window with this handle drops focus, so a closed window, or one whose label
    // another window now has, leaves that window's focus alone.
    if (auto h = sim::detail::find_window(w.info.label); h.get() == &w) sim::detail::drop_focus(h);
    return ok();
}

Status window_unminimize(WindowHandle& w) {
    record(w, "unminimize");
    std::lock_guard lock(world().mutex);
    w.info.minimized = false;
    return ok();
}

Status window_set_focus(WindowHandle& w) {
    record(w, "focus");
    auto h = sim::detail::find_window(w.info.label);
    if (h.get() != &w) return ok();  // closed
    bool focusable;
    {
        std::lock_guard lock(world().mutex);
        // A hidden, minimised or unfocusable window keeps the call in its log and is otherwise
        // ignored, still returning ok.
        focusable = w.info.visible && !w.info.minimized && w.info.settings.focusable;
    }
    if (focusable) sim::detail::give_focus(h);
    return ok();
}

Status window_center(WindowHandle& w) {
    record(w, "center");
    std::lock_guard lock(world().mutex);
    w.info.centered = true;
    // Sets the flag and places the window again at once.
    sim::detail::place_centered(w.info);
    return ok();
}

Result<bool> window_is_visible(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.visible;
}

Result<bool> window_is_focused(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.focused;
}

Result<bool> window_is_minimized(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.minimized;
}

Result<bool> window_is_maximized(WindowHandle& w) {
    std::lock_guard lock(world().mutex);
    return w.info.maximized;
}

Status window_eval_script(WindowHandle& w, const std::string& script) {
    std::lock_guard lock(world().mutex);
    // The script is only stored, never run, and not added to the call log.
    w.info.scripts.push_back(script);
    return ok();
}

Status window_navigate(WindowHandle& w, const std::string& url) {
    record(w, "navigate");
    auto h = sim::detail::find_window(w.info.label);
    // A handle no longer listed under its label is ignored, still returning ok.
    if (h.get() != &w) return ok();
    std::weak_ptr<WindowHandle> weak = h;
    // The navigation runs when the loop turns; ok returns even if the hook later refuses it.
    sim::detail::post([weak, url] {
        if (auto h = weak.lock(); h && !h->destroyed) run_navigation(h, url);
    });
    return ok();
}

}  // namespace platform::native
