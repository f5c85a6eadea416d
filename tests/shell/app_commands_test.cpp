// The app group's commands as the main window's page calls them.
#include "config/app_config.h"
#include "page_calls.h"
#include "platform/app.h"

namespace {

using namespace quillo::testing;
using platform::Json;

// Adds to the page-call fixture a way to read only the scripts that the main window evaluated
// after a given count.
class AppCommands : public PageCalls {
protected:
    // Returns the main window's scripts from index `from` onward. `from` is clamped to the list
    // size, so asking from 7 when there are 5 scripts gives an empty list rather than an iterator
    // past the end.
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
    // Each name is put after the app group's plugin prefix. Streaming the name into the failure
    // message shows which row went wrong.
    for (const auto& [command, expected] : cases) EXPECT_EQ(call("main", "plugin:app|" + command), expected) << command;
}

// This desktop sends no application events: a listener of one is refused,
// not kept as a channel that nothing would ever send to.
TEST_F(AppCommands, ListenersOfApplicationEventsAreRefusedForNoneExistHere) {
    // Counting the scripts before the calls lets the later check see only what these calls caused.
    const std::size_t from = sim::window("main")->scripts.size();
    // The empty event name gets the same refusal as the others, with nothing between the
    // backticks.
    for (std::string event : {"back", "reopen", ""})
        EXPECT_EQ(call("main", "plugin:app|register_listener", {{"event", event}, {"handler", "__CHANNEL__:41"}}),
                  failed(fmt::format("unknown application event `{}`: this desktop has none", event)));
    EXPECT_TRUE(scripts_since(from).empty());  // no channel was made, so none ends
    // Because registering was refused, channel 41 was never kept, so removing it is refused too.
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "back"}, {"channelId", 41}}),
              failed("no listener 41 of the event `back`"));
}

TEST_F(AppCommands, ListenerArgumentFaults) {
    // Each row pairs arguments with their refusal text: a missing event, a missing handler, and an
    // event of the wrong JSON type.
    const std::pair<Json, std::string> registers[] = {
        {{{"handler", "__CHANNEL__:1"}}, missing("register_listener", "event")},
        {{{"event", "back"}}, missing("register_listener", "handler")},
        {{{"event", 7}, {"handler", "41"}}, invalid("register_listener", "event", "invalid type: an integer, expected a string")},
    };
    for (const auto& [args, text] : registers)
        EXPECT_EQ(call("main", "plugin:app|register_listener", args), failed(text)) << args.dump();
    // A negative channel id is refused as outside the unsigned 32-bit range, with the
    // argument-fault text rather than the no-listener text.
    EXPECT_EQ(call("main", "plugin:app|remove_listener", {{"event", "back"}, {"channelId", -1}}),
              failed(invalid("remove_listener", "channelId", "invalid value: -1, expected u32")));
}

}  // namespace
