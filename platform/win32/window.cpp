// Top-level windows: the frame made from the window definition (declared
// sizes in logical pixels, styles from the flags, the program's icon), the
// window events, and the window operations and queries in physical pixels.
// A hidden window stays hidden and inactive whatever is asked of it but a
// show: maximize, full screen and focus only record or place it.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/win32/menu_tree.h"

namespace platform {
namespace {

using native::WindowHandle;
using Kind = WindowEvent::Kind;

// The class that register_frame_class registers with frame_proc; frame_create makes every frame
// with it.
constexpr wchar_t FRAME_CLASS[] = L"QuilloWindow";

// Calls the window's event callback. The callback may release the handle, so
// nothing touches it afterwards.
void emit(WindowHandle* h, WindowEvent event) {
    // The std::function is copied before it is called, so the callback stays alive even if the
    // call releases the handle h points into.
    auto callback = h->callbacks.on_event;
    if (callback) callback(event);
}

// 96 DPI is scale 1.0; a window at 144 DPI gives 1.5.
double scale_of(HWND hwnd) { return GetDpiForWindow(hwnd) / 96.0; }

// A client rectangle starts at 0,0, so right and bottom are the width and height; a failed call
// leaves all zeros.
RECT client_rect(HWND hwnd) {
    RECT r{};
    GetClientRect(hwnd, &r);
    return r;
}

DWORD frame_style(const WindowDefinition& def) {
    // Without decorations the window is a WS_POPUP, which has none of the bits removed below, so
    // those removals change nothing. WS_CLIPCHILDREN keeps the frame's painting out of the web
    // view's child window.
    DWORD style = def.decorations ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    if (!def.resizable) style &= ~WS_THICKFRAME;
    if (!def.maximizable) style &= ~WS_MAXIMIZEBOX;
    if (!def.minimizable) style &= ~WS_MINIMIZEBOX;
    return style | WS_CLIPCHILDREN;
}

DWORD frame_ex_style(const WindowDefinition& def) {
    // Topmost for always_on_top, a tool window to keep it off the taskbar, and WS_EX_NOACTIVATE so
    // a click does not activate a window that is not focusable.
    DWORD ex = 0;
    if (def.always_on_top) ex |= WS_EX_TOPMOST;
    if (def.skip_taskbar) ex |= WS_EX_TOOLWINDOW;
    if (!def.focusable) ex |= WS_EX_NOACTIVATE;
    return ex;
}

// The frame's outer size for an inner size at a DPI.
SIZE outer_for_inner(DWORD style, DWORD ex, UINT dpi, std::uint32_t w, std::uint32_t h) {
    RECT r{0, 0, static_cast<LONG>(w), static_cast<LONG>(h)};
    // Grows the inner rectangle by the borders, caption and frame that the style has at this DPI,
    // so the difference is the outer size. If the call fails, the outer size equals the inner
    // size.
    AdjustWindowRectExForDpi(&r, style, FALSE, ex, dpi);
    return {r.right - r.left, r.bottom - r.top};
}

std::uint32_t physical(double logical, double scale) {
    // Negative sizes clamp to 0, and the result is rounded to the nearest pixel: 300 at scale 1.5
    // is 450, and 101 at 1.25 (126.25) is 126.
    return static_cast<std::uint32_t>(std::lround(std::max(0.0, logical) * scale));
}

LRESULT CALLBACK frame_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // The record is null before WM_NCCREATE and after WM_DESTROY clears the user data; messages in
    // those windows get only default handling.
    auto* h = static_cast<WindowHandle*>(win32::window_record(hwnd, msg, lparam));
    if (!h) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
    case WM_CLOSE: {
        // A window that is not closable swallows WM_CLOSE without any event.
        if (!h->closable) return 0;
        WindowEvent event{.kind = Kind::CloseRequested};
        // The callback sets this shared flag to true to keep the window. emit does not touch h
        // afterwards, and DestroyWindow uses the local hwnd.
        event.close_prevented = std::make_shared<bool>(false);
        emit(h, event);
        if (!*event.close_prevented) DestroyWindow(hwnd);
        return 0;
    }
    case WM_COMMAND:
        // A pick in the window's menu bar or in a pop-up menu shown over it.
        if (HIWORD(wparam) == 0 && lparam == 0 && win32::menu_command(LOWORD(wparam))) return 0;
        break;
    case WM_DESTROY: {
        win32::menu_window_gone(hwnd);  // the menu bar is the menu's to destroy
        // User data is cleared first, so WM_NCDESTROY and any later message find no record and
        // reach DefWindowProcW.
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        h->hwnd = nullptr;
        h->fit_content = nullptr;
        h->focus_content = nullptr;
        // Drops the handle's reference to the web view host; if it was the last one, the host's
        // destructor closes the view.
        h->content.reset();
        // Sent last, because the callback may release the handle.
        emit(h, WindowEvent{.kind = Kind::Destroyed});
        return 0;
    }
    case WM_ACTIVATE: {
        // WA_ACTIVE and WA_CLICKACTIVE both count as focused.
        bool active = LOWORD(wparam) != WA_INACTIVE;
        WindowEvent event{.kind = active ? Kind::Focused : Kind::Unfocused};
        event.focused = active;
        emit(h, event);
        break;
    }
    case WM_SETFOCUS:
        // Keyboard focus given to the frame is passed on to the web view through focus_content.
        if (h->focus_content) h->focus_content();
        return 0;
    case WM_MOVE: {
        // A move is a change of place. The system also sends WM_MOVE when a
        // hidden window is first shown where it already is; the parking
        // place of a minimized window is no place of its own.
        if (IsIconic(hwnd)) break;
        RECT r{};
        GetWindowRect(hwnd, &r);
        // There must be an earlier place: the first WM_MOVE only records one. For example, a
        // recorded 100,100 with a new 100,100 is not a move.
        const bool moved = h->place && (h->place->x != r.left || h->place->y != r.top);
        h->place = POINT{r.left, r.top};
        // A move while hidden still updates place but is not reported, so the later showing at
        // that same spot reports no move either.
        if (!moved || !IsWindowVisible(hwnd)) break;
        WindowEvent event{.kind = Kind::Moved};
        event.x = r.left;
        event.y = r.top;
        emit(h, event);
        return 0;
    }
    case WM_SIZE: {
        RECT client = client_rect(hwnd);
        // The web view is fitted even while minimized or hidden; only a visible, unminimized size
        // change is reported.
        if (h->fit_content) h->fit_content(client);
        if (wparam == SIZE_MINIMIZED || !IsWindowVisible(hwnd)) return 0;
        WindowEvent event{.kind = Kind::Resized};
        event.width = static_cast<std::uint32_t>(client.right);
        event.height = static_cast<std::uint32_t>(client.bottom);
        emit(h, event);
        return 0;
    }
    case WM_GETMINMAXINFO: {
        auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
        // The declared limits are logical: physical at the window's DPI now.
        const UINT dpi = h->dpi;
        const double scale = dpi / 96.0;
        // Each axis with a limit replaces the system's track size with an outer size. For example,
        // min_w 400 at 144 DPI is 600 inner pixels, grown by the frame; an axis at 0 keeps the
        // system default.
        if (h->min_w || h->min_h) {
            SIZE s = outer_for_inner(style, ex, dpi, physical(h->min_w, scale), physical(h->min_h, scale));
            if (h->min_w) info->ptMinTrackSize.x = s.cx;
            if (h->min_h) info->ptMinTrackSize.y = s.cy;
        }
        if (h->max_w || h->max_h) {
            SIZE s = outer_for_inner(style, ex, dpi, physical(h->max_w, scale), physical(h->max_h, scale));
            if (h->max_w) info->ptMaxTrackSize.x = s.cx;
            if (h->max_h) info->ptMaxTrackSize.y = s.cy;
        }
        return 0;
    }
    case WM_DPICHANGED: {
        // LOWORD carries the new DPI; a zero keeps the previous one. The window then takes the
        // system's suggested rectangle before ScaleFactorChanged is sent.
        if (UINT dpi = LOWORD(wparam)) h->dpi = dpi;
        auto* suggested = reinterpret_cast<RECT*>(lparam);
        SetWindowPos(hwnd, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                     suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        emit(h, WindowEvent{.kind = Kind::ScaleFactorChanged});
        return 0;
    }
    default:
        break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

Status register_frame_class() {
    // register_class treats a class that already exists as no error, so every frame_create can
    // call this.
    return win32::register_class({.style = CS_HREDRAW | CS_VREDRAW,
                                  .lpfnWndProc = frame_proc,
                                  .hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW)),
                                  .hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1),
                                  .lpszClassName = FRAME_CLASS});
}

template <class T, class F>
Result<T> query(WindowHandle& w, F f) {
    // Both helpers check live first: a destroyed window gets WINDOW_CLOSED and f is never called.
    auto hwnd = win32::live(w);
    if (!hwnd) return std::unexpected(hwnd.error());
    return f(*hwnd);
}

template <class F>
Status act(WindowHandle& w, F f) {
    auto hwnd = win32::live(w);
    if (!hwnd) return std::unexpected(hwnd.error());
    f(*hwnd);
    return ok();
}

// Shows a window, activating it only when asked, in the state recorded while
// it was hidden (a full-screen window keeps a recorded maximize for when it
// leaves full screen).
void show_frame(WindowHandle& w, HWND hwnd, bool activate) {
    // A window that is already visible only gets activated, if asked.
    if (IsWindowVisible(hwnd)) {
        if (activate) SetForegroundWindow(hwnd);
        return;
    }
    std::optional<bool> maximize;
    // A full-screen window leaves maximized_when_shown in place for when it leaves full screen;
    // otherwise the record is taken and cleared.
    if (!w.fullscreen) maximize = std::exchange(w.maximized_when_shown, std::nullopt);
    // A window minimized while hidden shows minimized and inactive, and any recorded maximize is
    // dropped.
    if (IsIconic(hwnd)) ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    // The system shows a window maximized only with the activation.
    else if (maximize == true && !IsZoomed(hwnd)) ShowWindow(hwnd, SW_SHOWMAXIMIZED);
    else if (maximize == false && IsZoomed(hwnd)) ShowWindow(hwnd, activate ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE);
    else ShowWindow(hwnd, activate ? SW_SHOW : SW_SHOWNA);
    if (activate) SetForegroundWindow(hwnd);
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    // EnumDisplayMonitors hands over the output vector through data. A monitor whose info fails is
    // skipped, and TRUE keeps the enumeration going.
    auto& out = *reinterpret_cast<std::vector<Monitor>*>(data);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) return TRUE;
    Monitor m;
    m.x = info.rcMonitor.left;
    m.y = info.rcMonitor.top;
    m.width = static_cast<std::uint32_t>(info.rcMonitor.right - info.rcMonitor.left);
    m.height = static_cast<std::uint32_t>(info.rcMonitor.bottom - info.rcMonitor.top);
    m.work_x = info.rcWork.left;
    m.work_y = info.rcWork.top;
    m.work_width = static_cast<std::uint32_t>(info.rcWork.right - info.rcWork.left);
    m.work_height = static_cast<std::uint32_t>(info.rcWork.bottom - info.rcWork.top);
    // The monitor's DPI through its device context (per-monitor DPI needs
    // shcore; the horizontal logical pixels of its display agree with it).
    HDC dc = CreateDCW(L"DISPLAY", info.szDevice, nullptr, nullptr);
    if (dc) {
        int dpi = GetDeviceCaps(dc, LOGPIXELSX);
        // 120 DPI gives 1.25. If there is no device context or the DPI is not positive, the
        // Monitor keeps its default scale_factor.
        if (dpi > 0) m.scale_factor = dpi / 96.0;
        DeleteDC(dc);
    }
    m.name = win32::narrow(info.szDevice);
    out.push_back(std::move(m));
    return TRUE;
}

}  // namespace

namespace win32 {

Result<HWND> live(native::WindowHandle& w) {
    // hwnd is null after WM_DESTROY; IsWindow also catches a handle the system no longer knows.
    if (!w.hwnd || !IsWindow(w.hwnd)) return fail(std::string(WINDOW_CLOSED));
    return w.hwnd;
}

Result<std::shared_ptr<native::WindowHandle>> frame_create(const WindowDefinition& def,
                                                           native::WebViewCallbacks callbacks) {
    if (auto st = register_frame_class(); !st) return std::unexpected(st.error());
    auto h = std::make_shared<native::WindowHandle>();
    h->callbacks = std::move(callbacks);
    h->resizable = def.resizable;
    h->maximizable = def.maximizable;
    h->minimizable = def.minimizable;
    h->closable = def.closable;
    h->title = def.title;
    h->theme = def.theme;

    const DWORD style = frame_style(def);
    const DWORD ex = frame_ex_style(def);
    // Sizes are computed at the system DPI before the window exists; the window's own DPI replaces
    // it after creation.
    const UINT dpi = GetDpiForSystem();
    const double scale = dpi / 96.0;
    // Negative limits clamp to 0, which stands for no limit.
    h->min_w = std::max(0.0, def.min_width.value_or(0));
    h->min_h = std::max(0.0, def.min_height.value_or(0));
    h->max_w = std::max(0.0, def.max_width.value_or(0));
    h->max_h = std::max(0.0, def.max_height.value_or(0));
    h->dpi = dpi;
    SIZE outer = outer_for_inner(style, ex, dpi, physical(def.width, scale), physical(def.height, scale));
    // No declared place: the system's default one.
    const bool placed = def.x || def.y;
    int x = placed ? static_cast<int>(std::lround(def.x.value_or(0) * scale)) : CW_USEDEFAULT;
    int y = placed ? static_cast<int>(std::lround(def.y.value_or(0) * scale)) : 0;

    std::wstring title = wide(def.title);
    HWND hwnd = CreateWindowExW(ex, FRAME_CLASS, title.c_str(), style, x, y, outer.cx, outer.cy, nullptr,
                                nullptr, module(), h.get());
    if (!hwnd) return std::unexpected(last_error());
    h->hwnd = hwnd;
    if (UINT own = GetDpiForWindow(hwnd)) h->dpi = own;
    // The close item in the system menu is greyed; WM_CLOSE is swallowed as well.
    if (!def.closable) EnableMenuItem(GetSystemMenu(hwnd, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);
    if (HICON big = program_icon(SM_CXICON, SM_CYICON))
        SendMessageW(hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    if (HICON small = program_icon(SM_CXSMICON, SM_CYSMICON))
        SendMessageW(hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small));
    // Centering happens while the window is still hidden, so its WM_MOVE is recorded but not
    // reported.
    if (def.center) (void)native::window_center(*h);
    RECT r{};
    GetWindowRect(hwnd, &r);
    // Recorded last, so the first later WM_MOVE compares against the final starting place.
    h->place = POINT{r.left, r.top};
    return h;
}

}  // namespace win32

namespace native {

Status window_show(WindowHandle& w) {
    // Showing never activates; window_reveal can.
    return act(w, [&w](HWND hwnd) { show_frame(w, hwnd, false); });
}

Status window_hide(WindowHandle& w) {
    return act(w, [](HWND hwnd) { ShowWindow(hwnd, SW_HIDE); });
}

Status window_unminimize(WindowHandle& w) {
    return act(w, [](HWND hwnd) {
        if (IsIconic(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    });
}

Status window_set_focus(WindowHandle& w) {
    return act(w, [](HWND hwnd) {
        // The focus never shows a hidden window.
        if (!IsWindowVisible(hwnd)) return;
        SetForegroundWindow(hwnd);
        SetFocus(hwnd);
    });
}

Status window_center(WindowHandle& w) {
    return act(w, [](HWND hwnd) {
        MONITORINFO info{};
        info.cbSize = sizeof info;
        // Centers on the work area of the nearest monitor: a 1920-wide work area with an 800-wide
        // window gives x = 560. If the monitor info fails, the window is left where it is.
        if (!GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) return;
        RECT r{};
        GetWindowRect(hwnd, &r);
        const RECT& work = info.rcWork;
        int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
        int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
        SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Result<bool> window_is_visible(WindowHandle& w) {
    return query<bool>(w, [](HWND hwnd) { return IsWindowVisible(hwnd) != FALSE; });
}

Result<bool> window_is_focused(WindowHandle& w) {
    // Focused means the foreground window, not the window with keyboard focus.
    return query<bool>(w, [](HWND hwnd) { return GetForegroundWindow() == hwnd; });
}

Result<bool> window_is_minimized(WindowHandle& w) {
    return query<bool>(w, [](HWND hwnd) { return IsIconic(hwnd) != FALSE; });
}

Result<bool> window_is_maximized(WindowHandle& w) {
    // A request recorded while hidden wins over the system's current state.
    return query<bool>(w, [&w](HWND hwnd) { return w.maximized_when_shown.value_or(IsZoomed(hwnd) != FALSE); });
}

Status window_reveal(WindowHandle& w, bool focus) {
    return act(w, [&w, focus](HWND hwnd) { show_frame(w, hwnd, focus); });
}

Result<PhysicalSize> window_inner_size(WindowHandle& w) {
    return query<PhysicalSize>(w, [](HWND hwnd) {
        RECT r = client_rect(hwnd);
        return PhysicalSize{static_cast<std::uint32_t>(r.right), static_cast<std::uint32_t>(r.bottom)};
    });
}

Result<PhysicalPosition> window_outer_position(WindowHandle& w) {
    return query<PhysicalPosition>(w, [](HWND hwnd) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        return PhysicalPosition{r.left, r.top};
    });
}

Result<bool> window_is_fullscreen(WindowHandle& w) {
    return query<bool>(w, [&w](HWND) { return w.fullscreen; });
}

Result<bool> window_is_decorated(WindowHandle& w) {
    return query<bool>(w, [&w](HWND hwnd) {
        // In full screen the live style is a popup, so the saved style answers instead.
        LONG_PTR style = w.fullscreen ? w.style_before_fullscreen : GetWindowLongPtrW(hwnd, GWL_STYLE);
        return (style & WS_CAPTION) == WS_CAPTION;
    });
}

Status window_set_inner_size(WindowHandle& w, PhysicalSize size) {
    return act(w, [size](HWND hwnd) {
        DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
        DWORD ex = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
        // The size is physical, turned into an outer size at the window's current DPI.
        SIZE outer = outer_for_inner(style, ex, GetDpiForWindow(hwnd), size.width, size.height);
        SetWindowPos(hwnd, nullptr, 0, 0, outer.cx, outer.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

Status window_set_outer_position(WindowHandle& w, PhysicalPosition position) {
    return act(w, [position](HWND hwnd) {
        SetWindowPos(hwnd, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

// The system's maximize and restore show the window: a hidden one records
// the state for its next showing instead.
Status window_maximize(WindowHandle& w) {
    return act(w, [&w](HWND hwnd) {
        // A hidden window only records the request; show_frame applies it.
        if (!IsWindowVisible(hwnd)) {
            w.maximized_when_shown = true;
            return;
        }
        // A visible window clears any stale record before maximizing.
        w.maximized_when_shown.reset();
        ShowWindow(hwnd, SW_MAXIMIZE);
    });
}

Status window_unmaximize(WindowHandle& w) {
    return act(w, [&w](HWND hwnd) {
        if (!IsWindowVisible(hwnd)) {
            w.maximized_when_shown = false;
            return;
        }
        w.maximized_when_shown.reset();
        if (IsZoomed(hwnd)) ShowWindow(hwnd, SW_RESTORE);
    });
}

Status window_set_fullscreen(WindowHandle& w, bool on) {
    return act(w, [&w, on](HWND hwnd) {
        // Asking for the current state does nothing.
        if (on == w.fullscreen) return;
        // A hidden window is placed without being raised or activated.
        const bool shown = IsWindowVisible(hwnd) != FALSE;
        const UINT quiet = shown ? 0 : SWP_NOACTIVATE | SWP_NOZORDER;
        if (on) {
            WINDOWPLACEMENT placement{};
            placement.length = sizeof placement;
            GetWindowPlacement(hwnd, &placement);
            // The placement, including a maximized showCmd, and the style are kept for leaving
            // full screen and for the decoration queries.
            w.before_fullscreen = placement;
            w.style_before_fullscreen = GetWindowLongPtrW(hwnd, GWL_STYLE);
            MONITORINFO info{};
            info.cbSize = sizeof info;
            GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info);
            // The caption, frame and boxes are removed and WS_POPUP added. The window then covers
            // the whole monitor, taskbar area included, and is raised unless it is hidden.
            SetWindowLongPtrW(hwnd, GWL_STYLE, (w.style_before_fullscreen & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
            const RECT& m = info.rcMonitor;
            SetWindowPos(hwnd, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                         SWP_FRAMECHANGED | SWP_NOOWNERZORDER | quiet);
        } else {
            // Brings back the saved style, including any decoration changes made while in full
            // screen.
            SetWindowLongPtrW(hwnd, GWL_STYLE, w.style_before_fullscreen);
            if (w.before_fullscreen) {
                WINDOWPLACEMENT placement = *w.before_fullscreen;
                if (!shown) {
                    // The place back without a showing; maximized again when shown.
                    if (placement.showCmd == SW_SHOWMAXIMIZED && !w.maximized_when_shown)
                        w.maximized_when_shown = true;
                    // Keeps the window hidden while its placement is restored.
                    placement.showCmd = SW_HIDE;
                }
                SetWindowPlacement(hwnd, &placement);
            }
            // SWP_FRAMECHANGED makes the system recompute the non-client area for the restored
            // style.
            SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED | quiet);
            // A maximize asked while hidden and full screen, now due.
            if (shown && std::exchange(w.maximized_when_shown, std::nullopt).value_or(false))
                ShowWindow(hwnd, SW_MAXIMIZE);
        }
        // The flag changes only after the window has been rearranged.
        w.fullscreen = on;
    });
}

Status window_set_decorations(WindowHandle& w, bool on) {
    return act(w, [&w, on](HWND hwnd) {
        // In full screen the saved style is edited and applied on leaving full screen. The frame
        // bits follow the flags: turning decorations on for a non-resizable window adds the
        // caption, system menu and allowed boxes but no thick frame.
        LONG_PTR style = w.fullscreen ? w.style_before_fullscreen : GetWindowLongPtrW(hwnd, GWL_STYLE);
        LONG_PTR framed = WS_CAPTION | WS_SYSMENU | (w.resizable ? WS_THICKFRAME : 0) |
                          (w.minimizable ? WS_MINIMIZEBOX : 0) | (w.maximizable ? WS_MAXIMIZEBOX : 0);
        style = on ? (style & ~WS_POPUP) | framed : (style & ~framed) | WS_POPUP;
        if (w.fullscreen) {
            w.style_before_fullscreen = style;
            return;
        }
        SetWindowLongPtrW(hwnd, GWL_STYLE, style);
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    });
}

Result<std::vector<Monitor>> monitors() {
    std::vector<Monitor> out;
    // Monitors are listed in the system's enumeration order.
    if (!EnumDisplayMonitors(nullptr, nullptr, add_monitor, reinterpret_cast<LPARAM>(&out)))
        return std::unexpected(win32::last_error());
    return out;
}

Result<WindowFacts> window_facts(WindowHandle& w) {
    return query<WindowFacts>(w, [&w](HWND hwnd) {
        WindowFacts f;
        RECT outer{};
        GetWindowRect(hwnd, &outer);
        RECT client = client_rect(hwnd);
        POINT corner{0, 0};
        // The client origin mapped to the screen gives the inner area's corner.
        ClientToScreen(hwnd, &corner);
        f.inner_x = corner.x;
        f.inner_y = corner.y;
        f.inner_width = static_cast<std::uint32_t>(client.right);
        f.inner_height = static_cast<std::uint32_t>(client.bottom);
        // The menu bar is outside the client area, which the web view fills.
        f.webview_width = f.inner_width;
        f.webview_height = f.inner_height;
        f.outer_x = outer.left;
        f.outer_y = outer.top;
        f.outer_width = static_cast<std::uint32_t>(outer.right - outer.left);
        f.outer_height = static_cast<std::uint32_t>(outer.bottom - outer.top);
        f.scale_factor = scale_of(hwnd);
        f.fullscreen = w.fullscreen;
        LONG_PTR style = w.fullscreen ? w.style_before_fullscreen : GetWindowLongPtrW(hwnd, GWL_STYLE);
        f.decorated = (style & WS_CAPTION) == WS_CAPTION;
        f.resizable = w.resizable;
        f.maximizable = w.maximizable;
        f.minimizable = w.minimizable;
        f.closable = w.closable;
        f.enabled = IsWindowEnabled(hwnd) != FALSE;
        f.always_on_top = (GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
        f.title = w.title;
        f.theme = w.theme;
        return f;
    });
}

Result<std::pair<double, double>> cursor_position() {
    POINT p{};
    // Screen coordinates in physical pixels, returned as doubles.
    if (!GetCursorPos(&p)) return std::unexpected(win32::last_error());
    return std::pair<double, double>{static_cast<double>(p.x), static_cast<double>(p.y)};
}

}  // namespace native
}  // namespace platform
