// The seam between the portable framework and a desktop backend. The
// framework (platform/core) is written once over these operations; each
// backend (platform/sim, platform/gtk) defines them, and one is chosen at
// link time. Every operation here runs on the loop thread unless marked.
//
// The contract, the same for every backend (tests/contract holds its table,
// which every backend's runner links):
// - Windows. The framework decides liveness: once a window's Destroyed event
//   was delivered it answers WINDOW_CLOSED (platform/window.h) itself and
//   never calls the window's operations again, though it may still hold the
//   handle. A backend reports Destroyed exactly once, as the window's last
//   event. Hidden windows take every operation: a message acts on the hidden
//   window without showing it (focus never shows a window; only show and
//   reveal do), a query answers for it.
// - The WindowDefinition fields a backend applies in window_create: title,
//   width, height, min_/max_width and _height, x and y (unless center),
//   center, resizable, minimizable, maximizable, closable, decorations,
//   always_on_top, always_on_bottom, skip_taskbar, focus, focusable,
//   visible, maximized, fullscreen, visible_on_all_workspaces, user_agent
//   and background_color. The framework applies label, url, create and the
//   web view's fields itself (WebViewOptions, web_view_settings). The others
//   describe other desktops' windows; a backend applies those its desktop has.
// - Menu items. The framework applies the kind rules (platform/menu.h): a
//   separator is never asked for its text, nor a plain item or separator for
//   a check mark, and an item joins one menu at most. The backend keeps
//   text, enabled state and mark exactly as set.
// - New windows. The answer of on_new_window is the framework's
//   (NewWindowResponse): the backend never opens a window of the engine's
//   own; on Allow it loads the target in the asking web view, through
//   on_navigation like any other load.
// - Results are [[nodiscard]]: a caller that means to drop one says so.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/bridge.h"
#include "platform/context.h"
#include "platform/error.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace platform::native {

// ---- event loop -------------------------------------------------------
// Prepares the loop on the calling thread (the future UI thread).
[[nodiscard]] Status loop_init();
// Runs until loop_quit; returns the code given to it.
int loop_run();
void loop_quit(int code);
// Queues a task and wakes the loop. Any thread. False when the loop is gone.
bool loop_post(std::function<void()> task);

// ---- windows and web views ------------------------------------------
struct WindowHandle;  // backend-defined

struct WebViewCallbacks {
    // Every event of the window (close request, focus, move, resize ...).
    // CloseRequested: the backend sets close_prevented to a fresh false flag;
    // when on_event returns with it still false the backend destroys the
    // window and reports Destroyed (the last event of that window).
    std::function<void(const WindowEvent&)> on_event;
    // Before each main-frame navigation, with the raw target text. true: proceed.
    std::function<bool(const std::string& target)> on_navigation;
    // A page asked for a new window. The answer decides whether the engine opens one.
    std::function<NewWindowResponse(const std::string& target, NewWindowFeatures)> on_new_window;
    // A download was requested; the callee may change the destination. true: proceed.
    std::function<bool(const std::string& url, std::string& destination)> on_download_requested;
    // A download ended (failed and cancelled downloads too).
    std::function<void(const std::string& url, std::optional<std::string> path, bool success)> on_download_finished;
    // The page bridge: scripts every frame runs before its own, in order; a
    // request to the IPC origin, answered once through the responder on the
    // loop thread; a web message with the page address the backend passes
    // with it.
    std::vector<std::string> page_scripts;
    // The run's key, which the sender puts on every call: a backend that
    // can stop a request to the IPC origin without it before the request's
    // body leaves the page's process does so.
    std::string invoke_key;
    std::function<void(IpcHttpRequest, IpcResponder)> on_ipc_request;
    std::function<void(const std::string& text, const std::string& page)> on_web_message;
    // A new top-level document committed in this web view: the previous page
    // and everything it made are gone. Fired once per commit of the main
    // frame (the first page's too), never for a sub-frame's load, nor while a
    // navigation is only pending.
    std::function<void()> on_page_committed;
};

// What the backend's pages need to call the bridge: the origin it serves the
// protocol transport on, and the platform's path separator and delimiter.
struct BridgePlatform {
    std::string ipc_origin;
    std::string path_separator;
    std::string path_delimiter;
};
BridgePlatform bridge_platform();

// When a new window's page starts loading. A window that is to stay hidden
// need not compete with the pages being loaded for someone to see:
// AfterLoadingPages starts its page once the pages already loading have
// finished their first load (failed loads included), or at once when the
// window is shown or runs a script first. A navigation of the
// window's own replaces the waiting page.
enum class PageStart { Now, AfterLoadingPages };

// Creates the window and its web view, loading page_url. Everything the
// definition says (title, sizes, flags, visibility) is applied; the
// framework passes every definition as not visible and reveals the window
// afterwards (window_reveal). The web view is made in the options'
// environment (made for its user data folder on first use), then its
// settings are applied in their order (the first error fails the creation)
// and the file-drop rule is installed.
[[nodiscard]] Result<std::shared_ptr<WindowHandle>> window_create(const WindowDefinition& def, const std::string& page_url,
                                                    const WebViewOptions& web_view, WebViewCallbacks callbacks,
                                                    PageStart start);
[[nodiscard]] Status window_show(WindowHandle& w);
[[nodiscard]] Status window_hide(WindowHandle& w);
[[nodiscard]] Status window_unminimize(WindowHandle& w);
[[nodiscard]] Status window_set_focus(WindowHandle& w);
[[nodiscard]] Status window_center(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_visible(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_focused(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_minimized(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_maximized(WindowHandle& w);
[[nodiscard]] Status window_eval_script(WindowHandle& w, const std::string& script);
// Windows are created hidden; once the window-created hooks have run, a
// window whose definition asks to be visible is shown, with the focus when
// it asks for that too.
[[nodiscard]] Status window_reveal(WindowHandle& w, bool focus);
// Placement in physical pixels (platform/window.h).
[[nodiscard]] Result<PhysicalSize> window_inner_size(WindowHandle& w);
[[nodiscard]] Result<PhysicalPosition> window_outer_position(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_fullscreen(WindowHandle& w);
[[nodiscard]] Result<bool> window_is_decorated(WindowHandle& w);
[[nodiscard]] Status window_set_inner_size(WindowHandle& w, PhysicalSize size);
[[nodiscard]] Status window_set_outer_position(WindowHandle& w, PhysicalPosition position);
[[nodiscard]] Status window_maximize(WindowHandle& w);
[[nodiscard]] Status window_unmaximize(WindowHandle& w);
[[nodiscard]] Status window_set_fullscreen(WindowHandle& w, bool on);
[[nodiscard]] Status window_set_decorations(WindowHandle& w, bool on);
[[nodiscard]] Result<std::vector<Monitor>> monitors();
// What the page-facing queries report beyond the placement above: the
// client area's corner and the frame's size (physical pixels), the scale
// and the window's flags.
struct WindowFacts {
    std::int32_t inner_x = 0, inner_y = 0, outer_x = 0, outer_y = 0;
    std::uint32_t inner_width = 0, inner_height = 0, outer_width = 0, outer_height = 0;
    // The web view's place within the client area and its size: below a
    // menu bar where the backend draws one inside the client area.
    std::int32_t webview_x = 0, webview_y = 0;
    std::uint32_t webview_width = 0, webview_height = 0;
    double scale_factor = 1;
    bool fullscreen = false, decorated = true, resizable = true, maximizable = true, minimizable = true;
    bool closable = true, enabled = true, always_on_top = false;
    std::string title;
    std::optional<std::string> theme;  // "light" | "dark"; none: the system's
};
[[nodiscard]] Result<WindowFacts> window_facts(WindowHandle& w);
// The pointer's position on the desktop, physical pixels.
[[nodiscard]] Result<std::pair<double, double>> cursor_position();
[[nodiscard]] Status window_navigate(WindowHandle& w, const std::string& url);

// ---- menus and tray --------------------------------------------------
struct MenuItemHandle;  // backend-defined
struct TrayHandle;      // backend-defined

struct MenuItemSpec {
    enum class Kind { Item, Check, Separator } kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::optional<std::string> accelerator;
};
[[nodiscard]] Result<std::shared_ptr<MenuItemHandle>> menu_item_create(const MenuItemSpec& spec);
[[nodiscard]] Status menu_item_set_text(MenuItemHandle& item, const std::string& text);
[[nodiscard]] Status menu_item_set_enabled(MenuItemHandle& item, bool enabled);
[[nodiscard]] Status menu_item_set_checked(MenuItemHandle& item, bool checked);

struct TraySpec {
    std::string id;
    std::optional<std::string> tooltip;
    std::vector<std::shared_ptr<MenuItemHandle>> menu;  // in display order; empty: no menu
    bool menu_on_left_click = true;
    std::optional<Image> icon;
    std::function<void(const std::string& item_id)> on_menu_event;  // called on the loop thread
};
[[nodiscard]] Result<std::shared_ptr<TrayHandle>> tray_create(const TraySpec& spec);

// ---- menus made at run time, and trays changed after creation -------------
// A menu holds items in order: a pop-up menu, a submenu, a tray's menu or a
// window's menu bar. The portable layer keeps every item in at most one menu
// and a menu in at most one place; the backend only carries out.
struct MenuHandle;  // backend-defined
Result<std::shared_ptr<MenuHandle>> menu_create();
// Puts the item before the one at the index; the item count appends.
Status menu_insert(MenuHandle& menu, const std::shared_ptr<MenuItemHandle>& item, std::size_t index);
// Takes the item at the index out of the menu.
Status menu_remove_at(MenuHandle& menu, std::size_t index);
// Shows the menu as a pop-up with its corner at the point of the window's
// content (physical pixels).
Status menu_popup(const std::shared_ptr<MenuHandle>& menu, WindowHandle& window, PhysicalPosition at);
// The item opens the submenu; null: none.
Status menu_item_set_submenu(MenuItemHandle& item, const std::shared_ptr<MenuHandle>& submenu);
Status menu_item_set_accelerator(MenuItemHandle& item, const std::optional<std::string>& accelerator);
Status menu_item_set_icon(MenuItemHandle& item, const std::optional<Image>& icon);
// Called on the loop thread when the user picks the item.
void menu_item_on_activate(MenuItemHandle& item, std::function<void()> handler);
// The menu becomes the window's menu bar (leaving any other window); null
// takes the window's away.
Status window_set_menu(WindowHandle& window, const std::shared_ptr<MenuHandle>& menu);
// A removed tray icon is gone from the notification area and fails every
// later call.
Status tray_set_menu(TrayHandle& tray, const std::shared_ptr<MenuHandle>& menu);
Status tray_set_tooltip(TrayHandle& tray, const std::optional<std::string>& text);
Status tray_set_title(TrayHandle& tray, const std::optional<std::string>& title);
Status tray_set_icon(TrayHandle& tray, const std::optional<Image>& icon);
// Where the backend writes the icon's image file, when it writes one; none:
// its own choice. Used by the next icon.
Status tray_set_icon_folder(TrayHandle& tray, const std::optional<std::string>& folder);
Status tray_set_visible(TrayHandle& tray, bool visible);
Status tray_set_menu_on_left_click(TrayHandle& tray, bool on);
Status tray_remove(TrayHandle& tray);

// ---- per-user folders -------------------------------------------------
// Roaming (configuration) and local (data, cache, logs) base folders of the
// user, before the application identifier is joined to them. Any thread.
[[nodiscard]] Result<std::string> user_config_base();
[[nodiscard]] Result<std::string> user_data_base();
// Other folders of the user by kind: "home", "cache", "desktop",
// "documents", "downloads", "music", "pictures", "public", "videos",
// "templates", "fonts", "temp". Any thread.
[[nodiscard]] Result<std::string> user_folder(std::string_view kind);

// ---- default window icon -----------------------------------------------
// The program's own icon as RGBA, or an error text (the caller logs nothing).
[[nodiscard]] Result<Image> load_default_window_icon();
// A PNG image, or the largest image of an icon group (ICO), as RGBA. Any thread.
[[nodiscard]] Result<Image> image_decode(std::span<const std::uint8_t> bytes);

// ---- menu item queries ---------------------------------------------------
// The item's current text, enabled state and check mark (false for items
// that are not check items).
[[nodiscard]] Result<std::string> menu_item_text(MenuItemHandle& item);
[[nodiscard]] Result<bool> menu_item_is_enabled(MenuItemHandle& item);
[[nodiscard]] Result<bool> menu_item_is_checked(MenuItemHandle& item);

// ---- process -------------------------------------------------------------
// The OS side of platform/process.h. A POSIX implementation lives in
// platform/posix (linked with the desktop backend); the sim keeps its own
// in-process model. All of these may be called from any thread.
//
// Writes the bytes to standard error as they are.
void stderr_write(std::string_view text);
// Ends the process with the code after the standard clean-up. The portable
// process_exit has already run the process-end hooks.
[[noreturn]] void process_exit(int code);
// The program's arguments in UTF-8, program path first, given what the
// entry point received. Where the entry's argv is the system's own text it
// is taken as it is; on Windows it holds the ANSI code page, so the
// arguments come from the process's UTF-16 command line instead.
[[nodiscard]] std::vector<std::string> process_arguments(int argc, char** argv);
// The running executable's full path.
[[nodiscard]] Result<std::string> current_exe();
// Starts a program with the arguments (program path not included) without
// waiting for it.
[[nodiscard]] Status process_spawn(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform::native
