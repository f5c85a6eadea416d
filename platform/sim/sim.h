// The headless, deterministic backend: a faithful in-process model of the
// desktop (event loop, windows and web views, menus, tray, per-user folders,
// the process itself) that a test starts a program on, drives as a user and
// the OS would, and observes.
//
// Every control here is called from the test's own thread (never from the
// program's UI thread); actions are carried out on the program's UI thread
// and the call waits for their outcome.
//
// Other facilities add their own sim controls in headers of their own beside
// this one (platform/sim/<facility>.h) and reset their state for each new
// process with on_process_start.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/context.h"
#include "platform/web_view.h"
#include "platform/window.h"

namespace platform::sim {

using namespace std::chrono_literals;

// ---- the process ----------------------------------------------------------

using ProgramMain = std::function<int(int argc, char** argv)>;

inline constexpr std::string_view DEFAULT_EXE = "/opt/quillo/quillo";

struct StartOptions {
    // The arguments after the program path.
    std::vector<std::string> args;
    // The executable's path (also the first argument).
    std::string exe = std::string(DEFAULT_EXE);
    // Root of the per-user folders: configuration under home/.config, data
    // under home/.local/share. Empty: a fresh temporary folder.
    std::filesystem::path home;
    // The system's standard icon metrics.
    int icon_metric_width = 32;
    int icon_metric_height = 32;
    // Echo standard error lines to the test's standard error as well.
    bool echo_stderr = true;
    // The web view runtime is installed (what the runtime test finds).
    bool web_view_runtime_installed = true;
    // The name of the user's interface locale as the system gives it.
    std::optional<std::string> ui_locale = "en-US";
    // The per-user local data folder cannot be resolved.
    bool local_data_folder_unknown = false;
    // The desktop's monitors, the first one primary (physical pixels, which
    // the sim's windows use for their sizes too).
    std::vector<Monitor> monitors = {Monitor{0, 0, 1920, 1080}};
    // The height of the title bar above a decorated window's content
    // (physical pixels); by default the sim's windows have no frame.
    std::uint32_t title_bar_height = 0;
};

// Starts program_main on a thread of its own, which becomes the program's
// main (and UI) thread. Global state of the previous process is reset first.
void start(ProgramMain program_main, StartOptions options = {});
// Ends a still-running process (as if killed) and waits for its thread.
void stop();
// Waits until the event loop runs with nothing queued or being handled, or
// the process has ended. False on timeout.
bool wait_idle(std::chrono::milliseconds timeout = 5s);
// Waits for the process to end; its exit code, or none on timeout.
std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s);
bool running();
// Runs fn whenever a new process starts (after the reset); facilities reset
// their own sim state here. Register once, e.g. from a static initialiser.
void on_process_start(std::function<void()> fn);

// The folder chosen for the per-user folders of the current process.
std::filesystem::path home();

// Everything the program wrote to standard error, split into lines (a last
// line without its line end included).
std::vector<std::string> stderr_lines();
std::string stderr_text();

struct Spawned {
    std::string program;
    std::vector<std::string> args;
};
// Programs the process started, in order.
std::vector<Spawned> spawned();

// ---- windows ----------------------------------------------------------------

struct WindowInfo {
    WindowDefinition settings;  // every builder setting, as built
    std::string label;
    std::string title;
    double width = 0, height = 0;
    std::optional<double> min_width, min_height;
    bool centered = false, resizable = false, decorations = false;
    bool visible = false, focused = false, minimized = false, maximized = false;
    bool always_on_top = false, skip_taskbar = false, fullscreen = false;
    std::int32_t x = 0, y = 0;         // outer position (the frame is StartOptions::title_bar_height)
    std::string url;                   // the current page
    std::vector<std::string> scripts;  // evaluated scripts, in order
    std::vector<std::string> calls;    // "show", "hide", "focus", "center", "unminimize", "navigate", in order
    std::string profile_dir;           // the web view's user data folder; empty: the engine's default
    WebViewOptions web_view;           // what the web view was made with
    std::vector<std::vector<std::string>> page_drops;  // files dropped into the page, per drop
};

// Open windows in creation order; a closed window is gone.
std::vector<std::string> window_labels();
std::optional<WindowInfo> window(const std::string& label);
// The label of the focused window, if any.
std::optional<std::string> focused_window();

// The user's actions on a window's frame.
bool minimize_window(const std::string& label);
// Requests a close: the window-event listeners see it; the window closes
// unless one prevented it. True when it closed.
bool request_close(const std::string& label);

// ---- web views ---------------------------------------------------------------

// The page starts a main-frame navigation to the target: true when it
// proceeded (the page URL is then the target); none without such a window.
std::optional<bool> navigate(const std::string& label, const std::string& target);
// The page is loaded again at its address (a reload): a new document
// commits, with no navigation to judge. False without such a window.
bool reload_page(const std::string& label);
// The page asks for a new window; the web view's answer.
std::optional<NewWindowResponse> request_new_window(const std::string& label, const std::string& target,
                                                    NewWindowFeatures features = {});
struct DownloadStart {
    bool proceed = false;
    std::string destination;  // after the handler
};
std::optional<DownloadStart> start_download(const std::string& label, const std::string& url,
                                            const std::string& destination);
bool finish_download(const std::string& label, const std::string& url, std::optional<std::string> path,
                     bool success);

// ---- menus and tray ------------------------------------------------------------

struct MenuItemInfo {
    enum class Kind { Item, Check, Separator } kind = Kind::Item;
    std::string id;
    std::string text;
    bool enabled = true;
    bool checked = false;
    bool has_accelerator = false;
    std::optional<std::string> accelerator;
    bool has_icon = false;
    std::vector<MenuItemInfo> submenu;  // display order
};

struct TrayInfo {
    std::string id;
    std::optional<std::string> tooltip;
    bool has_icon = false;
    std::optional<Image> icon;
    bool menu_on_left_click = false;
    std::vector<MenuItemInfo> menu;  // display order
    std::optional<std::string> title, icon_folder;
    bool visible = true;
};

std::vector<TrayInfo> trays();
std::optional<TrayInfo> tray(const std::string& id);
// Clicks the item of the tray's menu as the tray host would: only an enabled
// item (not a separator) can be clicked, a check item toggles its mark, and
// the click reaches the menu-event handler. True when it was delivered.
bool click_tray_item(const std::string& tray_id, const std::string& item_id);

// The window's menu bar; none when it has none (or there is no such window).
std::optional<std::vector<MenuItemInfo>> window_menu(const std::string& label);
// The pop-up menu on screen: shown until an item is picked or it is dismissed.
struct PopupInfo {
    std::string window;
    std::int32_t x = 0, y = 0;  // within the window's content, physical pixels
    std::vector<MenuItemInfo> items;
};
std::optional<PopupInfo> popup();
// Picks the item of the pop-up menu or of one of its submenus as the user
// would (the rules of click_tray_item); the pop-up closes. True when an item
// took the click.
bool click_popup_item(const std::string& item_id);
// Picks the item of the window's menu bar (or its submenus) the same way.
bool click_window_menu_item(const std::string& label, const std::string& item_id);

// ---- faults ----------------------------------------------------------------------
// Set before start (or while running); each is used once; stop forgets the
// unused ones.

// The next creation of a window with the label fails with the text.
void fail_window_build(const std::string& label, std::string text);
// The next tray creation fails with the text.
void fail_tray_build(std::string text);
// The next creation of a menu item with the id fails with the text.
void fail_menu_item(const std::string& id, std::string text);

}  // namespace platform::sim
