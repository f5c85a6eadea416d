// Values for page callbacks: the inline size rule, parked values and their
// fetch, answers over web messages, and channels named by arguments.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/bridge.h"

namespace {

using namespace platform;
using namespace platform::bridge;

struct Page {
    std::vector<std::string> scripts;
    bool gone = false;
    std::shared_ptr<WebViewBridge> webview = std::make_shared<WebViewBridge>("main", [this](std::string s) -> Status {
        if (gone) return fail("gone");
        scripts.push_back(std::move(s));
        return ok();
    });
};

std::string json_of_size(std::size_t n) {
    // ["xxx..."] has n bytes.
    return "[\"" + std::string(n - 4, 'x') + "\"]";
}

std::string run(std::uint32_t id, std::string_view argument) {
    return fmt::format("window['__SHELL_BRIDGE__'].runCallback({}, {})", id, argument);
}

std::string fetch_then(std::uint32_t stored, std::string_view then) {
    return fmt::format("window['__SHELL_BRIDGE__'].invoke('plugin:__shell_channel__|fetch', null, {{headers: "
                       "{{'Shell-Channel-Id': '{}'}}}}).then(function (value) {{ {}; }}).catch(console.error)",
                       stored, then);
}

BridgeRequest fetch_request(std::optional<std::string> id) {
    BridgeRequest r;
    r.command = std::string(CHANNEL_FETCH_COMMAND);
    if (id) r.headers.push_back({"shell-channel-id", *id});
    return r;
}

TEST(ChannelSend, JsonUpTo8191BytesAndBytesUpTo1023AreInlineLargerValuesAreFetchedOnce) {
    Page page;
    const std::string small = json_of_size(8191), large = json_of_size(8192);
    channel_send(*page.webview, 5, small);
    EXPECT_EQ(page.scripts.back(), run(5, small));
    channel_send(*page.webview, 5, large);
    ASSERT_EQ(page.scripts.size(), 2u);
    EXPECT_EQ(page.scripts.back(), fetch_then(1, run(5, "value")));

    channel_send(*page.webview, 6, Bytes(1023, 7));
    EXPECT_TRUE(page.scripts.back().starts_with("window['__SHELL_BRIDGE__'].runCallback(6, new Uint8Array([7,7,"));
    EXPECT_TRUE(page.scripts.back().ends_with("7]).buffer)"));
    channel_send(*page.webview, 6, Bytes(1024, 9));
    EXPECT_EQ(page.scripts.back(), fetch_then(2, run(6, "value")));

    // The page fetches each parked value once.
    auto json = channel_fetch(*page.webview, fetch_request("1"));
    EXPECT_EQ(json.kind, BridgeAnswer::Kind::Json);
    EXPECT_EQ(json.json, large);
    auto bytes = channel_fetch(*page.webview, fetch_request("2"));
    EXPECT_EQ(bytes.kind, BridgeAnswer::Kind::Bytes);
    EXPECT_EQ(bytes.bytes, Bytes(1024, 9));
    for (auto id : {"1", "2", "x", "-1"})
        EXPECT_EQ(channel_fetch(*page.webview, fetch_request(id)).failure, Json("data not found")) << id;
    EXPECT_EQ(channel_fetch(*page.webview, fetch_request(std::nullopt)).failure, Json("missing channel id header"));

    // A page that is gone keeps nothing parked.
    page.gone = true;
    channel_send(*page.webview, 5, large);
    EXPECT_EQ(channel_fetch(*page.webview, fetch_request("3")).failure, Json("data not found"));
}

TEST(AnswerOverWebMessage, ChannelsOnlyForUnblockedCallsOtherThanTheFetch) {
    const std::string large = json_of_size(9000);
    struct Case {
        std::string command;
        bool blocked;
        BridgeAnswer answer;
        std::string script;
    };
    const std::vector<Case> cases = {
        {"plugin:x|y", false, BridgeAnswer::error("no"), run(2, "\"no\"")},
        {"plugin:x|y", false, BridgeAnswer::fail_with(Json{{"code", 3}}), run(2, "{\"code\":3}")},
        {"plugin:x|y", false, BridgeAnswer::ok_json("42"), run(1, "42")},
        {"plugin:x|y", false, BridgeAnswer::ok_json(large), fetch_then(1, run(1, "value"))},
        {"plugin:x|y", true, BridgeAnswer::ok_json(large), run(1, large)},
        {std::string(CHANNEL_FETCH_COMMAND), false, BridgeAnswer::ok_json(large), run(1, large)},
        {"plugin:x|y", false, BridgeAnswer::ok_json("\"" + std::string(9000, 'y') + "\""),
         run(1, "\"" + std::string(9000, 'y') + "\"")},
        {"plugin:x|y", false, BridgeAnswer::ok_bytes({1, 2}), run(1, "new Uint8Array([1,2]).buffer")},
        {"plugin:x|y", true, BridgeAnswer::ok_bytes({1, 2}), run(1, "[1,2]")},
    };
    for (const Case& c : cases) {
        Page page;
        BridgeRequest request;
        request.command = c.command;
        request.callback = 1;
        request.error = 2;
        request.blocked = c.blocked;
        answer_over_web_message(*page.webview, request, c.answer);
        ASSERT_EQ(page.scripts.size(), 1u) << c.script.substr(0, 80);
        EXPECT_EQ(page.scripts[0], c.script);
    }
}

TEST(AnswerOverProtocol, StatusHeadersAndBody) {
    auto ok = answer_over_protocol(BridgeAnswer::ok_json("{\"a\":1}"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(header_get(ok.headers, "Content-Type"), "application/json");
    EXPECT_EQ(header_get(ok.headers, RESPONSE_HEADER), "ok");
    EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), "{\"a\":1}");
    auto bytes = answer_over_protocol(BridgeAnswer::ok_bytes({0, 255}));
    EXPECT_EQ(header_get(bytes.headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes.body, (Bytes{0, 255}));
    auto error = answer_over_protocol(BridgeAnswer::error("Command x not found"));
    EXPECT_EQ(error.status, 200);
    EXPECT_EQ(header_get(error.headers, RESPONSE_HEADER), "error");
    EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "\"Command x not found\"");
    for (const auto* r : {&ok, &bytes, &error}) {
        EXPECT_EQ(header_get(r->headers, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header_get(r->headers, "Access-Control-Expose-Headers"), RESPONSE_HEADER);
    }
}

TEST(Channel, MessagesCountFromZeroLargeOnesAreFetchedAndTheEndTakesTheNextIndex) {
    Page page;
    {
        auto channel = channel_from_arg(page.webview, Json("__CHANNEL__:77"));
        ASSERT_TRUE(channel) << channel.error().text;
        (*channel)->send_json("{\"n\":1}");
        (*channel)->send_bytes({1});
        (*channel)->send_json(json_of_size(8192));
    }
    ASSERT_EQ(page.scripts.size(), 4u);
    EXPECT_EQ(page.scripts[0], run(77, "{message: {\"n\":1}, index: 0}"));
    EXPECT_EQ(page.scripts[1], run(77, "{message: new Uint8Array([1]).buffer, index: 1}"));
    EXPECT_EQ(page.scripts[2], fetch_then(1, run(77, "{message: value, index: 2}")));
    EXPECT_EQ(page.scripts[3], run(77, "{end: true, index: 3}"));

    for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:x"), Json("77"), Json(77), Json("__channel__:1")}) {
        auto channel = channel_from_arg(page.webview, bad);
        ASSERT_FALSE(channel) << bad.dump();
        EXPECT_EQ(channel.error().text,
                  fmt::format("invalid channel value `{}`, expected a string in the `__CHANNEL__:ID` format", bad.dump()));
    }
}

}  // namespace
