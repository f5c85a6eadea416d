// The notification-area icon over Shell_NotifyIconW: added with its
// tooltip, its popup menu made from the items as they are, clicks on the
// items (handled from the event loop, after the menu and any loop the click
// came through), and the icon added again, or for the first time, when the
// shell announces a new taskbar.
#include <gtest/gtest.h>

#include "platform/win32/menu_tree.h"
#include "tests/win32/win32_test_support.h"
// (keep: after <windows.h>)
#include <shellapi.h>

using namespace platform;
using Kind = native::MenuItemSpec::Kind;

namespace {

std::shared_ptr<native::MenuItemHandle> item(Kind kind, std::string id, std::string text, bool enabled = true,
                                            bool checked = false) {
    auto made = native::menu_item_create({kind, std::move(id), std::move(text), enabled, checked, std::nullopt});
    EXPECT_TRUE(made);
    return made ? *made : nullptr;
}

struct Entry {
    std::string text;  // empty for a separator
    bool separator = false, grayed = false, checked = false;
    bool operator==(const Entry&) const = default;
    friend void PrintTo(const Entry& e, std::ostream* os) {
        *os << (e.separator ? "---" : e.text) << (e.grayed ? " (grayed)" : "") << (e.checked ? " (checked)" : "");
    }
};

std::vector<Entry> entries(HMENU menu) {
    std::vector<Entry> out;
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        wchar_t text[256] = {};
        MENUITEMINFOW info{};
        info.cbSize = sizeof info;
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = std::size(text);
        GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
        // A separator's state means nothing (the system reports it grayed).
        bool separator = (info.fType & MFT_SEPARATOR) != 0;
        out.push_back({win32::narrow(text), separator, !separator && (info.fState & MFS_GRAYED) != 0,
                       !separator && (info.fState & MFS_CHECKED) != 0});
    }
    return out;
}

// Whether the shell holds an icon of the window (a change to it succeeds).
bool icon_present(HWND hwnd) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = NIF_TIP;
    wcscpy(data.szTip, L"Quillo");
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

class Tray : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(native::loop_init()); }

    std::vector<std::string> clicked;
    std::shared_ptr<native::MenuItemHandle> show = item(Kind::Item, "show", "Show Quillo");
    std::shared_ptr<native::MenuItemHandle> update = item(Kind::Item, "update", "Check for updates", false);
    std::shared_ptr<native::MenuItemHandle> login = item(Kind::Check, "autostart", "Launch at login", true, true);
    std::shared_ptr<native::MenuItemHandle> quit = item(Kind::Item, "quit", "Quit");
    std::shared_ptr<native::TrayHandle> tray;

    void SetUp() override {
        native::TraySpec spec;
        spec.id = "main";
        spec.tooltip = "Quillo";
        spec.menu = {show, update, login, item(Kind::Separator, "", ""), quit};
        spec.icon = Image{std::vector<std::uint8_t>(16 * 16 * 4, 0xC0), 16, 16};
        spec.on_menu_event = [this](const std::string& id) { clicked.push_back(id); };
        auto made = native::tray_create(spec);
        ASSERT_TRUE(made) << made.error().text;
        tray = *made;
    }
};

TEST_F(Tray, TheMenuShowsTheItemsAsTheyAreNow) {
    ASSERT_TRUE(icon_present(win32::tray_window(*tray)));
    HMENU menu = win32::tray_popup_menu(*tray);
    ASSERT_TRUE(menu);
    EXPECT_EQ(entries(menu), (std::vector<Entry>{{"Show Quillo"},
                                                 {"Check for updates", false, true},
                                                 {"Launch at login", false, false, true},
                                                 {"", true},
                                                 {"Quit"}}));
    DestroyMenu(menu);

    ASSERT_TRUE(native::menu_item_set_text(*update, "Restart to update to 2.0.0"));
    ASSERT_TRUE(native::menu_item_set_enabled(*update, true));
    ASSERT_TRUE(native::menu_item_set_checked(*login, false));
    menu = win32::tray_popup_menu(*tray);
    auto now = entries(menu);
    DestroyMenu(menu);
    ASSERT_EQ(now.size(), 5u);
    EXPECT_EQ(now[1], (Entry{"Restart to update to 2.0.0"}));
    EXPECT_EQ(now[2], (Entry{"Launch at login"}));
}

TEST_F(Tray, ItemRulesAndClicks) {
    auto separator = item(Kind::Separator, "", "");
    EXPECT_FALSE(native::menu_item_set_text(*separator, "x"));
    EXPECT_FALSE(native::menu_item_set_checked(*show, true));

    EXPECT_TRUE(win32::tray_activate(*tray, 0));
    EXPECT_FALSE(win32::tray_activate(*tray, 1));  // disabled
    EXPECT_TRUE(win32::tray_activate(*tray, 2));   // the check mark flips
    EXPECT_FALSE(win32::tray_activate(*tray, 3));  // separator
    EXPECT_EQ(clicked, (std::vector<std::string>{"show", "autostart"}));
    EXPECT_EQ(native::menu_item_is_checked(*login), false);
}

TEST_F(Tray, TheIconIsAddedAgainWhenTheTaskbarIsCreated) {
    HWND hwnd = win32::tray_window(*tray);
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    ASSERT_TRUE(Shell_NotifyIconW(NIM_DELETE, &data));
    ASSERT_FALSE(icon_present(hwnd));
    SendMessageW(hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_present(hwnd));
}

TEST_F(Tray, DroppingTheTrayRemovesItsIcon) {
    HWND hwnd = win32::tray_window(*tray);
    tray.reset();
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(Tray, AMenuMadeAtRunTimeFollowsItsItemsAndTheirPicks) {
    auto made = native::menu_create();
    ASSERT_TRUE(made);
    auto menu = *made;
    auto sub = *native::menu_create();
    auto more = item(Kind::Item, "more", "More");
    int picks = 0;
    native::menu_item_on_activate(*login, [&] { ++picks; });
    for (auto [at, it] : {std::pair{0, quit}, {0, login}, {1, update}, {0, more}})
        ASSERT_TRUE(native::menu_insert(*menu, it, std::size_t(at)));
    EXPECT_FALSE(native::menu_insert(*menu, show, 9));
    EXPECT_FALSE(native::menu_remove_at(*menu, 4));
    ASSERT_TRUE(native::menu_item_set_submenu(*more, sub));
    ASSERT_TRUE(native::menu_item_set_accelerator(*quit, "Ctrl+Q"));
    ASSERT_TRUE(native::menu_item_set_text(*update, "Restart to update"));
    EXPECT_EQ(entries(menu->hmenu), (std::vector<Entry>{{"More"},
                                                        {"Launch at login", false, false, true},
                                                        {"Restart to update", false, true},
                                                        {"Quit\tCtrl+Q"}}));
    EXPECT_EQ(GetSubMenu(menu->hmenu, 0), sub->hmenu);

    EXPECT_TRUE(win32::menu_command(login->command));   // the mark flips, the handler runs
    EXPECT_FALSE(win32::menu_command(update->command));  // disabled
    EXPECT_FALSE(win32::menu_command(0));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(entries(menu->hmenu)[1], (Entry{"Launch at login"}));

    ASSERT_TRUE(native::menu_remove_at(*menu, 0));
    EXPECT_EQ(entries(menu->hmenu).size(), 3u);
    EXPECT_EQ(GetMenuItemCount(sub->hmenu), 0);  // the submenu outlives its removal

    auto window = win32::frame_create(WindowDefinition{}, {});
    ASSERT_TRUE(window) << window.error().text;
    ASSERT_TRUE(native::window_set_menu(**window, menu));
    EXPECT_EQ(entries(GetMenu((*window)->hwnd)).size(), 3u);
    ASSERT_TRUE(native::menu_item_set_text(*quit, "Quit Quillo"));
    EXPECT_EQ(entries(GetMenu((*window)->hwnd))[2], (Entry{"Quit Quillo\tCtrl+Q"}));
    DestroyWindow((*window)->hwnd);
    EXPECT_EQ(menu->bar, nullptr);  // the bar left with the window; the menu keeps its items
    EXPECT_EQ(entries(menu->hmenu).size(), 3u);
}

TEST_F(Tray, TheIconChangesAfterCreationAndFailsOnceRemoved) {
    HWND hwnd = win32::tray_window(*tray);
    ASSERT_TRUE(native::tray_set_tooltip(*tray, "Quillo (offline)"));
    ASSERT_TRUE(native::tray_set_icon(*tray, std::nullopt));
    ASSERT_TRUE(native::tray_set_visible(*tray, false));
    EXPECT_FALSE(icon_present(hwnd));
    ASSERT_TRUE(native::tray_set_tooltip(*tray, "Quillo"));  // kept for when it shows again
    EXPECT_FALSE(icon_present(hwnd));
    ASSERT_TRUE(native::tray_set_visible(*tray, true));
    EXPECT_TRUE(icon_present(hwnd));

    ASSERT_TRUE(native::tray_remove(*tray));
    EXPECT_FALSE(icon_present(hwnd));
    auto menu = *native::menu_create();
    for (const auto& st : {native::tray_set_menu(*tray, menu), native::tray_set_tooltip(*tray, "x"),
                           native::tray_set_title(*tray, "x"), native::tray_set_icon(*tray, std::nullopt),
                           native::tray_set_icon_folder(*tray, "x"), native::tray_set_visible(*tray, true),
                           native::tray_set_menu_on_left_click(*tray, false), native::tray_remove(*tray)}) {
        ASSERT_FALSE(st);
        EXPECT_EQ(st.error().text, win32::TRAY_REMOVED);
    }
    EXPECT_FALSE(icon_present(hwnd));
}

// A click on the icon that arrives while the event loop is busy in a task
// running a loop of its own (as the wait for a web view's creation does):
// the menu opens there, and the pick is handled once that task has ended.
TEST_F(Tray, APickIsHandledFromTheEventLoopNotInsideTheLoopItCameThrough) {
    HWND hwnd = win32::tray_window(*tray);
    bool nested = false;
    std::vector<bool> handled_nested;
    tray->on_menu_event = [&](const std::string& id) {
        clicked.push_back(id);
        handled_nested.push_back(nested);
        native::loop_quit(0);
    };
    ASSERT_TRUE(native::loop_post([&] {
        nested = true;
        // The click, then the keys that pick the first item in the menu it opens.
        PostMessageW(hwnd, win32::TRAY_CALLBACK_MESSAGE, 0, WM_RBUTTONUP);
        PostMessageW(hwnd, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageW(hwnd, WM_KEYDOWN, VK_RETURN, 0);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (msg.hwnd == hwnd && msg.message == win32::TRAY_CALLBACK_MESSAGE) break;  // the menu has closed
        }
        if (msg.message == WM_QUIT) PostQuitMessage(static_cast<int>(msg.wParam));
        nested = false;
    }));
    SetTimer(nullptr, 0, 60000, [](HWND, UINT, UINT_PTR, DWORD) { native::loop_quit(1); });
    EXPECT_EQ(native::loop_run(), 0);
    EXPECT_EQ(clicked, std::vector<std::string>{"show"});
    EXPECT_EQ(handled_nested, std::vector<bool>{false});
}

LRESULT CALLBACK refusing_shell(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_COPYDATA) return FALSE;  // every notification-area request refused
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The shell not ready yet, as early at logon: a taskbar window of the test's
// own, in front of the real one, refuses every icon.
TEST(TrayAtLogon, AnIconTheShellRefusedIsAddedWhenTheTaskbarIsCreated) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = refusing_shell;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"Shell_TrayWnd";
    ASSERT_TRUE(RegisterClassExW(&wc));
    HWND shell = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(shell);
    ASSERT_EQ(FindWindowW(L"Shell_TrayWnd", nullptr), shell);

    native::TraySpec spec;
    spec.id = "logon";
    spec.tooltip = "Quillo";
    auto made = native::tray_create(spec);
    ASSERT_TRUE(made) << made.error().text;
    HWND hwnd = win32::tray_window(**made);
    EXPECT_FALSE(icon_present(hwnd));

    // The shell is up and announces its taskbar.
    DestroyWindow(shell);
    UnregisterClassW(L"Shell_TrayWnd", wc.hInstance);
    EXPECT_FALSE(icon_present(hwnd));
    SendMessageW(hwnd, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(icon_present(hwnd));
}

}  // namespace
