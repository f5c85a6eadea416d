// Reading calls: requests to the IPC origin (every check in its order, the
// body by content type) and web-message envelopes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bridge.h"

namespace {

using namespace platform;
using namespace platform::bridge;

// Tests how calls are read: parse_bridge_request over a request to the IPC origin, its two halves
// parse_bridge_head and parse_bridge_body, read_web_message_envelope for web messages,
// make_invoke_key and js_string. good_request builds a request that passes every check, and each
// test changes one part through set_header, the url or the body. Errors are compared by exact
// text, so the order of checks and the wording of messages are part of what is tested. KEY is the
// value the key header carries.
constexpr std::string_view KEY = "0123456789abcdefghij";

// Both defaults can be replaced, so BodyByContentType and the limit test reuse the same valid
// headers with other bodies.
IpcHttpRequest good_request(std::string content_type = "application/json", std::string body = "{\"a\":1}") {
    IpcHttpRequest r;
    r.method = "POST";
    // ':' and '|' are percent-encoded (%3A, %7C) and the command is expected decoded as
    // "plugin:event|emit".
    r.url = "http://ipc.localhost/plugin%3Aevent%7Cemit";
    // The header names are exactly the constants, so set_header's exact-name match replaces them.
    // The error value 4294967295 is the largest 32-bit unsigned number, showing the whole range is
    // accepted.
    r.headers = {{"Content-Type", content_type},
                 {std::string(KEY_HEADER), std::string(KEY)},
                 {"Origin", "http://127.0.0.1:47818"},
                 {std::string(CALLBACK_HEADER), "12"},
                 {std::string(ERROR_HEADER), "4294967295"}};
    r.body.assign(body.begin(), body.end());
    return r;
}

void set_header(IpcHttpRequest& r, std::string_view name, std::optional<std::string> value) {
    // The name is compared exactly, so it removes a header only when the case matches.
    std::erase_if(r.headers, [&](const HttpHeader& h) { return h.name == name; });
    // A nullopt value leaves the header removed, which is how the tests produce the "missing ...
    // header" faults.
    if (value) r.headers.push_back({std::string(name), *value});
}

TEST(ParseBridgeRequest, AGoodRequestKeepsEveryPart) {
    auto r = parse_bridge_request(good_request());
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->command, "plugin:event|emit");
    EXPECT_EQ(r->key, KEY);
    // The page is the Origin header parsed as an address, whose href gains a trailing slash.
    EXPECT_EQ(r->page.href(), "http://127.0.0.1:47818/");
    EXPECT_EQ(r->callback, 12u);
    EXPECT_EQ(r->error, 4294967295u);
    EXPECT_EQ(std::get<Json>(r->body), Json({{"a", 1}}));
    // blocked stays false on this path; only the web-message options set it.
    EXPECT_FALSE(r->blocked);
    // All five request headers are kept on the parsed request.
    EXPECT_EQ(r->headers.size(), 5u);
}

// Each fault alone, and the first of several wins: the checks run in order.
TEST(ParseBridgeRequest, FaultsInOrder) {
    // Short names for the three header constants, used as keys in the changes below.
    const std::string key(KEY_HEADER), cb(CALLBACK_HEADER), err(ERROR_HEADER);
    struct Case {
        std::vector<std::pair<std::string, std::optional<std::string>>> changes;
        std::string fault;
    };
    // The order shown is content-type syntax, key, Origin, callback, error, and last whether the
    // content type is supported. Numbers must be plain decimals that fit in 32 bits: 4294967296 is
    // one too many, and a sign, hex or an empty value fails. Unsupported types are reported in
    // lower case.
    const std::vector<Case> cases = {
        {{{"Content-Type", "no-slash"}}, "unknown content type"},
        {{{"Content-Type", "text/"}}, "unknown content type"},
        {{{"Content-Type", "application/json; charset"}}, "unknown content type"},
        {{{key, std::nullopt}}, "missing Shell-Invoke-Key header"},
        {{{key, std::string("k\x01y")}}, "Shell-Invoke-Key header value must be a string"},
        {{{key, std::string("k\xc3\xa9y")}}, "Shell-Invoke-Key header value must be a string"},
        {{{"Origin", std::nullopt}}, "missing Origin header"},
        {{{"Origin", std::string("http://a\x7f")}}, "Origin header value must be a string"},
        {{{"Origin", "null"}}, "Origin header is not a valid URL"},
        {{{cb, std::nullopt}}, "missing Shell-Callback header"},
        {{{cb, std::string("1\n")}}, "Shell-Callback header value must be a string"},
        {{{cb, "abc"}}, "Shell-Callback header value must be a numeric string"},
        {{{cb, "-1"}}, "Shell-Callback header value must be a numeric string"},
        {{{cb, "4294967296"}}, "Shell-Callback header value must be a numeric string"},
        {{{cb, ""}}, "Shell-Callback header value must be a numeric string"},
        {{{err, std::nullopt}}, "missing Shell-Error header"},
        {{{err, std::string("\x1b")}}, "Shell-Error header value must be a string"},
        {{{err, "0x10"}}, "Shell-Error header value must be a numeric string"},
        {{{"Content-Type", "text/html"}}, "content type text/html is not implemented"},
        {{{"Content-Type", "Text/Plain; charset=utf-8"}}, "content type text/plain is not implemented"},
        // Several faults: the earliest check reports.
        {{{"Content-Type", "bad"}, {key, std::nullopt}}, "unknown content type"},
        {{{key, std::nullopt}, {"Origin", std::nullopt}}, "missing Shell-Invoke-Key header"},
        {{{"Origin", "null"}, {cb, "abc"}}, "Origin header is not a valid URL"},
        {{{cb, "abc"}, {err, std::nullopt}}, "Shell-Callback header value must be a numeric string"},
        {{{err, "x"}, {"Content-Type", "image/png"}}, "Shell-Error header value must be a numeric string"},
    };
    for (const Case& c : cases) {
        IpcHttpRequest r = good_request();
        // Each change replaces or removes one header of an otherwise good request, so the fault
        // comes from the changes alone.
        for (const auto& [name, value] : c.changes) set_header(r, name, value);
        auto parsed = parse_bridge_request(r);
        ASSERT_FALSE(parsed) << c.fault;
        EXPECT_EQ(parsed.error().text, c.fault);
    }
}

TEST(ParseBridgeRequest, BodyByContentType) {
    struct Case {
        std::optional<std::string> content_type;
        std::string body;
        std::optional<Json> json;  // none: bytes
    };
    // An empty JSON body reads as an empty object. The type's case and parameters are ignored, and
    // octet-stream, a missing type and a type holding a control character all give raw bytes.
    const std::vector<Case> cases = {
        {"application/json", "", Json::object()},
        {"application/json", "[1,2]", Json::array({1, 2})},
        {"Application/JSON; charset=utf-8", "\"x\"", Json("x")},
        {"application/octet-stream", "\x01\x02", std::nullopt},
        {std::nullopt, "raw", std::nullopt},
        // A value that is not text counts as missing.
        {std::string("application/json\x01"), "raw", std::nullopt},
    };
    for (const Case& c : cases) {
        IpcHttpRequest r = good_request();
        set_header(r, "Content-Type", c.content_type);
        r.body.assign(c.body.begin(), c.body.end());
        auto parsed = parse_bridge_request(r);
        ASSERT_TRUE(parsed) << c.body << ": " << parsed.error().text;
        if (c.json) {
            EXPECT_EQ(std::get<Json>(parsed->body), *c.json);
        } else {
            EXPECT_EQ(std::get<Bytes>(parsed->body), Bytes(c.body.begin(), c.body.end()));
        }
    }
    // A body cut off mid-object fails with the JSON parser's message, so only "parse error" inside
    // it is checked.
    IpcHttpRequest broken = good_request("application/json", "{\"a\":");
    auto parsed = parse_bridge_request(broken);
    ASSERT_FALSE(parsed);
    EXPECT_NE(parsed.error().text.find("parse error"), std::string::npos) << parsed.error().text;
}

// The head is judged without the body; a body is bounded before it is
// parsed, on either content type.
TEST(ParseBridgeRequest, TheHeadNeedsNoBodyAndABodyPastTheLimitIsRefusedUnparsed) {
    // The body is broken JSON, but the head never reads it.
    auto request = good_request("application/json", "{\"a\":");
    AddressMemo origins;
    auto head = parse_bridge_head(request.url, request.headers, origins);
    ASSERT_TRUE(head) << head.error().text;
    EXPECT_EQ(head->content_type, "application/json");
    EXPECT_EQ(head->request.key, KEY);
    // The head fills the body with an empty object until parse_bridge_body runs.
    EXPECT_EQ(std::get<Json>(head->request.body), Json::object());  // nothing read yet
    auto html_request = good_request("text/html", "");
    auto html = parse_bridge_head(html_request.url, html_request.headers, origins);
    ASSERT_FALSE(html);
    EXPECT_EQ(html.error().text, "content type text/html is not implemented");

    // 16777216 is 16 × 1024 × 1024, the MAX_CALL_BYTES limit as the message spells it out.
    const std::string limit_text = "the call exceeds the size limit of 16777216 bytes";
    for (std::string type : {"application/json", "application/octet-stream"}) {
        // At the limit the body is read (spaces alone are no JSON value).
        auto at_limit = parse_bridge_body(type, Bytes(MAX_CALL_BYTES, ' '));
        // A body of exactly MAX_CALL_BYTES passes the size check: octet-stream succeeds, and JSON
        // may fail, but not with the size message.
        EXPECT_TRUE(at_limit ? true : at_limit.error().text != limit_text) << type;
        // One byte over, filled with '[' so that parsing it would give a parse error. Getting the
        // size message instead shows the limit is checked first.
        Bytes over(MAX_CALL_BYTES + 1, '[');
        auto refused = parse_bridge_body(type, std::move(over));
        ASSERT_FALSE(refused) << type;
        EXPECT_EQ(refused.error().text, limit_text);
    }
    IpcHttpRequest large = good_request("application/octet-stream", "");
    // The same limit holds through the full parse_bridge_request path.
    large.body.assign(MAX_CALL_BYTES + 1, 0);
    auto parsed = parse_bridge_request(large);
    ASSERT_FALSE(parsed);
    EXPECT_EQ(parsed.error().text, limit_text);
}

TEST(ParseBridgeRequest, CommandIsThePathPercentDecodedAndHeadersMatchInAnyCase) {
    IpcHttpRequest r = good_request();
    // %2F decodes to '/' inside the command, so a slash-bearing command is taken from one path
    // segment.
    r.url = "ipc://localhost/plugin%3Awindow%7Chide%2Fx";
    // Every header name is lowered, and every check still finds its header.
    for (auto& h : r.headers) std::ranges::transform(h.name, h.name.begin(), ::tolower);
    auto parsed = parse_bridge_request(r);
    ASSERT_TRUE(parsed) << parsed.error().text;
    EXPECT_EQ(parsed->command, "plugin:window|hide/x");
}

// The memo of the Origin header gives each call its own origin's page, and
// an origin that is no address fails every time.
TEST(ParseBridgeRequest, AnOriginMemoGivesEachCallItsOwnPage) {
    // One memo is shared across all six calls, with the same origin repeated after a different
    // one.
    AddressMemo origins;
    // Repeated and alternating origins check that the memo never gives one call another origin's
    // page and that "null" fails again after it has been seen.
    for (std::string origin : {"http://127.0.0.1:47818", "http://127.0.0.1:47818", "https://other.example", "null",
                               "null", "http://127.0.0.1:47818"}) {
        IpcHttpRequest r = good_request();
        set_header(r, "Origin", origin);
        auto head = parse_bridge_head(r.url, r.headers, origins);
        auto page = url_parse(origin);
        // A call succeeds exactly when url_parse accepts its Origin, and then its page is that
        // origin's own address.
        ASSERT_EQ(bool(head), bool(page)) << origin;
        if (head) EXPECT_EQ(head->request.page.href(), page->href()) << origin;
        else EXPECT_EQ(head.error().text, "Origin header is not a valid URL");
    }
}

// The command is the address's path as the address parser reads it, for
// the engine's canonical addresses and for addresses that parsing rewrites.
TEST(ParseBridgeRequest, CommandIsThePathAsParsed) {
    // Canonical addresses, ones with dot segments, encoded dots, backslashes, tabs, spaces or
    // non-ASCII bytes, addresses with no path, and text that is no address at all.
    const std::vector<std::string> urls = {
        "ipc://localhost/plugin%3Aevent%7Cemit?0123456789abcdef",
        "http://ipc.localhost/plugin:event|emit#part",
        "http://ipc.localhost/a/./b/../c",
        "http://ipc.localhost/a/%2e%2E/c",
        "ipc://localhost/x/.hidden/y",
        "http://ipc.localhost/a\\b",
        "http://ipc.localhost/a\tb",
        "http://ipc.localhost/with space/\xc3\xa9",
        "http://ipc.localhost?only-a-query",
        "ipc://localhost",
        "not an address",
    };
    // Every form must parse, because the command is taken from whatever path the parser yields.
    for (const auto& url : urls) {
        IpcHttpRequest r = good_request();
        r.url = url;
        auto parsed = parse_bridge_request(r);
        ASSERT_TRUE(parsed) << url << ": " << parsed.error().text;
        auto address = url_parse(url);
        // Text that does not parse as an address is used whole as the path.
        std::string_view path = address ? address->pathname() : std::string_view(url);
        // The single leading slash is dropped, so "/plugin%3A..." gives "plugin%3A...".
        if (path.starts_with('/')) path.remove_prefix(1);
        // The expected command is that path percent-decoded, the same rule parse_bridge_request
        // must follow.
        EXPECT_EQ(parsed->command, url_percent_decode(path)) << url;
    }
}

std::string envelope(const Json& changes, const std::vector<std::string>& drop = {}) {
    // The default envelope has every member, with options holding one header and
    // customProtocolIpcBlocked set to true.
    Json e = {{"cmd", "plugin:event|emit"},
              {"callback", 1},
              {"error", 2},
              {"payload", {{"event", "x"}}},
              {"options", {{"headers", {{"A", "b"}}}, {"customProtocolIpcBlocked", true}}},
              {std::string(KEY_FIELD), std::string(KEY)}};
    // Changes overwrite top-level members only, so a test that changes options replaces the whole
    // options object.
    for (const auto& [k, v] : changes.items()) e[k] = v;
    // Dropped members are erased after the changes, so a test can also remove a member it set.
    for (const auto& k : drop) e.erase(k);
    return e.dump();
}

TEST(WebMessageEnvelope, ReadsEveryMember) {
    auto page = url_parse("http://127.0.0.1:47818/notes");
    // The page comes from the caller, not from the envelope.
    auto r = read_web_message_envelope(envelope(Json::object()), *page);
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(r->command, "plugin:event|emit");
    EXPECT_EQ(r->callback, 1u);
    EXPECT_EQ(r->error, 2u);
    EXPECT_EQ(std::get<Json>(r->body), Json({{"event", "x"}}));
    EXPECT_EQ(r->key, KEY);
    EXPECT_EQ(r->page.href(), "http://127.0.0.1:47818/notes");
    ASSERT_EQ(r->headers.size(), 1u);
    EXPECT_EQ(r->headers[0].value, "b");
    // customProtocolIpcBlocked sets blocked, which later picks the blocked answer forms.
    EXPECT_TRUE(r->blocked);

    // Without options there are no headers and the call is not blocked.
    auto bare = read_web_message_envelope(envelope(Json::object(), {"options"}), *page);
    ASSERT_TRUE(bare) << bare.error().text;
    EXPECT_TRUE(bare->headers.empty());
    EXPECT_FALSE(bare->blocked);
    // A null payload is accepted and kept as a null body.
    auto null_payload = read_web_message_envelope(envelope({{"payload", nullptr}}), *page);
    ASSERT_TRUE(null_payload);
    EXPECT_TRUE(std::get<Json>(null_payload->body).is_null());
}

TEST(WebMessageEnvelope, Faults) {
    auto page = url_parse("http://127.0.0.1:47818/");
    struct Case {
        std::string text;
        std::string fault;
    };
    // Each member must be present and of its type. callback and error must be integral numbers
    // within 32 bits, not negative, fractional or strings, and the text must be an object.
    const std::vector<Case> cases = {
        {envelope(Json::object(), {"cmd"}), "missing field `cmd`"},
        {envelope(Json::object(), {"callback"}), "missing field `callback`"},
        {envelope(Json::object(), {"error"}), "missing field `error`"},
        {envelope(Json::object(), {"payload"}), "missing field `payload`"},
        {envelope(Json::object(), {std::string(KEY_FIELD)}), "missing field `__SHELL_INVOKE_KEY__`"},
        {envelope({{"cmd", 5}}), "invalid type for field `cmd`: expected a string"},
        {envelope({{"callback", -1}}), "invalid type for field `callback`: expected an unsigned 32-bit number"},
        {envelope({{"callback", 4294967296}}), "invalid type for field `callback`: expected an unsigned 32-bit number"},
        {envelope({{"error", 1.5}}), "invalid type for field `error`: expected an unsigned 32-bit number"},
        {envelope({{"error", "7"}}), "invalid type for field `error`: expected an unsigned 32-bit number"},
        {envelope({{std::string(KEY_FIELD), 1}}), "invalid type for field `__SHELL_INVOKE_KEY__`: expected a string"},
        {envelope({{"options", 3}}), "invalid type for field `options`: expected an object"},
        {envelope({{"options", {{"headers", {{"A", 1}}}}}}), "invalid type for field `headers`: expected an object of strings"},
        {envelope({{"options", {{"customProtocolIpcBlocked", "yes"}}}}),
         "invalid type for field `customProtocolIpcBlocked`: expected a boolean"},
        {"[1]", "invalid type: expected a web message object"},
    };
    // The fault text is compared exactly, because it names the field and the expected type.
    for (const Case& c : cases) {
        auto r = read_web_message_envelope(c.text, *page);
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().text, c.fault);
    }
    // Truncated JSON fails with the parser's message.
    auto broken = read_web_message_envelope("{\"cmd\":", *page);
    ASSERT_FALSE(broken);
    EXPECT_NE(broken.error().text.find("parse error"), std::string::npos);
    // A text past the limit is refused before it is parsed.
    auto large = read_web_message_envelope(std::string(MAX_CALL_BYTES + 1, '['), *page);
    // Limit-plus-one '[' characters would be a parse error if parsed, so getting the size message
    // shows the length is checked before parsing.
    ASSERT_FALSE(large);
    EXPECT_EQ(large.error().text, "the call exceeds the size limit of 16777216 bytes");
}

TEST(InvokeKey, TwentyZ85CharactersFreshEveryTime) {
    // The 85-character alphabet the key must be drawn from.
    constexpr std::string_view ALPHABET =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    // Two keys in a row, to check that each call draws a fresh one.
    std::string a = make_invoke_key(), b = make_invoke_key();
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(a.find_first_not_of(ALPHABET), std::string::npos) << a;
    // Equal keys from two calls would fail this test.
    EXPECT_NE(a, b);
}

TEST(JsString, EscapesWhatCouldEndOrBendTheLiteral) {
    EXPECT_EQ(js_string("a'b\\c\nd</script>\x01\u2028"), "'a\\'b\\\\c\\nd\\x3c/script\\x3e\\x01\\u2028'");
}

}  // namespace
