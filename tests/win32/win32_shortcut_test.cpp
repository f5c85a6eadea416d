// System-wide shortcuts over RegisterHotKey: a combination taken here is
// refused to another process as taken, and the key events of a press reach
// the listener.
#include <gtest/gtest.h>

#include "platform/shortcut.h"
#include "tests/win32/win32_test_support.h"

using namespace platform;

namespace {

class HotKeys : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(native::loop_init()); }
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
