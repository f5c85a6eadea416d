// Windows and their web views: builders, handles, window messages, queries
// and the web view's navigation, new-window and download hooks.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/app.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/url.h"

namespace platform {

namespace detail {
struct WindowObject;
}

// A cheap copyable handle over the framework's window; dropping it never
// closes the window. Window messages (show, hide, ...) act at once on the UI
// thread and are queued from any other thread; queries wait for the UI
// thread's answer.
class Window {
public:
    Window() = default;
    explicit Window(std::shared_ptr<detail::WindowObject> o) : obj_(std::move(o)) {}
    detail::WindowObject& object() const { return *obj_; }
    const std::shared_ptr<detail::WindowObject>& shared() const { return obj_; }
    explicit operator bool() const { return obj_ != nullptr; }
    const std::string& label() const;
    AppHandle app() const;

private:
    std::shared_ptr<detail::WindowObject> obj_;
};

struct WindowEvent {
    enum class Kind {
        CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized, ScaleFactorChanged,
        // Files dragged over a window whose drag and drop is on: they never
        // reach its page.
        DragEnter, DragOver, DragDrop, DragLeave
    } kind;
    std::int32_t x = 0, y = 0;        // Moved: new outer position; Drag*: the pointer in the page; physical pixels
    std::uint32_t width = 0, height = 0;  // Resized: new inner size, physical pixels
    bool focused = false;
    std::vector<std::string> paths;   // DragEnter, DragDrop: the dragged files
    // CloseRequested: shared with every listener; close_request_prevent sets it.
    std::shared_ptr<bool> close_prevented;
};
void close_request_prevent(const WindowEvent& e);

// New-window request: the parsed target and the features the page asked for.
struct NewWindowFeatures {
    std::optional<std::int32_t> width, height;
};
// No backend opens a window of the engine's own (every window is one that
// window_build made, with its listeners and its page bridge): Deny opens
// nothing; Allow loads the target in the asking window's own web view, through
// its navigation handler. A web view without a new-window handler denies, and
// so does one whose target does not parse.
enum class NewWindowResponse { Allow, Deny };

struct DownloadEvent {
    enum class Kind { Requested, Finished } kind;
    Url url;
    std::string destination;           // Requested: the proposed destination; the handler may change it
    std::optional<std::string> path;   // Finished: the downloaded file's path, if reported
    bool success = false;              // Finished
};

using NavigationHandler = std::function<bool(const Url&)>;  // true: proceed
using NewWindowHandler = std::function<NewWindowResponse(const Url&, NewWindowFeatures)>;
using DownloadHandler = std::function<bool(Window&, DownloadEvent&)>;  // true: proceed

struct WindowBuilder {
    AppHandle app;
    WindowDefinition def;
    NavigationHandler on_navigation;
    NewWindowHandler on_new_window;
    DownloadHandler on_download;
};

Result<WindowBuilder> window_builder_from_config(const AppHandle& app, const WindowDefinition& def);
WindowBuilder window_builder_new(const AppHandle& app, std::string label, std::string app_page);
void window_builder_set_title(WindowBuilder& b, std::string title);
void window_builder_set_inner_size(WindowBuilder& b, double width, double height);
void window_builder_set_visible(WindowBuilder& b, bool visible);
void window_builder_set_skip_taskbar(WindowBuilder& b, bool on);
void window_builder_set_resizable(WindowBuilder& b, bool on);
void window_builder_set_minimizable(WindowBuilder& b, bool on);
void window_builder_set_maximizable(WindowBuilder& b, bool on);
void window_builder_set_always_on_top(WindowBuilder& b, bool on);
void window_builder_set_center(WindowBuilder& b);
void window_builder_on_navigation(WindowBuilder& b, NavigationHandler h);
void window_builder_on_new_window(WindowBuilder& b, NewWindowHandler h);
void window_builder_on_download(WindowBuilder& b, DownloadHandler h);

// The framework's error for a window label that names no window.
inline constexpr std::string_view WINDOW_NOT_FOUND = "window not found";
inline Error window_not_found_error() { return Error{std::string(WINDOW_NOT_FOUND)}; }
// Every operation on a window whose user closed it (its Destroyed event was
// delivered) fails with this text, on every backend; the handle stays valid.
inline constexpr std::string_view WINDOW_CLOSED = "the window is closed";

// The page URL a definition's page resolves to: the application page
// "index.html" is the front end itself, any other application path is joined
// to the front end; an external page is used as it is.
Result<std::string> resolve_page_url(const AppConfiguration& config, const WindowPage& page);

// Creates the window and its web view synchronously on the UI thread (called
// from another thread, waits for the UI thread's answer). Navigation targets
// that do not parse as URLs proceed without reaching the handler; a requested
// download whose URL does not parse is cancelled, a finished one is not
// reported.
Result<Window> window_build(WindowBuilder b);
std::optional<Window> window_get_by_label(const AppHandle& app, std::string_view label);
std::vector<Window> window_list(const AppHandle& app);

// Window messages.
Status window_show(const Window& w);
Status window_hide(const Window& w);
Status window_unminimize(const Window& w);
Status window_set_focus(const Window& w);
Status window_center(const Window& w);
// Queries.
Result<bool> window_is_visible(const Window& w);
Result<bool> window_is_focused(const Window& w);
Result<bool> window_is_minimized(const Window& w);
Result<bool> window_is_maximized(const Window& w);

// Placement, in physical (device) pixels: the inner size is the client area
// without frame and title bar, the outer position the frame's top-left
// corner in virtual-screen coordinates.
struct PhysicalPosition {
    std::int32_t x = 0, y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};
struct PhysicalSize {
    std::uint32_t width = 0, height = 0;
    bool operator==(const PhysicalSize&) const = default;
};
// A monitor's bounds in physical pixels, virtual-screen coordinates.
struct Monitor {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    double scale_factor = 1;
    std::optional<std::string> name;
    // The work area (without task bars and docks); 0x0: the whole monitor.
    std::int32_t work_x = 0, work_y = 0;
    std::uint32_t work_width = 0, work_height = 0;
    bool operator==(const Monitor&) const = default;
};
Result<PhysicalSize> window_inner_size(const Window& w);
Result<PhysicalPosition> window_outer_position(const Window& w);
Result<bool> window_is_fullscreen(const Window& w);
Result<bool> window_is_decorated(const Window& w);
Status window_set_inner_size(const Window& w, PhysicalSize size);
Status window_set_outer_position(const Window& w, PhysicalPosition position);
Status window_maximize(const Window& w);
Status window_set_fullscreen(const Window& w, bool on);
Status window_set_decorations(const Window& w, bool on);
// The monitors of the desktop. Answered by the UI thread.
Result<std::vector<Monitor>> available_monitors(const AppHandle& app);

// Web view: queue a script for the current page; start loading a URL.
Status window_eval_script(const Window& w, std::string script);
Status window_navigate(const Window& w, Url url);

}  // namespace platform
