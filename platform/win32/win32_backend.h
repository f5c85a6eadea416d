// Private to platform/win32: what the Win32 backend's files share (the loop
// thread, UTF-8/UTF-16 conversion at the system's edge, system error texts,
// the top-level window record the web view is placed in).
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// (keep: after <windows.h>)
#include <objbase.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/context.h"
#include "platform/error.h"
#include "platform/native.h"
#include "platform/window.h"

namespace platform::win32 {

// Texts of the backend (a closed window answers the portable text).
using platform::WINDOW_CLOSED;
inline constexpr std::string_view SYSTEM_ERROR = "{} (os error {})";
inline constexpr std::string_view NO_USER_FOLDER = "the per-user {} folder is unknown";
inline constexpr std::string_view TRAY_ADD_FAILED = "the notification area refused the icon";
inline constexpr std::string_view TRAY_REMOVED = "the tray icon was removed";
inline constexpr std::string_view NO_MENU_POSITION = "no menu position {} (the menu holds {} items)";

// The resource number of the program's icon group (platform/win32/resources).
inline constexpr WORD PROGRAM_ICON = 32512;
// The program's icon at the size of two system metrics (SM_CXICON and
// SM_CYICON, say), loaded once and shared (never destroyed), or null.
HICON program_icon(int width_metric, int height_metric);
// The program's icon as the system makes it for a size, in RGBA pixels.
Result<Image> program_icon_image(int width, int height);

// UTF-8 to the system's UTF-16 (invalid sequences become U+FFFD) and back
// (unpaired surrogates become U+FFFD).
std::wstring wide(std::string_view text);
std::string narrow(std::wstring_view text);

// The system's message for an error code in the user's language, in UTF-8
// ("unknown error" for a code without one).
std::string system_message(DWORD code);
// The system's message for an error code followed by the code, as the
// backend's errors carry it.
std::string system_error_text(DWORD code);
Error system_error(DWORD code);
inline Error last_error() { return system_error(GetLastError()); }

// The system error of one of ShellExecuteW's error results (32 or less).
DWORD shell_execute_error(INT_PTR result);

// The executable's module handle.
HINSTANCE module();

// COM on the calling thread in the apartment asked for (COINIT_* flags) for
// the length of one scope; undone at its end when it was begun here.
class ComScope {
public:
    explicit ComScope(DWORD apartment) : begun_(SUCCEEDED(CoInitializeEx(nullptr, apartment))) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope() {
        if (begun_) CoUninitialize();
    }

private:
    bool begun_;
};

// Registers a window class of the executable's module from the fields given;
// a class already registered is no error.
Status register_class(WNDCLASSEXW wc);
// The record a backend window was made with (CreateWindowExW's last
// argument), kept in its user data from WM_NCCREATE on; null once cleared.
void* window_record(HWND hwnd, UINT msg, LPARAM lparam);

// True on the thread that ran loop_init.
bool on_loop_thread();
// Runs the task on the loop thread: at once when called there, queued
// otherwise; dropped when the loop is gone.
void on_loop(std::function<void()> task);

// Runs the task from the event loop itself once the message being handled,
// and any loop nested in its handler (a modal loop, a wait), are done: for
// user input whose handler must not run inside another handler. Loop thread
// only; dropped when the loop ends first.
void loop_defer(std::function<void()> task);

}  // namespace platform::win32

namespace platform::native {

// A top-level window of the program. The frame (window.cpp) owns the HWND;
// the web view (webview2_*.cpp) is kept in `content` and sized to the
// client area through `fit_content` after every size change.
struct WindowHandle {
    HWND hwnd = nullptr;  // null once the window is destroyed
    WebViewCallbacks callbacks;
    std::shared_ptr<void> content;
    std::function<void(const RECT& client)> fit_content;
    std::function<void()> focus_content;
    std::optional<WINDOWPLACEMENT> before_fullscreen;
    LONG_PTR style_before_fullscreen = 0;
    bool fullscreen = false;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    double min_w = 0, min_h = 0, max_w = 0, max_h = 0;  // inner, logical pixels; 0: none
    UINT dpi = 96;  // the window's DPI, followed through WM_DPICHANGED
    // The frame's place as last seen (a move is a change of it), kept from
    // the first WM_MOVE on; moves while hidden or minimized are not reported.
    std::optional<POINT> place;
    // Maximized or not as asked while hidden; applied when the window shows
    // (a hidden window is never shown by it).
    std::optional<bool> maximized_when_shown;
    std::string title;
    std::optional<std::string> theme;
};

}  // namespace platform::native

namespace platform::win32 {

// Makes the top-level frame of a definition (hidden, at the declared size
// and place, with the program's icon); the web view is added by the caller.
Result<std::shared_ptr<native::WindowHandle>> frame_create(const WindowDefinition& def,
                                                           native::WebViewCallbacks callbacks);
// The live window of a handle, or the closed-window error.
Result<HWND> live(native::WindowHandle& w);

}  // namespace platform::win32

namespace platform::registry {
class Registry;
enum class RegError : std::uint32_t;
}
namespace platform::win32 {
// The system registry behind the portable registry seam, and the system's
// message for one of its error codes (in the user's language).
std::shared_ptr<registry::Registry> system_registry();
std::string registry_message(registry::RegError code);
}  // namespace platform::win32

namespace platform::win32 {
// The tray's popup menu as it would show now (the caller destroys it), or
// null for a tray without items; its command k + 1 is item k.
HMENU tray_popup_menu(native::TrayHandle& t);
// A click on item k of the menu: a check item's mark flips, then the menu
// handler gets the item's id. False for separators and disabled items.
bool tray_activate(native::TrayHandle& t, std::size_t index);
// The tray's hidden window (the owner of its notification-area icon), and
// the message the shell sends it for clicks on the icon.
HWND tray_window(native::TrayHandle& t);
inline constexpr UINT TRAY_CALLBACK_MESSAGE = WM_APP + 2;
}  // namespace platform::win32
