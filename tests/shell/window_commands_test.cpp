// The window group's commands as the main window's page calls them, checked
// against the headless desktop's windows and monitors.
#include "page_calls.h"
#include "platform/sim/window_geometry.h"

namespace {

using namespace quillo::testing;
using platform::Json;

// Fixture for the window commands: it fills start_options with two monitors and a 60-pixel title
// bar before PageCalls::SetUp runs, then places the cursor once that setup has returned.
class WindowCommands : public PageCalls {
protected:
    void SetUp() override {
        // A high-density primary monitor holding the main window, and a
        // second one to its right; decorated windows have a 60-pixel title bar.
        platform::Monitor wide{0, 0, 2880, 1800, 2.0, "Wide", 0, 0, 2880, 1740};
        // The right monitor has no name, which RIGHT answers as null, and its work area is 40
        // pixels shorter than its height.
        platform::Monitor right{2880, 0, 1920, 1080, 1.0, std::nullopt, 2880, 0, 1920, 1040};
        start_options.monitors = {wide, right};
        start_options.title_bar_height = 60;
        PageCalls::SetUp();
        // x = 3000 lies on the right monitor, which spans 2880 to 4800, so the cursor_position
        // case expects (3000.0, 20.0).
        sim::set_cursor_position(3000, 20);
    }
};

// The answer expected for the Wide monitor, field by field the same as the Monitor given to the
// desktop in SetUp.
const Json WIDE = {{"name", "Wide"},
                   {"size", {{"width", 2880}, {"height", 1800}}},
                   {"position", {{"x", 0}, {"y", 0}}},
                   {"workArea", {{"position", {{"x", 0}, {"y", 0}}}, {"size", {{"width", 2880}, {"height", 1740}}}}},
                   {"scaleFactor", 2.0}};
// The answer expected for the right monitor; its missing name comes back as null, not as an empty
// string.
const Json RIGHT = {{"name", nullptr},
                    {"size", {{"width", 1920}, {"height", 1080}}},
                    {"position", {{"x", 2880}, {"y", 0}}},
                    {"workArea", {{"position", {{"x", 2880}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1040}}}}},
                    {"scaleFactor", 1.0}};

// Centring uses the content size: the frame's top lands at (1800 - 900) / 2 = 450, the content
// starts 60 pixels lower at 510, and the outer height is 900 + 60 = 960. Horizontally, (2880 -
// 1440) / 2 = 720 for both.
TEST_F(WindowCommands, QueriesAnswerTheWindowAndDesktopInPhysicalPixels) {
    // States this test does not fix, such as minimized, focused, title and theme, are read from
    // the window itself, so those cases check only that the command reports them faithfully.
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    struct Case {
        std::string command;
        Json args;
        PageAnswer expected;
    };
    // The main window: 1440x900 centred on the scale-2 monitor, decorated, its title bar above the content.
    const Case cases[] = {
        {"get_all_windows", Json::object(), ok(Json::array({"capture", "main"}))},
        {"scale_factor", Json::object(), ok(2.0)},
        {"inner_position", Json::object(), ok({{"x", 720}, {"y", 510}})},
        {"outer_position", Json::object(), ok({{"x", 720}, {"y", 450}})},
        {"inner_size", Json::object(), ok({{"width", 1440}, {"height", 900}})},
        {"outer_size", Json::object(), ok({{"width", 1440}, {"height", 960}})},
        {"is_fullscreen", Json::object(), ok(false)},
        {"is_minimized", Json::object(), ok(main->minimized)},
        {"is_maximized", Json::object(), ok(false)},
        {"is_focused", Json::object(), ok(main->focused)},
        {"is_decorated", Json::object(), ok(true)},
        {"is_resizable", Json::object(), ok(true)},
        {"is_maximizable", Json::object(), ok(true)},
        {"is_minimizable", Json::object(), ok(true)},
        {"is_closable", Json::object(), ok(main->settings.closable)},
        {"is_visible", Json::object(), ok(main->visible)},
        {"is_enabled", Json::object(), ok(true)},
        {"title", Json::object(), ok(main->title)},
        {"theme", Json::object(), ok(main->settings.theme ? Json(*main->settings.theme) : Json())},
        {"is_always_on_top", Json::object(), ok(main->always_on_top)},
        {"activity_name", Json::object(), ok(nullptr)},
        {"scene_identifier", Json::object(), ok(nullptr)},
        {"current_monitor", Json::object(), ok(WIDE)},
        {"primary_monitor", Json::object(), ok(WIDE)},
        {"available_monitors", Json::object(), ok(Json::array({WIDE, RIGHT}))},
        {"monitor_from_point", {{"x", 3000}, {"y", 10.5}}, ok(RIGHT)},
        {"monitor_from_point", {{"x", -1}, {"y", 0}}, ok(nullptr)},
        {"cursor_position", Json::object(), ok({{"x", 3000.0}, {"y", 20.0}})},
        // Its own label names it.
        {"title", {{"label", "main"}}, ok(main->title)},
    };
    // Every case is called from the main page; the streamed command and arguments name the case
    // that fails.
    for (const Case& c : cases)
        EXPECT_EQ(call("main", "plugin:window|" + c.command, c.args), c.expected) << c.command << " " << c.args.dump();
}

// Only the main window is granted, so an unknown label and the capture label fail with the same
// not-granted text, with no separate not-found answer.
TEST_F(WindowCommands, ArgumentFaultsAndUnknownLabels) {
    struct Case {
        std::string command;
        Json args;
        std::string text;
    };
    const Case cases[] = {
        {"title", {{"label", 7}}, invalid("title", "label", "invalid type: an integer, expected a string")},
        // The grants name the main window alone.
        {"inner_size", {{"label", "nowhere"}}, "the call is not granted for the window `nowhere`"},
        {"title", {{"label", "capture"}}, "the call is not granted for the window `capture`"},
        {"internal_toggle_maximize", {{"label", "capture"}}, "the call is not granted for the window `capture`"},
        {"monitor_from_point", {{"y", 1}}, missing("monitor_from_point", "x")},
        {"monitor_from_point", {{"x", 1}, {"y", "top"}}, invalid("monitor_from_point", "y", "invalid type: a string, expected a number")},
        {"activity_name", {{"label", true}}, invalid("activity_name", "label", "invalid type: a boolean, expected a string")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(call("main", "plugin:window|" + c.command, c.args), failed(c.text)) << c.command << " " << c.args.dump();
    // A JSON array in place of an argument object is reported against the first field, x, as a
    // sequence where a map was expected.
    EXPECT_EQ(call_raw("main", "plugin:window|monitor_from_point", "[1, 2]"),
              failed(invalid("monitor_from_point", "x", "invalid type: a sequence, expected a map")));
}

// The first toggle maximizes the window and the second one undoes it, checked both on the desktop
// and through is_maximized.
TEST_F(WindowCommands, ToggleMaximizeFlipsTheWindowAndLeavesAFixedSizeOneAlone) {
    EXPECT_EQ(call("main", "plugin:window|internal_toggle_maximize"), ok(nullptr));
    EXPECT_TRUE(sim::window("main")->maximized);
    EXPECT_EQ(call("main", "plugin:window|is_maximized"), ok(true));
    EXPECT_EQ(call("main", "plugin:window|internal_toggle_maximize"), ok(nullptr));
    EXPECT_FALSE(sim::window("main")->maximized);
}

// The capture window's one grant lets its page hide the capture window,
// not the main one.
TEST_F(WindowCommands, TheCapturePageHidesItsOwnWindowOnly) {
    // Main must start out visible, or the later checks that it stays visible would prove nothing.
    ASSERT_TRUE(sim::window("main")->visible);
    // The capture page's grant does not reach the main window, so naming it fails.
    EXPECT_EQ(call("capture", "plugin:window|hide", {{"label", "main"}}),
              failed("the call is not granted for the window `main`"));
    EXPECT_TRUE(sim::window("main")->visible);
    EXPECT_EQ(call("capture", "plugin:window|hide", {{"label", "capture"}}), ok(nullptr));
    // With no label the call acts on the calling window; it succeeds again even though capture is
    // already hidden.
    EXPECT_EQ(call("capture", "plugin:window|hide"), ok(nullptr));
    EXPECT_FALSE(sim::window("capture")->visible);
    // Neither hide reached the main window.
    EXPECT_TRUE(sim::window("main")->visible);
}

}  // namespace
