// System-wide shortcuts over RegisterHotKey: a combination taken here is
// refused to another process as taken, and the key events of a press reach
// the listener, also while a loop other than the event loop dispatches the
// messages (a modal loop, a menu, a wait), and once for a key held down.
#include <gtest/gtest.h>

#include "platform/shortcut.h"
#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

class HotKeys : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(native::loop_init()); }
};

TEST_F(HotKeys, ACombinationTakenHereIsReportedTakenToAnotherProcess) {
    auto shortcut = shortcut_parse("Ctrl+Alt+Shift+F9");
    ASSERT_TRUE(shortcut);
    ASSERT_TRUE(native::shortcut_grab(*shortcut));
    // Taking it again here is no new registration.
    EXPECT_TRUE(native::shortcut_grab(*shortcut));

    auto other = win32_test::start_helper(L"grab Ctrl+Alt+Shift+F9");
    ASSERT_TRUE(other.process);
    EXPECT_EQ(other.wait(), 2u);
    // A free combination is granted to the other process.
    auto free = win32_test::start_helper(L"grab Ctrl+Alt+Shift+F10");
    EXPECT_EQ(free.wait(), 0u);
}

INPUT key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

void send(std::vector<INPUT> keys) { SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT)); }

// A bound for a hot key that never fires, so the test fails instead of hanging.
void quit_after_a_minute() {
    SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { native::loop_quit(1); });
}

using Events = std::vector<std::pair<Shortcut, ShortcutEvent::State>>;

class HeldKeys : public HotKeys {
protected:
    Events events;
    // Takes the shortcut; the listener records what it gets, and a release
    // ends the loop.
    Shortcut take(const char* accelerator) {
        auto shortcut = shortcut_parse(accelerator);
        EXPECT_TRUE(shortcut && native::shortcut_grab(*shortcut)) << accelerator;
        native::shortcut_listen([this](const Shortcut& s, ShortcutEvent::State state) {
            events.emplace_back(s, state);
            if (state == ShortcutEvent::State::Released) native::loop_quit(0);
        });
        return shortcut.value_or(Shortcut{});
    }
};

TEST_F(HeldKeys, APressDuringANestedLoopReachesTheListener) {
    const Shortcut shortcut = take("Ctrl+Shift+F7");
    bool pressed_in_nested_loop = false;
    ASSERT_TRUE(native::loop_post([&] {
        // The event loop is inside this task; a loop of its own dispatches
        // the messages until the press has been reported.
        send({key(VK_CONTROL, false), key(VK_SHIFT, false), key(VK_F7, false)});
        MSG msg;
        while (events.empty() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (events.empty()) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        pressed_in_nested_loop = true;
        send({key(VK_F7, true), key(VK_SHIFT, true), key(VK_CONTROL, true)});
    }));
    quit_after_a_minute();
    EXPECT_EQ(native::loop_run(), 0);
    EXPECT_TRUE(pressed_in_nested_loop);
    EXPECT_EQ(events, (Events{{shortcut, ShortcutEvent::State::Pressed}, {shortcut, ShortcutEvent::State::Released}}));
}

TEST_F(HeldKeys, AKeyHeldDownIsOnePress) {
    const Shortcut shortcut = take("Ctrl+Shift+F6");
    // The key's own repeats while held, then the release: all queued at once,
    // so every repeat is in before the release is.
    ASSERT_TRUE(native::loop_post([] {
        send({key(VK_CONTROL, false), key(VK_SHIFT, false), key(VK_F6, false), key(VK_F6, false), key(VK_F6, false),
              key(VK_F6, false), key(VK_F6, true), key(VK_SHIFT, true), key(VK_CONTROL, true)});
    }));
    quit_after_a_minute();
    EXPECT_EQ(native::loop_run(), 0);
    EXPECT_EQ(events, (Events{{shortcut, ShortcutEvent::State::Pressed}, {shortcut, ShortcutEvent::State::Released}}));
}

TEST_F(HotKeys, APressAndItsReleaseReachTheListener) {
    auto shortcut = shortcut_parse("Ctrl+Shift+F8");
    ASSERT_TRUE(shortcut);
    std::vector<std::pair<Shortcut, ShortcutEvent::State>> events;
    ASSERT_TRUE(native::shortcut_grab(*shortcut));

    auto key = [](WORD vk, bool up) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        return in;
    };
    // Pressed and held; let go once the press has been reported.
    std::vector<INPUT> press = {key(VK_CONTROL, false), key(VK_SHIFT, false), key(VK_F8, false)};
    std::vector<INPUT> release = {key(VK_F8, true), key(VK_SHIFT, true), key(VK_CONTROL, true)};
    native::shortcut_listen([&](const Shortcut& s, ShortcutEvent::State state) {
        events.emplace_back(s, state);
        if (state == ShortcutEvent::State::Pressed && events.size() == 1)
            SendInput(static_cast<UINT>(release.size()), release.data(), sizeof(INPUT));
        if (state == ShortcutEvent::State::Released) native::loop_quit(0);
    });
    ASSERT_TRUE(native::loop_post([&] { SendInput(static_cast<UINT>(press.size()), press.data(), sizeof(INPUT)); }));
    // A bound for a hot key that never fires, so the test fails instead of hanging.
    SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { native::loop_quit(1); });
    EXPECT_EQ(native::loop_run(), 0);
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), std::make_pair(*shortcut, ShortcutEvent::State::Pressed));
    EXPECT_EQ(events.back(), std::make_pair(*shortcut, ShortcutEvent::State::Released));
}

}  // namespace
