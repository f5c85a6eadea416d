// The application: builder, plug-ins, event loop, exit and restart, the state
// store, the hop to the UI thread and the per-user folders.
#include <fmt/format.h>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/core/objects.h"
#include "platform/core/ui_thread.h"
#include "platform/core/web_view_build.h"
#include "platform/fs.h"
#include "platform/native.h"
#include "platform/process.h"
#include "platform/trace.h"
#include "platform/window.h"

namespace platform {

namespace {

// Filled with the native loop's error text and passed to fatal, so a loop that cannot start ends
// the program before any window exists.
constexpr std::string_view LOOP_INIT_FAILED = "failed to start the event loop: {}";
constexpr std::string_view DECLARED_WINDOW_FAILED = "failed to create the declared window `{}`: {}";

// Copies the list under the lock so that app_exit can run each plug-in's on_exit with the mutex
// released.
std::vector<Plugin> plugins_of(detail::AppObject& o) {
    std::lock_guard lock(o.mutex);
    return o.plugins;
}

// The loop is ready: the declared windows that ask for it, then the setup hook.
void on_loop_ready(AppHandle app, SetupHook setup) {
    // The Ready event fires before any declared window is built. Definitions with create set to
    // false are skipped, and a builder error is wrapped as a failed build so both failures reach
    // the same fatal message.
    auto obj = detail::app_object(app);
    if (obj->on_run_event) obj->on_run_event(app, RunEvent{RunEvent::Kind::Ready});
    for (const auto& def : obj->context.config.windows) {
        if (!def.create) continue;
        auto builder = window_builder_from_config(app, def);
        auto built = builder ? window_build(std::move(*builder)) : Result<Window>(std::unexpected(builder.error()));
        if (!built) fatal(fmt::format(fmt::runtime(DECLARED_WINDOW_FAILED), def.label, built.error().text));
    }
    // The setup hook runs only after every declared window has been built. A failing hook ends the
    // program.
    trace_step("setup hook");
    if (auto st = setup(app); !st)
        fatal(fmt::format(fmt::runtime(SETUP_FAILED_MESSAGE),
                          fmt::format(fmt::runtime(SETUP_HOOK_ERROR), st.error().text)));
}

// An error from the base folder passes through unchanged. Otherwise the result is the base joined
// with the configured identifier.
Result<std::string> app_dir(const AppHandle& app, Result<std::string> base) {
    if (!base) return std::unexpected(base.error());
    return path_join(*base, app_context(app).config.identifier);
}

}  // namespace

namespace detail {

// Resources are swapped out under the lock and reset after it is released, so their destructors
// never run with the mutex held.
void AppObject::release_resources() {
    decltype(resources) r;
    {
        std::lock_guard lock(mutex);
        r.swap(resources);
    }
    for (auto& entry : r) entry.second.reset();
}

// Resources go first, then every table. on_run_event is cleared, so no event reaches the handler
// after this.
void AppObject::clear_tables() {
    release_resources();
    // Move the tables out first: their objects' destructors may reach back
    // into the application.
    decltype(windows) w;
    decltype(trays) t;
    decltype(state) s;
    decltype(plugins) p;
    decltype(window_listeners) l;
    decltype(menu_handlers) m;
    {
        std::lock_guard lock(mutex);
        w.swap(windows);
        t.swap(trays);
        s.swap(state);
        p.swap(plugins);
        l.swap(window_listeners);
        m.swap(menu_handlers);
        on_run_event = nullptr;
    }
}

std::shared_ptr<AppObject> app_object(const AppHandle& app) { return app.shared(); }

// Gives nullptr when no value was stored for the type.
std::shared_ptr<void> state_lookup(AppObject& o, std::type_index type) {
    std::lock_guard lock(o.mutex);
    auto it = o.state.find(type);
    return it == o.state.end() ? nullptr : it->second;
}

void state_insert(AppObject& o, std::type_index type, std::shared_ptr<void> value) {
    std::lock_guard lock(o.mutex);
    // A second insert for the same type is ignored, and its value is dropped.
    o.state.emplace(type, std::move(value));  // the first registration stays
}

}  // namespace detail

AppHandle app_handle_clone(const AppHandle& app) { return app; }

AppBuilder app_builder_new() {
    AppBuilder b;
    // app_build draws a new key if this one was emptied.
    b.invoke_key = bridge::make_invoke_key();
    return b;
}

void builder_add_plugin(AppBuilder& b, Plugin p) { b.plugins.push_back(std::move(p)); }

void builder_set_setup_hook(AppBuilder& b, SetupHook hook) { b.setup = std::move(hook); }

void builder_add_window_event_listener(AppBuilder& b, WindowEventListener l) {
    b.window_listeners.push_back(std::move(l));
}

Result<AppHandle> app_build(AppBuilder b, Context ctx) {
    auto obj = std::make_shared<detail::AppObject>();
    obj->context = std::move(ctx);
    obj->setup = std::move(b.setup);
    obj->invoke_key = b.invoke_key.empty() ? bridge::make_invoke_key() : std::move(b.invoke_key);
    obj->window_listeners = std::move(b.window_listeners);
    AppHandle app(obj);
    // The tables hold handlers that hold the application: release them when
    // the process ends.
    detail::at_process_end([weak = std::weak_ptr<detail::AppObject>(obj)] {
        if (auto o = weak.lock()) o->clear_tables();
    });
    // Plug-ins register in order. The first failure clears everything registered so far and
    // returns its error, and later plug-ins are never registered.
    for (auto& p : b.plugins)
        if (auto st = plugin_register_at_runtime(app, std::move(p)); !st) {
            obj->clear_tables();
            return std::unexpected(st.error());
        }
    return app;
}

[[noreturn]] void app_run(AppHandle app, RunEventHandler on_event) {
    auto obj = detail::app_object(app);
    // Marks this thread as the UI thread before anything else runs.
    detail::set_ui_thread();
    obj->on_run_event = std::move(on_event);
    if (auto st = native::loop_init(); !st) fatal(fmt::format(fmt::runtime(LOOP_INIT_FAILED), st.error().text));
    trace_step("event loop initialised");
    detail::record_runtime_test(*obj);
    trace_step("runtime test");
    // Taking the hook out means it runs at most once. Posting it defers setup until loop_run is
    // dispatching.
    auto setup = std::exchange(obj->setup, SetupHook{});
    native::loop_post([app, setup = std::move(setup)] { on_loop_ready(app, setup); });
    int code = native::loop_run();
    // After the loop ends, the Exit event carries the loop's code, and the process then exits with
    // that same code.
    if (obj->on_run_event) obj->on_run_event(app, RunEvent{RunEvent::Kind::Exit, code});
    process_exit(code);
}

void app_exit(const AppHandle& app, int code) {
    // Always queued, also on the UI thread: the caller's handler finishes first.
    native::loop_post([app = AppHandle(app), code]() mutable {  // handlers take AppHandle&
        auto obj = detail::app_object(app);
        if (obj->on_run_event) obj->on_run_event(app, RunEvent{RunEvent::Kind::ExitRequested, code});
        // ExitRequested goes first, then each plug-in's on_exit in registration order, and only
        // then does the loop quit.
        for (auto& p : plugins_of(*obj))
            if (p.on_exit) p.on_exit(app, code);
        native::loop_quit(code);
    });
}

void app_cleanup_before_exit(const AppHandle& app) {
    // Runs on the UI thread and waits for it. Window hide failures are ignored.
    run_on_main_thread_wait(app, [&app] {
        auto obj = detail::app_object(app);
        std::vector<std::shared_ptr<detail::WindowObject>> windows;
        {
            std::lock_guard lock(obj->mutex);
            for (auto& [label, w] : obj->windows) windows.push_back(w);
        }
        for (auto& w : windows) (void)native::window_hide(*w->handle);
        obj->release_resources();
        decltype(obj->windows) w;
        decltype(obj->trays) t;
        // The lock is declared after w and t, so it is released before they are destroyed. Their
        // windows and trays are torn down without the mutex held.
        std::lock_guard lock(obj->mutex);
        w.swap(obj->windows);
        t.swap(obj->trays);
    });
}

[[noreturn]] void app_restart(const AppHandle& app) {
    app_cleanup_before_exit(app);
    auto args = process_args();
    // Drops the first argument and passes the rest to the new process. If the executable or spawn
    // fails, the process still exits with 0.
    if (!args.empty()) args.erase(args.begin());
    if (auto exe = current_exe()) (void)process_spawn(*exe, args);
    process_exit(0);
}

ResourceId resource_add(const AppHandle& app, std::shared_ptr<void> resource) {
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    // Each new resource takes the next counter value.
    ResourceId id = obj.next_resource++;
    obj.resources.emplace_back(id, std::move(resource));
    return id;
}

Status plugin_register_at_runtime(const AppHandle& app, Plugin p) {
    AppHandle handle = app;
    // init runs before the plug-in enters the table and without the lock. A failed plug-in is
    // never added.
    if (p.init)
        if (auto st = p.init(handle); !st)
            return fail(fmt::format(fmt::runtime(detail::PLUGIN_INIT_FAILED), p.name, st.error().text));
    auto& obj = app.object();
    std::lock_guard lock(obj.mutex);
    obj.plugins.push_back(std::move(p));
    return ok();
}

const Context& app_context(const AppHandle& app) { return app.object().context; }

std::string package_version(const AppHandle& app) {
    return version_to_string(app.object().context.package_info.version);
}

std::optional<Image> default_window_icon(const AppHandle& app) { return app.object().context.default_window_icon; }

std::optional<Image> load_default_window_icon() {
    auto icon = native::load_default_window_icon();
    if (!icon) {
        // The framework's log has no receiver in this program: the warning
        // (DEFAULT_ICON_LOAD_FAILED) is dropped.
        return std::nullopt;
    }
    return std::move(*icon);
}

Status run_on_main_thread(const AppHandle&, std::function<void()> task) {
    // On the UI thread the task runs inline before this returns. Elsewhere it is queued, and a
    // loop that refuses the post gives an error.
    if (is_main_thread()) {
        task();
        return ok();
    }
    if (!native::loop_post(std::move(task))) return fail(std::string(detail::EVENT_LOOP_GONE));
    return ok();
}

bool is_main_thread() { return detail::on_ui_thread(); }

Result<std::string> app_config_dir(const AppHandle& app) { return app_dir(app, native::user_config_base()); }

Result<std::string> app_data_dir(const AppHandle& app) { return app_dir(app, native::user_data_base()); }

Result<std::string> app_log_dir(const AppHandle& app) {
    // An error from the data folder is returned as it is.
    auto data = app_data_dir(app);
    if (!data) return data;
    return path_join(*data, "logs");
}

}  // namespace platform
