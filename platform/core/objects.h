// The framework's shared objects behind the public handles. Private to
// platform/core.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/app.h"
#include "platform/menu.h"
#include "platform/native.h"
#include "platform/tray.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace platform::bridge {
class WebViewBridge;
}

namespace platform::detail {

struct AppObject {
    Context context;
    SetupHook setup;                // until the loop is ready
    RunEventHandler on_run_event;  // set by app_run
    std::string invoke_key;         // the page bridge's key for this run

    // Everything below is guarded by mutex; callbacks are copied out and run
    // without it.
    std::mutex mutex;
    std::vector<Plugin> plugins;
    std::vector<WindowEventListener> window_listeners;
    std::vector<MenuEventHandler> menu_handlers;
    std::map<std::string, std::shared_ptr<WindowObject>, std::less<>> windows;
    std::vector<std::shared_ptr<TrayObject>> trays;
    std::unordered_map<std::type_index, std::shared_ptr<void>> state;
    std::vector<std::pair<ResourceId, std::shared_ptr<void>>> resources;  // in the order added
    ResourceId next_resource = 1;
    bool web_view_runtime_available = true;               // the runtime test, once the loop started
    std::vector<WebViewEnvironment> web_view_environments;  // one per user data folder

    // Releases the resource table, in the order added.
    void release_resources();

    // Releases every table (resources, windows, trays, state, plug-ins, handlers).
    void clear_tables();
};

struct WindowObject {
    std::string label;
    std::weak_ptr<AppObject> app;
    std::shared_ptr<native::WindowHandle> handle;
    std::shared_ptr<bridge::WebViewBridge> bridge;  // the page bridge of its web view
    // Set once its Destroyed event arrives: from then on every operation
    // answers WINDOW_CLOSED and the backend's handle is never called again.
    std::atomic<bool> closed{false};
};

// Gives the web view of a new window its page bridge: page scripts, the
// IPC origin's handler and the web-message handler.
void attach_bridge(native::WebViewCallbacks& callbacks, const std::shared_ptr<AppObject>& app,
                   const std::shared_ptr<WindowObject>& window, const std::string& label);

struct MenuItemObject {
    std::string id;
    native::MenuItemSpec::Kind kind;
    std::weak_ptr<AppObject> app;
    std::shared_ptr<native::MenuItemHandle> handle;
    bool in_menu = false;  // a menu shows it (UI thread)
};

struct MenuObject {
    std::vector<MenuItem> items;
};

struct TrayObject {
    std::string id;
    std::shared_ptr<native::TrayHandle> handle;
};

std::shared_ptr<AppObject> app_object(const AppHandle& app);

// Texts of the framework.
inline constexpr std::string_view EVENT_LOOP_GONE = "the event loop is not running";
inline constexpr std::string_view WINDOW_LABEL_TAKEN = "a window with the label `{}` already exists";
inline constexpr std::string_view PLUGIN_INIT_FAILED = "failed to initialize plugin `{}`: {}";
inline constexpr std::string_view PAGE_URL_INVALID = "invalid page `{}`: {}";
inline constexpr std::string_view APP_GONE = "the application is gone";

}  // namespace platform::detail
