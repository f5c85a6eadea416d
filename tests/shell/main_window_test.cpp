// The main window: hidden start, close as hide, and bringing it back.
#include "src/main_window.h"
#include "src/tray.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

// One start: the command-line arguments and whether the main window is expected to start hidden.
struct HiddenCase {
    std::vector<std::string> args;
    bool hidden;
};

class HiddenStart : public Program, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenStart, OnlyTheWholeExactArgumentHides) {
    start(GetParam().args);
    ASSERT_TRUE(sim::running()) << sim::stderr_text();
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->visible, !GetParam().hidden);
    // The tray icon exists in every case, so a hidden start still leaves a way to bring the window
    // back.
    EXPECT_TRUE(sim::tray(std::string(TRAY_ID)));
}

// Only an argument exactly equal to "--hidden", in any position and even repeated, hides; a space,
// other case, one dash, a value or a cut-off spelling shows the window.
INSTANTIATE_TEST_SUITE_P(Arguments, HiddenStart,
                         ::testing::Values(HiddenCase{{}, false}, HiddenCase{{"--hidden"}, true},
                                           HiddenCase{{"--verbose", "x", "--hidden"}, true},
                                           HiddenCase{{"--hidden", "--hidden"}, true},
                                           HiddenCase{{"--hidden "}, false}, HiddenCase{{" --hidden"}, false},
                                           HiddenCase{{"--HIDDEN"}, false}, HiddenCase{{"-hidden"}, false},
                                           HiddenCase{{"--hidden=1"}, false}, HiddenCase{{"--hidde"}, false}),
                         [](const auto& info) {
                             // Names are built from the expected outcome and the index, e.g.
                             // "hidden_1", since the arguments hold characters a test name cannot.
                             return (info.param.hidden ? "hidden_" : "shown_") + std::to_string(info.index);
                         });

TEST_F(Program, AHiddenStartStaysUnfocused) {
    start({"--hidden"});
    EXPECT_EQ(sim::focused_window(), std::nullopt);
}

TEST_F(Program, ACloseRequestHidesAndTheProgramKeepsRunning) {
    start();
    // False means the close was refused: the window is hidden instead and the program must not
    // exit within the 100 ms waited below.
    EXPECT_FALSE(sim::request_close("main"));
    ASSERT_TRUE(sim::wait_idle());
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->visible);
    EXPECT_NE(sim::focused_window(), "main");
    EXPECT_TRUE(sim::running());
    EXPECT_FALSE(sim::wait_exit(std::chrono::milliseconds(100)));
}

TEST_F(Program, OpenRestoresShowsAndFocusesAMinimizedHiddenWindow) {
    start({"--hidden"});
    // Minimized on top of a hidden start, so Open has to undo both states.
    ASSERT_TRUE(sim::minimize_window("main"));
    ASSERT_TRUE(sim::click_tray_item(std::string(TRAY_ID), std::string(OPEN_ITEM)));
    ASSERT_TRUE(sim::wait_idle());
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    EXPECT_TRUE(main->focused);
    // Only the last three calls are compared, and in this order: restore, then show, then focus.
    ASSERT_GE(main->calls.size(), 3u);
    EXPECT_EQ(std::vector(main->calls.end() - 3, main->calls.end()),
              (std::vector<std::string>{"unminimize", "show", "focus"}));
}

TEST_F(Program, OpenAfterACloseBringsTheWindowBack) {
    start();
    // The refused close is not checked here; ACloseRequestHidesAndTheProgramKeepsRunning covers
    // it.
    sim::request_close("main");
    ASSERT_TRUE(sim::click_tray_item(std::string(TRAY_ID), std::string(OPEN_ITEM)));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_TRUE(sim::window("main")->visible);
    EXPECT_EQ(sim::focused_window(), "main");
}

}  // namespace
}  // namespace quillo::testing
