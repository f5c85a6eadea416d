// The desktop web-view application framework: builder with plug-ins, the
// setup hook and window-event listeners, the event loop, the type-keyed state
// store and the hop to the UI thread.
//
// Threads: the thread that calls app_run is the UI thread. Unless a
// declaration says otherwise, an operation must be called on the UI thread.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include "platform/context.h"
#include "platform/error.h"

namespace platform {

namespace detail {
struct AppObject;
std::shared_ptr<void> state_lookup(AppObject&, std::type_index);
void state_insert(AppObject&, std::type_index, std::shared_ptr<void>);
}  // namespace detail

class Window;
struct WindowEvent;

// A cheap copyable handle to the running application. Safe to copy and use
// from any thread.
class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<detail::AppObject> o) : obj_(std::move(o)) {}
    detail::AppObject& object() const { return *obj_; }
    const std::shared_ptr<detail::AppObject>& shared() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }

private:
    std::shared_ptr<detail::AppObject> obj_;
};

AppHandle app_handle_clone(const AppHandle& app);  // any thread

// A service added to the builder (or at run time). init runs when the
// application is built, in the order added; it registers what it offers in
// the state store.
struct Plugin {
    std::string name;
    std::function<Status(AppHandle&)> init;
    std::function<void(Window&)> on_window_created;                    // optional
    std::function<void(Window&, const WindowEvent&)> on_window_event;  // optional
    std::function<void(AppHandle&, int exit_code)> on_exit;            // optional: orderly exit
    // What the service was built with (its settings value), for inspection.
    std::any settings;
};

using SetupHook = std::function<Status(AppHandle&)>;
using WindowEventListener = std::function<void(Window&, const WindowEvent&)>;

struct RunEvent {
    enum class Kind { Ready, ExitRequested, Exit } kind;
    int exit_code = 0;
};
using RunEventHandler = std::function<void(AppHandle&, const RunEvent&)>;

// The fatal report when the setup hook fails: SETUP_FAILED_MESSAGE around
// SETUP_HOOK_ERROR around the hook's error text.
inline constexpr std::string_view SETUP_FAILED_MESSAGE = "Failed to setup app: {}";
inline constexpr std::string_view SETUP_HOOK_ERROR = "error encountered during setup hook: {}";

struct AppBuilder {
    std::vector<Plugin> plugins;
    SetupHook setup = [](AppHandle&) { return ok(); };
    std::vector<WindowEventListener> window_listeners;
    // The page bridge's per-run key, made with the builder.
    std::string invoke_key;
};

AppBuilder app_builder_new();
void builder_add_plugin(AppBuilder& b, Plugin p);
void builder_set_setup_hook(AppBuilder& b, SetupHook hook);
void builder_add_window_event_listener(AppBuilder& b, WindowEventListener l);

// Builds the application: stores the context, initialises the plug-ins in
// order. An error text names the failing plug-in.
Result<AppHandle> app_build(AppBuilder b, Context ctx);

// Runs the event loop on the calling thread, which becomes the UI thread.
// Never returns: the process ends inside it.
[[noreturn]] void app_run(AppHandle app, RunEventHandler on_event);

// Queues an orderly exit with the code; returns at once. Any thread.
void app_exit(const AppHandle& app, int code);
// The framework's clean-up before the process ends: clears resource tables
// and hides every window.
void app_cleanup_before_exit(const AppHandle& app);
// Clean-up, start the same executable with the same arguments, exit 0.
[[noreturn]] void app_restart(const AppHandle& app);

// Initialises a service at once and adds it to the running application. The
// error text names the service and carries its own message.
Status plugin_register_at_runtime(const AppHandle& app, Plugin p);

// The context the application was built with.
const Context& app_context(const AppHandle& app);  // any thread
std::string package_version(const AppHandle& app);  // any thread
// The framework layer's own version.
inline constexpr std::string_view FRAMEWORK_VERSION = "1.0.0";
// The app group's command that answers FRAMEWORK_VERSION.
inline constexpr std::string_view FRAMEWORK_VERSION_COMMAND = "toolkit_version";
std::optional<Image> default_window_icon(const AppHandle& app);  // any thread

// Runs the task on the UI thread: inline when called there, queued from any
// other thread. Fails only when the event loop is gone. Any thread.
Status run_on_main_thread(const AppHandle& app, std::function<void()> task);
// Like run_on_main_thread, but waits for the UI thread's answer.
template <class F>
auto run_on_main_thread_wait(const AppHandle& app, F f) -> decltype(f());
bool is_main_thread();

// The application's resource table: objects that live until the clean-up
// before exit (or the end of the process) releases them, in the order they
// were added. Any thread.
using ResourceId = std::uint64_t;
ResourceId resource_add(const AppHandle& app, std::shared_ptr<void> resource);

// Type-keyed state store. Any thread.
template <class T>
void state_manage(const AppHandle& app, std::shared_ptr<T> value) {
    detail::state_insert(app.object(), std::type_index(typeid(T)), std::move(value));
}
template <class T>
std::shared_ptr<T> state_get(const AppHandle& app) {
    return std::static_pointer_cast<T>(detail::state_lookup(app.object(), std::type_index(typeid(T))));
}

// The default window icon of the program (the executable's icon resource);
// none when it cannot be loaded (the reason goes to the framework's log,
// which has no receiver). Any thread.
std::optional<Image> load_default_window_icon();
inline constexpr std::string_view DEFAULT_ICON_LOAD_FAILED =
    "failed to load the default window icon from the application icon resource: {}";

// Per-user folders named after the application identifier.
struct PathResolver {
    std::string identifier;
};
Result<std::string> app_config_dir(const AppHandle& app);  // roaming app data / identifier
Result<std::string> app_data_dir(const AppHandle& app);    // local app data / identifier
Result<std::string> app_log_dir(const AppHandle& app);     // local app data / identifier / logs

}  // namespace platform

#include "platform/detail/app_inl.h"
