// The tray icon and menu as the tray host shows them, and its clicks.
#include "platform/icon.h"
#include "src/tray.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

using Kind = sim::MenuItemInfo::Kind;

TEST_F(Program, TrayShowsTheMenuOfTheTable) {
    start();
    auto tray = sim::tray(std::string(TRAY_ID));
    ASSERT_TRUE(tray) << sim::stderr_text();
    EXPECT_EQ(tray->tooltip, "Quillo");
    EXPECT_TRUE(tray->menu_on_left_click);
    ASSERT_TRUE(tray->icon);
    // The icon is expected at the fallback width, with 32 by 32 pixels at four RGBA bytes each.
    EXPECT_EQ(tray->icon->width, platform::FALLBACK_ICON_SIZE);
    EXPECT_EQ(tray->icon->rgba.size(), std::size_t{32} * 32 * 4);

    struct Row {
        Kind kind;
        std::string id, text;
        bool enabled, checked;
    };
    // Rows are in menu order. The update item starts disabled, and separators carry no id or text.
    const std::vector<Row> expected{
        {Kind::Item, "new_note", "", true, false},  // text depends on the registered shortcut
        {Kind::Item, "open", "Open Quillo", true, false},
        {Kind::Separator, "", "", true, false},
        {Kind::Check, "autostart", "Open at login", true, false},
        {Kind::Item, "update", "Quillo 1.47.0", false, false},
        {Kind::Separator, "", "", true, false},
        {Kind::Item, "quit", "Quit Quillo", true, false},
    };
    ASSERT_EQ(tray->menu.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& item = tray->menu[i];
        EXPECT_EQ(item.kind, expected[i].kind);
        EXPECT_EQ(item.id, expected[i].id);
        // Only the first item's text is compared by prefix, because its shortcut suffix depends on
        // what got registered.
        if (i == 0) {
            EXPECT_TRUE(item.text.starts_with("New note")) << item.text;
        } else if (item.kind != Kind::Separator) {
            EXPECT_EQ(item.text, expected[i].text);
        }
        // Separators are not checked for enabled, while checked and accelerator are checked on
        // every row.
        if (item.kind != Kind::Separator) {
            EXPECT_EQ(item.enabled, expected[i].enabled);
        }
        EXPECT_EQ(item.checked, expected[i].checked);
        EXPECT_FALSE(item.has_accelerator);
    }
}

TEST_F(Program, TheUpdateItemCannotBeClickedAtStart) {
    start();
    // A click on the disabled update item is refused, and the program keeps running.
    EXPECT_FALSE(sim::click_tray_item(std::string(TRAY_ID), std::string(UPDATE_ITEM)));
    EXPECT_TRUE(sim::running());
}

TEST_F(Program, QuitEndsWithZeroWhileWindowsOnlyHide) {
    start();
    // Closing the main window only hides it, so the program is still there to take the quit click,
    // and quit ends with 0.
    sim::request_close("main");
    ASSERT_TRUE(sim::click_tray_item(std::string(TRAY_ID), std::string(QUIT_ITEM)));
    EXPECT_EQ(sim::wait_exit(), 0);
}

TEST_F(Program, WithoutAnIconResourceTheTrayHasNoImage) {
    // Removing the default window icon from the context leaves the tray with no image rather than
    // the fallback.
    start({}, [](platform::Context& ctx) { ctx.default_window_icon.reset(); });
    auto tray = sim::tray(std::string(TRAY_ID));
    ASSERT_TRUE(tray);
    EXPECT_FALSE(tray->has_icon);
}

struct LabelCase {
    std::optional<std::string> shortcut;
    std::string label;
};

class NewNoteLabel : public ::testing::TestWithParam<LabelCase> {};

TEST_P(NewNoteLabel, ShowsTheShortcutWithCtrl) { EXPECT_EQ(new_note_label(GetParam().shortcut), GetParam().label); }

// Only the exact-case "CommandOrControl" becomes Ctrl, wherever it appears.
// "CommandOrControl+CommandOrControlX" gives Ctrl+CtrlX, and "CommandOrControCommandOrControll"
// splits as CommandOrContro, the full match, then l, giving CommandOrControCtrll. Lowercase stays
// as written, and no shortcut gives the bare "New note".
INSTANTIATE_TEST_SUITE_P(
    Shortcuts, NewNoteLabel,
    ::testing::Values(LabelCase{std::nullopt, "New note"},
                      LabelCase{"CommandOrControl+Shift+Space", "New note (Ctrl+Shift+Space)"},
                      LabelCase{"Alt+N", "New note (Alt+N)"},
                      LabelCase{"CommandOrControl+CommandOrControlX", "New note (Ctrl+CtrlX)"},
                      LabelCase{"commandorcontrol+K", "New note (commandorcontrol+K)"},
                      LabelCase{"CommandOrControCommandOrControll", "New note (CommandOrControCtrll)"}),
    [](const auto& info) { return "case_" + std::to_string(info.index); });

}  // namespace
}  // namespace quillo::testing
