// Start-up through run: the running program, the setup order and every fatal
// path with its exit status and message.
#include <any>
#include <stdexcept>

#include "config/settings.h"
#include "platform/app.h"
#include "platform/window_state.h"
#include "src/startup.h"
#include "src/tray.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

// The default start is checked against the main window's recorded size, minimum size, centring and
// flags. It must also be shown and focused, have the tray, and write nothing to stderr.
TEST_F(Program, StartsWithTheMainWindowAndTheTray) {
    start();
    ASSERT_TRUE(sim::running()) << sim::stderr_text();
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->visible);
    EXPECT_EQ(sim::focused_window(), "main");
    EXPECT_EQ(main->url, config::FRONTEND_ORIGIN);
    EXPECT_EQ(main->title, "Quillo");
    EXPECT_EQ(main->width, 1440);
    EXPECT_EQ(main->height, 900);
    EXPECT_EQ(main->min_width, 1024);
    EXPECT_EQ(main->min_height, 600);
    EXPECT_TRUE(main->centered);
    EXPECT_TRUE(main->resizable);
    EXPECT_TRUE(main->decorations);
    EXPECT_FALSE(main->settings.drag_drop_enabled);
    EXPECT_FALSE(main->settings.create);
    EXPECT_TRUE(sim::tray(std::string(TRAY_ID)));
    EXPECT_TRUE(sim::stderr_lines().empty()) << sim::stderr_text();
}

// A plain test with no Program fixture: the builder is inspected without running the program.
TEST(Startup, RunAddsTheFourServicesInOrderWithTheirSettings) {
    auto builder = configure_app_builder();
    std::vector<std::string> names;
    // The names are collected first so that a wrong order shows the whole list. The size is then
    // asserted before plugins[1] and plugins[3] are indexed.
    for (const auto& p : builder.plugins) names.push_back(p.name);
    EXPECT_EQ(names, (std::vector<std::string>{"single-instance", "window-state", "opener", "autostart"}));
    ASSERT_EQ(builder.plugins.size(), 4u);
    // The pointer form of any_cast yields null when the settings hold another type, and the
    // assertion stops the test before any dereference.
    auto state = std::any_cast<platform::WindowStateSettings>(&builder.plugins[1].settings);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->denylist, std::vector<std::string>{"capture"});
    EXPECT_EQ(state->flags, 39u);
    auto login_args = std::any_cast<std::vector<std::string>>(&builder.plugins[3].settings);
    ASSERT_TRUE(login_args);
    EXPECT_EQ(*login_args, std::vector<std::string>{"--hidden"});
    EXPECT_EQ(builder.window_listeners.size(), 1u);
}

TEST_F(Program, WithoutADeclaredMainWindowTheSetupFails) {
    // The hook clears the declared windows before setup, so setup cannot find the main window and
    // ends with FATAL_START_EXIT_CODE.
    start({}, [](platform::Context& ctx) { ctx.config.windows.clear(); });
    EXPECT_EQ(sim::wait_exit(), FATAL_START_EXIT_CODE);
    EXPECT_TRUE(has_line("Failed to setup app: error encountered during setup hook: window not found"))
        << sim::stderr_text();
    EXPECT_FALSE(sim::window("main"));
}

TEST_F(Program, OnlyTheLabelMainCountsAsTheMainWindow) {
    // The label match is exact and case-sensitive: "Main" is not "main", so setup fails the same
    // way.
    start({}, [](platform::Context& ctx) { ctx.config.windows.front().label = "Main"; });
    EXPECT_EQ(sim::wait_exit(), FATAL_START_EXIT_CODE);
    EXPECT_TRUE(has_line("window not found")) << sim::stderr_text();
    // Only the capture window may be left, depending on how far setup got before it stopped.
    EXPECT_TRUE(sim::window_labels().empty() || sim::window_labels() == std::vector<std::string>{"capture"});
}

TEST_F(Program, AFailingContextEndsAfterTheOneContextMessage) {
    // A throwing context hook ends the start before setup, so stderr holds only the context
    // message and no setup-failure line.
    start({}, [](platform::Context&) { throw config::ContextBuildError("the built-in URL `x` does not parse"); });
    EXPECT_EQ(sim::wait_exit(), FATAL_START_EXIT_CODE);
    std::string expected(CONTEXT_PANIC_MESSAGE);
    // CONTEXT_PANIC_MESSAGE ends with a line end that does not appear in stderr_lines, so that
    // character is dropped before comparing.
    expected.pop_back();  // the line end
    EXPECT_EQ(sim::stderr_lines(), std::vector<std::string>{expected});
    EXPECT_TRUE(sim::window_labels().empty());
    EXPECT_TRUE(sim::trays().empty());
}

// The tray is built before the main window, and an error of either ends the
// start with the failing step's text inside the setup failure message.
struct SetupFault {
    const char* name;
    std::function<void()> inject;
    const char* text;
    // Whether the tray had already been built when the failing step ran.
    bool tray_exists;
};

class SetupFaults : public Program, public ::testing::WithParamInterface<SetupFault> {};

TEST_P(SetupFaults, EndTheStartWithTheStepsError) {
    // The fault is injected before start, so it is armed by the time setup reaches that step.
    GetParam().inject();
    start();
    EXPECT_EQ(sim::wait_exit(), FATAL_START_EXIT_CODE);
    EXPECT_TRUE(has_line(std::string("Failed to setup app: error encountered during setup hook: ") + GetParam().text))
        << sim::stderr_text();
    EXPECT_EQ(sim::tray(std::string(TRAY_ID)).has_value(), GetParam().tray_exists);
    EXPECT_FALSE(sim::window("main"));
}

// The menu item and tray faults hit while the tray is being built, so no tray exists. The main
// window fault comes after the tray is built, so the tray remains.
INSTANTIATE_TEST_SUITE_P(
    Steps, SetupFaults,
    ::testing::Values(SetupFault{"menu_item", [] { sim::fail_menu_item("quit", "menu refused"); }, "menu refused", false},
                      SetupFault{"tray", [] { sim::fail_tray_build("no tray host"); }, "no tray host", false},
                      SetupFault{"main_window", [] { sim::fail_window_build("main", "no web view runtime"); },
                                 "no web view runtime", true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quillo::testing
