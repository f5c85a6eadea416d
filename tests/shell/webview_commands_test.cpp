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
        {"webview_size", {{"label", "capture"}},
         ok({{"width", sim::window("capture")->width}, {"height", sim::window("capture")->height}})},
        {"internal_toggle_devtools", Json::object(), ok(nullptr)},
        {"webview_size", {{"label", "gone"}}, failed("window not found")},
        {"webview_position", {{"label", 1}}, failed(invalid("webview_position", "label", "invalid type: an integer, expected a string"))},
    };
    for (const auto& [command, args, expected] : cases)
        EXPECT_EQ(call("main", "plugin:webview|" + command, args), expected) << command << " " << args.dump();
}

}  // namespace
