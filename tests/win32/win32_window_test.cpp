// Top-level frames on the display: what a hidden window does when it is
// maximized, put in full screen or given the focus (nothing visible, and
// the program in front stays in front), what its first showing reports,
// and the declared minimum size at a new DPI.
#include <gtest/gtest.h>

#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

using Kind = WindowEvent::Kind;

// Removes and dispatches every message queued for this thread without blocking, so the window
// procedure runs before a test reads visibility, zoom or the foreground; each step that acts on a
// window is followed by a call here.
void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

// Owns one created window and the events its callback recorded; the destructor destroys the window
// only when the handle holds one, so a test that stops at a failed ASSERT still removes it.
struct Frame {
    std::shared_ptr<native::WindowHandle> handle;
    std::vector<WindowEvent> events;
    // nullptr when creation failed, which every test checks before it touches handle.
    HWND hwnd() const { return handle ? handle->hwnd : nullptr; }
    ~Frame() {
        if (hwnd()) DestroyWindow(hwnd());
    }
};

std::unique_ptr<Frame> make_frame(WindowDefinition def = {}) {
    auto frame = std::make_unique<Frame>();
    native::WebViewCallbacks callbacks;
    // The callback keeps a raw pointer to the heap Frame, and returning the unique_ptr does not
    // move that object, so the pointer stays valid while the Frame lives.
    callbacks.on_event = [f = frame.get()](const WindowEvent& e) { f->events.push_back(e); };
    // These overwrite whatever def holds, so only its other fields, such as a minimum size, reach
    // frame_create: every frame starts at 60,50 with 400 by 300.
    def.width = 400;
    def.height = 300;
    def.x = 60;
    def.y = 50;
    auto made = win32::frame_create(def, std::move(callbacks));
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value;
    // on failure the Frame comes back with an empty handle.
    EXPECT_TRUE(made) << made.error().text;
    if (made) frame->handle = *made;
    return frame;
}

// Outer rectangle in screen coordinates; it stays all zero if GetWindowRect fails.
RECT rect_of(HWND hwnd) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
}

// Members are initialized before SetUp runs, so both windows already exist when it checks them.
class HiddenWindow : public ::testing::Test {
protected:
    // A shown window of this program in front: a hidden one must leave it there.
    std::unique_ptr<Frame> front = make_frame();
    std::unique_ptr<Frame> hidden = make_frame();

    void SetUp() override {
        ASSERT_TRUE(front->hwnd() && hidden->hwnd());
        ASSERT_TRUE(native::window_reveal(*front->handle, true));
        // The lambda pumps on each check, so the activation messages of the revealed window are
        // handled while waiting for it to reach the foreground.
        ASSERT_TRUE(win32_test::wait_for([this] {
            pump();
            return GetForegroundWindow() == front->hwnd();
        })) << "the front window never came to the front";
        ASSERT_FALSE(IsWindowVisible(hidden->hwnd()));
    }
};

// The order tries focus while maximized, while in full screen and after leaving both, and after
// every single step the hidden window must still be invisible and front must still hold the
// foreground.
TEST_F(HiddenWindow, MaximizeFullScreenAndFocusNeitherShowNorActivateIt) {
    struct Step {
        const char* name;
        std::function<Status(native::WindowHandle&)> op;
    };
    const std::vector<Step> steps = {
        {"maximize", native::window_maximize},
        {"set focus", native::window_set_focus},
        {"enter full screen", [](native::WindowHandle& w) { return native::window_set_fullscreen(w, true); }},
        {"set focus in full screen", native::window_set_focus},
        {"leave full screen", [](native::WindowHandle& w) { return native::window_set_fullscreen(w, false); }},
        {"unmaximize", native::window_unmaximize},
        {"set focus again", native::window_set_focus},
    };
    for (const auto& step : steps) {
        // ASSERT stops the loop at the first operation that fails and names it; the visibility
        // checks are EXPECTs, so all steps still run after one of them fails.
        ASSERT_TRUE(step.op(*hidden->handle)) << step.name;
        pump();
        EXPECT_FALSE(IsWindowVisible(hidden->hwnd())) << step.name << " showed the hidden window";
        EXPECT_EQ(GetForegroundWindow(), front->hwnd()) << step.name << " took the foreground";
    }
}

TEST_F(HiddenWindow, AMaximizeAskedWhileHiddenIsItsStateWhenShown) {
    ASSERT_TRUE(native::window_maximize(*hidden->handle));
    EXPECT_EQ(native::window_is_maximized(*hidden->handle), true);
    ASSERT_TRUE(native::window_show(*hidden->handle));
    pump();
    EXPECT_TRUE(IsWindowVisible(hidden->hwnd()));
    EXPECT_TRUE(IsZoomed(hidden->hwnd()));
    EXPECT_EQ(native::window_is_maximized(*hidden->handle), true);

    // Restored while hidden: shown at its normal place again.
    const RECT normal = [&] {
        WINDOWPLACEMENT p{};
        p.length = sizeof p;
        GetWindowPlacement(hidden->hwnd(), &p);
        return p.rcNormalPosition;
    }();
    // Hidden before the unmaximize, so the restore happens while nothing is visible and takes
    // effect only at the next show.
    ASSERT_TRUE(native::window_hide(*hidden->handle));
    ASSERT_TRUE(native::window_unmaximize(*hidden->handle));
    EXPECT_FALSE(IsWindowVisible(hidden->hwnd()));
    EXPECT_EQ(native::window_is_maximized(*hidden->handle), false);
    ASSERT_TRUE(native::window_show(*hidden->handle));
    pump();
    EXPECT_FALSE(IsZoomed(hidden->hwnd()));
    const RECT now = rect_of(hidden->hwnd());
    // Only width and height are compared with the normal rectangle, not its position.
    EXPECT_EQ(now.right - now.left, normal.right - normal.left);
    EXPECT_EQ(now.bottom - now.top, normal.bottom - normal.top);
}

TEST_F(HiddenWindow, FullScreenWhileHiddenComesBackToItsPlaceAndAMaximizeWaitsForIt) {
    // The starting rectangle; leaving full screen while hidden must return to exactly this one,
    // although a maximize was asked for before entering full screen.
    const RECT before = rect_of(hidden->hwnd());
    ASSERT_TRUE(native::window_maximize(*hidden->handle));
    ASSERT_TRUE(native::window_set_fullscreen(*hidden->handle, true));
    EXPECT_EQ(native::window_is_fullscreen(*hidden->handle), true);
    ASSERT_TRUE(native::window_set_fullscreen(*hidden->handle, false));
    pump();
    EXPECT_FALSE(IsWindowVisible(hidden->hwnd()));
    const RECT after = rect_of(hidden->hwnd());
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
    EXPECT_EQ(after.right, before.right);
    EXPECT_EQ(after.bottom, before.bottom);
    // The maximize survives full screen as state only and is applied when the window is shown.
    EXPECT_EQ(native::window_is_maximized(*hidden->handle), true);
    ASSERT_TRUE(native::window_show(*hidden->handle));
    pump();
    EXPECT_TRUE(IsZoomed(hidden->hwnd()));
}

// True when any recorded Moved event has exactly this position; events of other kinds are ignored.
bool moved_to(const std::vector<WindowEvent>& events, LONG x, LONG y) {
    for (const auto& e : events)
        if (e.kind == Kind::Moved && e.x == x && e.y == y) return true;
    return false;
}

TEST(WindowMoves, TheFirstShowingIsNoMoveAndAMoveIsOne) {
    auto frame = make_frame();
    ASSERT_TRUE(frame->hwnd());
    // Placed while hidden: no event, and the place is no move once shown.
    ASSERT_TRUE(native::window_set_outer_position(*frame->handle, {90, 70}));
    // The checks use the rectangle the window really has, not the requested 90,70.
    const RECT placed = rect_of(frame->hwnd());
    ASSERT_TRUE(native::window_show(*frame->handle));
    pump();
    EXPECT_TRUE(IsWindowVisible(frame->hwnd()));
    EXPECT_FALSE(moved_to(frame->events, placed.left, placed.top)) << "the first showing was reported as a move";

    // Offsets of 37 and 23 from the placed corner: a move of a shown window must be reported with
    // the new outer position.
    ASSERT_TRUE(native::window_set_outer_position(*frame->handle, {placed.left + 37, placed.top + 23}));
    pump();
    EXPECT_TRUE(moved_to(frame->events, placed.left + 37, placed.top + 23));
    // Hidden and shown again where it is: still no move.
    frame->events.clear();
    const RECT here = rect_of(frame->hwnd());
    ASSERT_TRUE(native::window_hide(*frame->handle));
    ASSERT_TRUE(native::window_show(*frame->handle));
    pump();
    EXPECT_FALSE(moved_to(frame->events, here.left, here.top));
}

// Sends WM_GETMINMAXINFO straight to the window procedure with a zeroed structure and reads the
// minimum track size it writes; the result stays zero if the procedure leaves the field alone.
SIZE min_track_size(HWND hwnd) {
    MINMAXINFO info{};
    SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    return {info.ptMinTrackSize.x, info.ptMinTrackSize.y};
}

// Outer size of a client area of w by h at the given DPI, using the window's current style and
// extended style and no menu.
SIZE outer(HWND hwnd, LONG w, LONG h, UINT dpi) {
    RECT r{0, 0, w, h};
    AdjustWindowRectExForDpi(&r, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)), dpi);
    return {r.right - r.left, r.bottom - r.top};
}

TEST(WindowDpi, TheMinimumSizeIsRescaledWhenTheDpiChanges) {
    WindowDefinition def;
    def.min_width = 320;
    def.min_height = 200;
    auto frame = make_frame(def);
    ASSERT_TRUE(frame->hwnd());
    const UINT dpi = GetDpiForWindow(frame->hwnd());
    // Expected minimum outer size: the declared 320 by 200 scaled from 96 to d and rounded, then
    // framed; at a DPI of 144 the client part is 480 by 300.
    const auto at = [&](UINT d) {
        return outer(frame->hwnd(), std::lround(320.0 * d / 96), std::lround(200.0 * d / 96), d);
    };
    SIZE now = min_track_size(frame->hwnd());
    EXPECT_EQ(now.cx, at(dpi).cx);
    EXPECT_EQ(now.cy, at(dpi).cy);

    // The window moved to a monitor of one and a half times the DPI.
    const UINT larger = dpi * 3 / 2;
    // The suggested rectangle keeps the top-left corner and grows width and height by half, so a
    // width of 400 becomes 600.
    RECT suggested = rect_of(frame->hwnd());
    suggested.right = suggested.left + (suggested.right - suggested.left) * 3 / 2;
    suggested.bottom = suggested.top + (suggested.bottom - suggested.top) * 3 / 2;
    // Sent directly, so the window procedure handles it before SendMessageW returns; both words of
    // wParam carry the new DPI, and the expectations use that value rather than asking the window
    // again.
    SendMessageW(frame->hwnd(), WM_DPICHANGED, MAKEWPARAM(larger, larger), reinterpret_cast<LPARAM>(&suggested));
    now = min_track_size(frame->hwnd());
    EXPECT_EQ(now.cx, at(larger).cx);
    EXPECT_EQ(now.cy, at(larger).cy);
    // The DPI change must also be reported to the callback as a ScaleFactorChanged event.
    EXPECT_TRUE(std::any_of(frame->events.begin(), frame->events.end(),
                            [](const WindowEvent& e) { return e.kind == Kind::ScaleFactorChanged; }));
}

}  // namespace
