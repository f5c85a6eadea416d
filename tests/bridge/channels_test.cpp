// Values for page callbacks: the inline size rule, parked values and their
// fetch, answers over web messages, and channels named by arguments.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "platform/bridge.h"

namespace {

using namespace platform;
using namespace platform::bridge;

// Checks how values reach page callbacks, using a fake page that records every script the bridge
// evaluates. The WebViewBridge's evaluator appends each script to `scripts`, or fails with "gone"
// once `gone` is set. The evaluator captures `this`, so each Page is used where it is built and
// never copied. Each test compares the recorded scripts with texts rebuilt by run and fetch_then.
// parked_id recovers the random id from a fetch script, so the expected text can be rebuilt and
// the parked value read back through channel_fetch with fetch_request.
struct Page {
    std::vector<std::string> scripts;
    bool gone = false;
    std::shared_ptr<WebViewBridge> webview = std::make_shared<WebViewBridge>("main", [this](std::string s) -> Status {
        if (gone) return fail("gone");
        scripts.push_back(std::move(s));
        return ok();
    });
};

// The four fixed characters are the bracket and quote on each side, so n = 8192 gives 8188 x's.
// The subtraction needs n of at least 4, and every caller passes 8191 or more.
std::string json_of_size(std::size_t n) {
    // ["xxx..."] has n bytes.
    return "[\"" + std::string(n - 4, 'x') + "\"]";
}

// The argument is pasted verbatim as JavaScript source: "42" is a number literal, "\"no\"" a
// string literal, and "value" names the variable that fetch_then's continuation binds.
std::string run(std::uint32_t id, std::string_view argument) {
    return fmt::format("window['__SHELL_BRIDGE__'].runCallback({}, {})", id, argument);
}

// Doubled braces are fmt escapes for literal braces. The id goes in as a quoted header string, the
// `then` text runs inside the promise continuation where `value` holds the fetched result, and a
// rejected fetch is logged with console.error.
std::string fetch_then(std::uint32_t stored, std::string_view then) {
    return fmt::format("window['__SHELL_BRIDGE__'].invoke('plugin:__shell_channel__|fetch', null, {{headers: "
                       "{{'Shell-Channel-Id': '{}'}}}}).then(function (value) {{ {}; }}).catch(console.error)",
                       stored, then);
}

// The id a fetch script names (ids are drawn at random).
std::uint32_t parked_id(const std::string& script) {
    // The marker ends at the opening quote of the id, so the digits start right after it.
    constexpr std::string_view marker = "'Shell-Channel-Id': '";
    auto at = script.find(marker);
    // Returning 0 when the script has no marker lets the tests tell an inline script from a parked
    // one with EXPECT_NE(id, 0).
    if (at == std::string::npos) return 0;
    // stoul reads the leading digits and stops at the closing quote, so "...'Shell-Channel-Id':
    // '123'}}..." gives 123.
    return std::uint32_t(std::stoul(script.substr(at + marker.size())));
}

// Only the command and the id header are filled in, which is all channel_fetch reads in these
// tests.
BridgeRequest fetch_request(std::optional<std::string> id) {
    BridgeRequest r;
    r.command = std::string(CHANNEL_FETCH_COMMAND);
    // The header is written in lower case although the script writes 'Shell-Channel-Id'. Passing
    // nullopt leaves it out, which gives the "missing channel id header" answer.
    if (id) r.headers.push_back({"shell-channel-id", *id});
    return r;
}

TEST(ChannelSend, JsonUpTo8191BytesAndBytesUpTo1023AreInlineLargerValuesAreFetchedOnce) {
    Page page;
    // The two JSON texts sit on either side of the threshold: 8191 bytes goes inline and 8192 is
    // parked.
    const std::string small = json_of_size(8191), large = json_of_size(8192);
    channel_send(*page.webview, 5, small);
    EXPECT_EQ(page.scripts.back(), run(5, small));
    channel_send(*page.webview, 5, large);
    // Exactly two scripts means the large value produced one fetch script and no inline
    // runCallback next to it.
    ASSERT_EQ(page.scripts.size(), 2u);
    const std::uint32_t json_id = parked_id(page.scripts.back());
    EXPECT_NE(json_id, 0u);
    // The whole fetch script is compared once the drawn id is known, so callback 5 receives the
    // fetched `value`.
    EXPECT_EQ(page.scripts.back(), fetch_then(json_id, run(5, "value")));

    // 1023 copies of the byte 7 are printed as a literal array, so only its start and its end are
    // checked.
    channel_send(*page.webview, 6, Bytes(1023, 7));
    EXPECT_TRUE(page.scripts.back().starts_with("window['__SHELL_BRIDGE__'].runCallback(6, new Uint8Array([7,7,"));
    EXPECT_TRUE(page.scripts.back().ends_with("7]).buffer)"));
    // 1024 bytes is one past the inline limit for bytes, so this value is parked.
    channel_send(*page.webview, 6, Bytes(1024, 9));
    const std::uint32_t bytes_id = parked_id(page.scripts.back());
    EXPECT_NE(bytes_id, 0u);
    EXPECT_NE(bytes_id, json_id);  // two parked values never share an id
    EXPECT_EQ(page.scripts.back(), fetch_then(bytes_id, run(6, "value")));

    // The page fetches each parked value once.
    auto json = channel_fetch(*page.webview, fetch_request(std::to_string(json_id)));
    // A value parked from JSON text comes back as a Json answer with the same text.
    EXPECT_EQ(json.kind, BridgeAnswer::Kind::Json);
    EXPECT_EQ(json.json, large);
    auto bytes = channel_fetch(*page.webview, fetch_request(std::to_string(bytes_id)));
    EXPECT_EQ(bytes.kind, BridgeAnswer::Kind::Bytes);
    EXPECT_EQ(bytes.bytes, Bytes(1024, 9));
    // A second fetch of either id finds nothing, and so do a non-numeric id and a negative one.
    for (auto id : {std::to_string(json_id), std::to_string(bytes_id), std::string("x"), std::string("-1")})
        EXPECT_EQ(channel_fetch(*page.webview, fetch_request(id)).failure, Json("data not found")) << id;
    EXPECT_EQ(channel_fetch(*page.webview, fetch_request(std::nullopt)).failure, Json("missing channel id header"));
}

// The evaluator refuses every script but records the id it names. The value parked for a script
// that could not run must not stay behind.
TEST(ChannelSend, AWebViewThatIsGoneKeepsNothingParked) {
    std::vector<std::uint32_t> ids;
    auto webview = std::make_shared<WebViewBridge>("main", [&](std::string s) -> Status {
        ids.push_back(parked_id(s));
        return fail("gone");
    });
    // 9000 bytes is over the 8191-byte inline limit, so a fetch script is built and refused.
    channel_send(*webview, 5, json_of_size(9000));
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(channel_fetch(*webview, fetch_request(std::to_string(ids[0]))).failure, Json("data not found"));
}

// What a page made ends with it: a new top-level document finds none of
// the previous page's parked values, listeners or channels, and the
// clean-ups registered for the page run once, at its end.
TEST(PageLifetime, ACommitDropsParkedValuesListenersChannelsAndRunsThePageEndCleanUps) {
    Page page;
    WebViewBridge& webview = *page.webview;
    // 9000 bytes forces a parked value that the commit must drop.
    channel_send(webview, 5, json_of_size(9000));
    const std::uint32_t parked = parked_id(page.scripts.back());
    webview.add_listener("ping", 1, EventTarget{});
    // A channel made on this page must go silent after the commit.
    auto channel = channel_from_arg(page.webview, Json("__CHANNEL__:77"));
    ASSERT_TRUE(channel);
    int ended = 0;
    webview.at_page_end([&] { ++ended; });
    // The page token from before the commit is kept so that eval_in_page can be tried with the old
    // token.
    const std::uint64_t first = webview.page();

    // The commit ends the page: parked values, listeners and channels are dropped and the page-end
    // clean-ups run.
    webview.page_committed();
    EXPECT_NE(webview.page(), first);
    EXPECT_EQ(ended, 1);
    // A parked id from the previous page is answered like an unknown id.
    EXPECT_EQ(channel_fetch(webview, fetch_request(std::to_string(parked))).failure, Json("data not found"));
    EXPECT_TRUE(webview.listeners_reached("ping", EventTarget{}).empty());
    // Nothing of the page before reaches the new one, its channel's end
    // included.
    page.scripts.clear();
    (*channel)->send_json(R"({"n":1})");
    (*channel)->send_json(json_of_size(9000));
    // Destroying the channel would normally send its end message (see the Channel test), yet
    // nothing is recorded here.
    channel->reset();
    EXPECT_TRUE(page.scripts.empty());
    // A script aimed at the ended page is refused, while the same script aimed at the current page
    // runs.
    EXPECT_FALSE(webview.eval_in_page(first, "1"));
    EXPECT_TRUE(webview.eval_in_page(webview.page(), "1"));

    // The clean-ups were the page's: the next commit has none of them.
    webview.page_committed();
    // A second commit leaves the count at 1, because the clean-ups belonged to the first page
    // only.
    EXPECT_EQ(ended, 1);
}

// Each case gives one answer and the one script it should produce. Callback 1 takes successes and
// callback 2 takes failures.
TEST(AnswerOverWebMessage, ChannelsOnlyForUnblockedCallsOtherThanTheFetch) {
    const std::string large = json_of_size(9000);
    struct Case {
        std::string command;
        bool blocked;
        BridgeAnswer answer;
        std::string script;
    };
    // Oversized JSON is parked only for unblocked calls that are not the fetch command, otherwise
    // a fetch would answer with another fetch. A quoted 9000-character JSON string (9002 bytes)
    // still goes inline. Bytes become a Uint8Array buffer, or a plain number array when the call
    // is blocked.
    const std::vector<Case> cases = {
        {"plugin:x|y", false, BridgeAnswer::error("no"), run(2, "\"no\"")},
        {"plugin:x|y", false, BridgeAnswer::fail_with(Json{{"code", 3}}), run(2, "{\"code\":3}")},
        {"plugin:x|y", false, BridgeAnswer::ok_json("42"), run(1, "42")},
        {"plugin:x|y", false, BridgeAnswer::ok_json(large), fetch_then(0, run(1, "value"))},  // a parked id
        {"plugin:x|y", true, BridgeAnswer::ok_json(large), run(1, large)},
        {std::string(CHANNEL_FETCH_COMMAND), false, BridgeAnswer::ok_json(large), run(1, large)},
        {"plugin:x|y", false, BridgeAnswer::ok_json("\"" + std::string(9000, 'y') + "\""),
         run(1, "\"" + std::string(9000, 'y') + "\"")},
        {"plugin:x|y", false, BridgeAnswer::ok_bytes({1, 2}), run(1, "new Uint8Array([1,2]).buffer")},
        {"plugin:x|y", true, BridgeAnswer::ok_bytes({1, 2}), run(1, "[1,2]")},
    };
    // A fresh Page for each case means the one answer is always scripts[0].
    for (const Case& c : cases) {
        Page page;
        BridgeRequest request;
        request.command = c.command;
        request.callback = 1;
        request.error = 2;
        request.blocked = c.blocked;
        answer_over_web_message(*page.webview, request, c.answer);
        ASSERT_EQ(page.scripts.size(), 1u) << c.script.substr(0, 80);
        std::string expected = c.script;
        // The table cannot know the random id, so a case marked with a fetch script has its
        // expected text rebuilt from the id in the actual script.
        if (c.script.starts_with("window['__SHELL_BRIDGE__'].invoke("))
            expected = fetch_then(parked_id(page.scripts[0]), run(1, "value"));
        EXPECT_EQ(page.scripts[0], expected);
    }
}

TEST(AnswerOverProtocol, StatusHeadersAndBody) {
    // Answers over the protocol always have status 200; the outcome travels in RESPONSE_HEADER as
    // "ok" or "error".
    auto ok = answer_over_protocol(BridgeAnswer::ok_json("{\"a\":1}"));
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(header_get(ok.headers, "Content-Type"), "application/json");
    EXPECT_EQ(header_get(ok.headers, RESPONSE_HEADER), "ok");
    EXPECT_EQ(std::string(ok.body.begin(), ok.body.end()), "{\"a\":1}");
    auto bytes = answer_over_protocol(BridgeAnswer::ok_bytes({0, 255}));
    EXPECT_EQ(header_get(bytes.headers, "Content-Type"), "application/octet-stream");
    EXPECT_EQ(bytes.body, (Bytes{0, 255}));
    // An error answer keeps status 200 and differs from success only in the header and the body.
    auto error = answer_over_protocol(BridgeAnswer::error("Command x not found"));
    EXPECT_EQ(error.status, 200);
    EXPECT_EQ(header_get(error.headers, RESPONSE_HEADER), "error");
    // The body is the message encoded as a JSON string, quotes included.
    EXPECT_EQ(std::string(error.body.begin(), error.body.end()), "\"Command x not found\"");
    // All three kinds carry the same CORS headers, so the page may read RESPONSE_HEADER from any
    // origin.
    for (const auto* r : {&ok, &bytes, &error}) {
        EXPECT_EQ(header_get(r->headers, "Access-Control-Allow-Origin"), "*");
        EXPECT_EQ(header_get(r->headers, "Access-Control-Expose-Headers"), RESPONSE_HEADER);
    }
}

// The channel is created in an inner block, so its destruction at the closing brace sends the end
// message.
TEST(Channel, MessagesCountFromZeroLargeOnesAreFetchedAndTheEndTakesTheNextIndex) {
    Page page;
    {
        auto channel = channel_from_arg(page.webview, Json("__CHANNEL__:77"));
        ASSERT_TRUE(channel) << channel.error().text;
        (*channel)->send_json("{\"n\":1}");
        (*channel)->send_bytes({1});
        (*channel)->send_json(json_of_size(8192));
    }
    // Three messages plus the end message give four scripts.
    ASSERT_EQ(page.scripts.size(), 4u);
    EXPECT_EQ(page.scripts[0], run(77, "{message: {\"n\":1}, index: 0}"));
    EXPECT_EQ(page.scripts[1], run(77, "{message: new Uint8Array([1]).buffer, index: 1}"));
    // The 8192-byte message is parked, but it still takes index 2 in the sequence.
    EXPECT_EQ(page.scripts[2], fetch_then(parked_id(page.scripts[2]), run(77, "{message: value, index: 2}")));
    // The end message takes the next free index, here 3, so the page can tell when every message
    // has arrived.
    EXPECT_EQ(page.scripts[3], run(77, "{end: true, index: 3}"));

    // These fail for different reasons: an empty id, a non-numeric id, no prefix, a number instead
    // of a string, and a prefix in the wrong case.
    for (const Json& bad : {Json("__CHANNEL__:"), Json("__CHANNEL__:x"), Json("77"), Json(77), Json("__channel__:1")}) {
        auto channel = channel_from_arg(page.webview, bad);
        ASSERT_FALSE(channel) << bad.dump();
        // The error quotes bad.dump(), so a string argument appears with its JSON quotes.
        EXPECT_EQ(channel.error().text,
                  fmt::format("invalid channel value `{}`, expected a string in the `__CHANNEL__:ID` format", bad.dump()));
    }
}

}  // namespace
