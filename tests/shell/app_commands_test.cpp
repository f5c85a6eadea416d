// The app group's commands as the main window's page calls them.
#include "config/app_config.h"
#include "page_calls.h"
#include "platform/app.h"

namespace {

using namespace quillo::testing;
using platform::Json;

class AppCommands : public PageCalls {
protected:
    std::vector<std::string> scripts_since(std::size_t from) {
        auto all = sim::window("main")->scripts;
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }
};

TEST_F(AppCommands, ReadsTheApplicationsFacts) {
    const std::pair<std::string, PageAnswer> cases[] = {
        {"version", ok(std::string(config::VERSION))},
        {"name", ok(std::string(config::PRODUCT_NAME))},
        {"identifier", ok(std::string(config::IDENTIFIER))},
        {"bundle_type", ok("msi")},  // the build's package-kind marker
        {std::string(platform::FRAMEWORK_VERSION_COMMAND), ok(std::string(platform::FRAMEWORK_VERSION))},
        {"supports_multiple_windows", ok(true)},
    };
    for (const auto& [command, expected] : cases) EXPECT_EQ(call("main", "plugin:app|" + command), expected) << command;
}

TEST_F(AppCommands, ListenersAreKeptUntilRemovedAndEndTheirChannel) {
    EXPECT_EQ(call("main", "plugin:app|register_listener", {{"event", "back"}, {"handler", "__CHANNEL__:41"}}), ok(nullptr));
    const std::size_t from = sim::window("main")->scripts.size();
    // Only the page's own listener of that event is removed.
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "other"}, {"channelId", 41}}),
              failed("no listener 41 of the event `other`"));
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "back"}, {"channelId", 41}}), ok(nullptr));
    auto since = scripts_since(from);
    ASSERT_EQ(since.size(), 1u);  // the channel's end; the answer went back over the protocol
    EXPECT_NE(since[0].find("end: true"), std::string::npos) << since[0];
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "back"}, {"channelId", 41}}),
              failed("no listener 41 of the event `back`"));
}

TEST_F(AppCommands, ListenerArgumentFaults) {
    const std::pair<Json, std::string> registers[] = {
        {{{"handler", "__CHANNEL__:1"}}, missing("register_listener", "event")},
        {{{"event", "back"}}, missing("register_listener", "handler")},
        {{{"event", "back"}, {"handler", "41"}},
         invalid("register_listener", "handler", "invalid channel value `\"41\"`, expected a string in the `__CHANNEL__:ID` format")},
    };
    for (const auto& [args, text] : registers)
        EXPECT_EQ(call("main", "plugin:app|register_listener", args), failed(text)) << args.dump();
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "back"}, {"channelId", -1}}),
              failed(invalid("remove_listener", "channelId", "invalid value: -1, expected u32")));
}

}  // namespace
