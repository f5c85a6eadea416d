// The webview group's granted commands as the main window's page calls them.
#include "page_calls.h"

namespace {

using namespace quillo::testing;
using platform::Json;

using WebviewCommands = PageCalls;

TEST_F(WebviewCommands, EachWindowsWebViewFillsItsContent) {
    const std::tuple<std::string, Json, PageAnswer> cases[] = {
        {"get_all_webviews", Json::object(),
         ok(Json::array({{{"windowLabel", "capture"}, {"label", "capture"}}, {{"windowLabel", "main"}, {"label", "main"}}}))},
        {"webview_position", Json::object(), ok({{"x", 0}, {"y", 0}})},
        {"webview_size", Json::object(), ok({{"width", 1440}, {"height", 900}})},
        {"internal_toggle_devtools", Json::object(), ok(nullptr)},
        {"webview_size", {{"label", "capture"}}, failed("the call is not granted for the window `capture`")},
        {"webview_position", {{"label", 1}}, failed(invalid("webview_position", "label", "invalid type: an integer, expected a string"))},
    };
    for (const auto& [command, args, expected] : cases)
        EXPECT_EQ(call("main", "plugin:webview|" + command, args), expected) << command << " " << args.dump();
}

// A desktop that draws a window's menu bar inside its content puts the web
// view below it: the web view's place and size are its own, not the
// content's nor the frame's.
class WebviewBelowAMenuBar : public PageCalls {
protected:
    void SetUp() override {
        start_options.title_bar_height = 30;
        start_options.menu_bar_height = 24;
        PageCalls::SetUp();
    }
};

TEST_F(WebviewBelowAMenuBar, ThePositionAndSizeAreTheWebViews) {
    EXPECT_EQ(call("main", "plugin:webview|webview_size"), ok({{"width", 1440}, {"height", 900}}));
    auto top = call("main", "plugin:menu|new", {{"kind", "Menu"}});
    ASSERT_TRUE(top.ok);
    ASSERT_EQ(call("main", "plugin:menu|set_as_window_menu", {{"rid", top.value["rid"]}}), ok(nullptr));
    EXPECT_EQ(call("main", "plugin:webview|webview_position"), ok({{"x", 0}, {"y", 24}}));
    EXPECT_EQ(call("main", "plugin:webview|webview_size"), ok({{"width", 1440}, {"height", 876}}));
    EXPECT_EQ(call("main", "plugin:window|inner_size"), ok({{"width", 1440}, {"height", 900}}));
}

}  // namespace
