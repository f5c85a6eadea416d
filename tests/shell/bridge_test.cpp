// The page bridge end to end on the headless desktop: the program starts,
// and the tests call native commands as the pages of its two windows would,
// over the IPC origin and by web message, and look at the answers, the
// scripts evaluated in the pages and the windows.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "config/settings.h"
#include "platform/bridge.h"
#include "platform/sim/bridge_sim.h"
#include "platform/sim/opener_sim.h"
#include "program.h"

namespace {

using namespace platform;
using namespace platform::bridge;
using quillo::testing::Program;
using State = sim::IpcExchange::State;
using Reply = std::pair<std::string, std::string>;  // the answer header and body

// Parses the URL and keeps only its origin, so a path such as "/" or "/capture" is dropped. The
// parse result is dereferenced directly, so the URL must parse.
std::string origin_of(std::string_view url) { return url_parse(url)->origin(); }

// The front end's origin, which is the Origin header of every request that names no page.
std::string front() { return origin_of(config::FRONTEND_ORIGIN); }

// Starts the program and builds the two ways a page reaches native commands: an HTTP request to
// the IPC origin, and a JSON envelope posted as a web message.
class Bridge : public Program {
protected:
    // Each test begins with the program running, so both windows exist and their pages have been
    // handed a key.
    void SetUp() override { start(); }

    // The invoke key given to the window's page, or an empty string when there is none, so a
    // request can still be built.
    std::string key(const std::string& label = "main") { return sim::page_invoke_key(label).value_or(""); }

    // Builds a POST for one command with callback id 11, error id 22, the window's key unless
    // `with_key` replaces it, and the front end's origin unless `page` is given. Content-Type is
    // deliberately the first header, because tests later overwrite `headers[0]`.
    IpcHttpRequest request(const std::string& label, std::string command, std::string body = "{}",
                           std::string page = "", std::optional<std::string> with_key = std::nullopt) {
        IpcHttpRequest r;
        r.method = "POST";
        // The command goes into the path percent-encoded, so "plugin:window|hide" becomes
        // "plugin%3Awindow%7Chide".
        r.url = fmt::format("{}/{}", IPC_ORIGIN, percent_encode(command));
        r.headers = {{"Content-Type", "application/json"},
                     {std::string(CALLBACK_HEADER), "11"},
                     {std::string(ERROR_HEADER), "22"},
                     {std::string(KEY_HEADER), with_key.value_or(key(label))},
                     {"Origin", page.empty() ? front() : page}};
        r.body.assign(body.begin(), body.end());
        return r;
    }

    // Keeps ASCII letters, digits and the marks -_.!~*'() and writes every other byte as "%" plus
    // two upper-case hex digits. Bytes are read as unsigned so that `isalnum` gets a valid
    // argument for bytes above 127.
    static std::string percent_encode(std::string_view text) {
        std::string out;
        for (unsigned char c : text) {
            if (std::isalnum(c) || std::string_view("-_.!~*'()").find(char(c)) != std::string_view::npos) out.push_back(char(c));
            else out += fmt::format("%{:02X}", c);
        }
        return out;
    }

    // The answer of a call over the IPC origin: "ok"/"error" and the body.
    Reply answer(const sim::IpcExchange& e) {
        // Every exchange given here must have been answered, not dropped. The response header's
        // value ("ok" or "error") becomes the first element, or an empty string if the header is
        // absent.
        EXPECT_EQ(e.state, State::Answered);
        return {std::string(header_get(e.response.headers, RESPONSE_HEADER).value_or("")),
                std::string(e.response.body.begin(), e.response.body.end())};
    }

    // Sends one command over the IPC origin from the given window. If no exchange came back, the
    // test is marked failed and an empty pair is returned, so callers compare against something
    // harmless.
    Reply call(const std::string& label, std::string command, std::string body = "{}",
                                             std::string page = "") {
        auto e = sim::ipc_request(label, request(label, std::move(command), std::move(body), std::move(page)));
        EXPECT_TRUE(e);
        return e ? answer(*e) : Reply{};
    }

    // The web-message form of a call. It uses the same callback and error ids as the HTTP form,
    // and `blocked` fills the customProtocolIpcBlocked option. The key field defaults to the
    // window's key, just as in `request`.
    std::string envelope(const std::string& label, std::string command, Json payload, bool blocked = true,
                         std::optional<std::string> with_key = std::nullopt) {
        Json e = {{"cmd", std::move(command)},
                  {"callback", 11},
                  {"error", 22},
                  {"payload", std::move(payload)},
                  {"options", {{"customProtocolIpcBlocked", blocked}}},
                  {std::string(KEY_FIELD), with_key.value_or(key(label))}};
        return e.dump();
    }

    std::vector<std::string> scripts(const std::string& label) { return sim::window(label)->scripts; }

    // The scripts a page was made to run since `from`.
    std::vector<std::string> scripts_since(const std::string& label, std::size_t from) {
        // Same clamp as the index above: a start past the end yields no scripts instead of an
        // out-of-range iterator.
        auto all = scripts(label);
        return {all.begin() + std::ptrdiff_t(std::min(from, all.size())), all.end()};
    }

    // Counts the "hide" entries in the window's call log, which is the visible effect of
    // plugin:window|hide.
    std::size_t hides(const std::string& label) {
        auto calls = sim::window(label)->calls;
        return std::size_t(std::ranges::count(calls, "hide"));
    }
};

// For each window the page scripts number at least four: the desktop flag first, the label script
// third and the brownfield script fourth.
TEST_F(Bridge, EveryPageGetsTheScriptsWithItsLabelAndTheKeyOnlyInTheSender) {
    for (std::string label : {"main", "capture"}) {
        auto list = sim::page_scripts(label);
        ASSERT_TRUE(list);
        ASSERT_GE(list->size(), 4u);
        EXPECT_NE((*list)[0].find(DESKTOP_FLAG), std::string::npos);
        EXPECT_NE((*list)[2].find(fmt::format("currentWindow: {{label: '{}'}}", label)), std::string::npos);
        EXPECT_NE((*list)[3].find("brownfield"), std::string::npos);
        // The key is 20 characters long and appears, as a JS string, in script index 1 only. Any
        // other script holding it is reported with its window label and index.
        const std::string k = key(label);
        ASSERT_EQ(k.size(), 20u);
        for (std::size_t i = 0; i < list->size(); ++i)
            EXPECT_EQ((*list)[i].find(js_string(k)) != std::string::npos, i == 1) << label << " script " << i;
        // The product's path separator and delimiter.
        EXPECT_NE(list->back().find("{sep: '\\\\', delimiter: ';'}"), std::string::npos) << list->back();
    }
    EXPECT_EQ(key("main"), key("capture"));  // one key per run
    EXPECT_FALSE(has_line(key()));           // never written anywhere
}

// A request with a wrong key is dropped with no reply and changes nothing in the page: no hide is
// recorded and no script runs.
TEST_F(Bridge, AWrongKeyRunsNothingAndAnswersNothing) {
    const std::size_t before = hides("capture");
    const std::size_t scripts_before = scripts("capture").size();
    // One character changed for another: wrong in every run, whatever the key.
    std::string wrong = key();
    ASSERT_EQ(wrong.size(), 20u);
    wrong[0] = wrong[0] == 'x' ? 'y' : 'x';
    auto e = sim::ipc_request("capture", request("capture", "plugin:window|hide", "{}", "", wrong));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->state, State::Dropped);
    // The web message carries a made-up key and must also leave no trace, which is checked against
    // the counts taken before.
    ASSERT_TRUE(sim::post_web_message("capture", envelope("capture", "plugin:window|hide", Json::object(), true, "made-up"),
                                      front() + "/capture"));
    EXPECT_EQ(hides("capture"), before);
    EXPECT_EQ(scripts("capture").size(), scripts_before);
}

TEST_F(Bridge, CapturePageMayHideButNotReadTheTitle) {
    const std::size_t before = hides("capture");
    // An allowed hide answers "ok" with JSON null as the body and adds exactly one hide call.
    EXPECT_EQ(call("capture", "plugin:window|hide", "{}", front() + "/capture"), Reply("ok", "null"));
    EXPECT_EQ(hides("capture"), before + 1);
    EXPECT_EQ(call("capture", "plugin:window|title"),
              Reply("error", "\"Command plugin:window|title not allowed by ACL\""));
    // The same over web messages: the answer is a script in that page.
    const std::size_t from = scripts("capture").size();
    // The account host's login page may also hide the capture window. Over a web message the
    // answer is one runCallback script with callback id 11 and a null result, and nothing else.
    ASSERT_TRUE(sim::post_web_message("capture", envelope("capture", "plugin:window|hide", Json::object()),
                                      fmt::format("https://{}/login", config::ACCOUNT_HOST)));
    EXPECT_EQ(scripts_since("capture", from), std::vector<std::string>{"window['__SHELL_BRIDGE__'].runCallback(11, null)"});
    EXPECT_EQ(hides("capture"), before + 2);
    // From the main window the hide is not granted.
    EXPECT_EQ(call("main", "plugin:window|hide"),
              Reply("error", "\"Command plugin:window|hide not allowed by ACL\""));
}

// From the front end's origin an unknown application command is reported as not found, while from
// the development origin the ACL refuses it first.
TEST_F(Bridge, ApplicationCommandsAreNotFoundForLocalPagesAndRefusedForOthers) {
    EXPECT_EQ(call("main", "save_note"), Reply("error", "\"Command save_note not found\""));
    EXPECT_EQ(call("main", "save_note", "{}", origin_of(config::DEV_ORIGIN) + "/"),
              Reply("error", "\"Command save_note not allowed by ACL\""));
}

// All eight pairs of the two windows and four page origins are refused, and the opener records no
// URL at all.
TEST_F(Bridge, TheOpenerIsRefusedEverywhere) {
    const std::string body = R"({"url":"https://example.com/"})";
    for (std::string label : {"main", "capture"})
        for (std::string page : {front() + "/", origin_of(config::DEV_ORIGIN) + "/",
                                 fmt::format("https://{}/", config::ACCOUNT_HOST), std::string("https://example.com/")})
            EXPECT_EQ(call(label, "plugin:opener|open_url", body, page),
                      Reply("error", "\"Command plugin:opener|open_url not allowed by ACL\""))
                << label << " " << page;
    EXPECT_TRUE(sim::opener_opened_urls().empty());
}

// A malformed request is answered outside the command path, with a status and a plain-text body
// instead of the ok/error header. It still carries a wildcard allow-origin header, so the page can
// read the fault.
TEST_F(Bridge, RequestFaultsMethodsAndEnvelopes) {
    // Checks the fault shape shared by every malformed request, then returns its status and body
    // for comparison.
    auto fault = [&](IpcHttpRequest r) {
        auto e = sim::ipc_request("main", std::move(r));
        EXPECT_TRUE(e && e->state == State::Answered);
        EXPECT_FALSE(header_get(e->response.headers, RESPONSE_HEADER));
        EXPECT_EQ(header_get(e->response.headers, "Access-Control-Allow-Origin"), "*");
        return std::pair(e->response.status, std::string(e->response.body.begin(), e->response.body.end()));
    };
    // An Origin header holding the literal "null" is not a URL, so the request gets status 500
    // before any command runs.
    IpcHttpRequest null_origin = request("main", "plugin:event|emit");
    std::erase_if(null_origin.headers, [](const HttpHeader& h) { return h.name == "Origin"; });
    null_origin.headers.push_back({"Origin", "null"});
    EXPECT_EQ(fault(null_origin), std::pair(500, std::string("Origin header is not a valid URL")));
    // The callback header must hold digits; "abc" is refused with status 500.
    IpcHttpRequest bad_callback = request("main", "plugin:event|emit");
    for (auto& h : bad_callback.headers)
        if (h.name == CALLBACK_HEADER) h.value = "abc";
    EXPECT_EQ(fault(bad_callback), std::pair(500, std::string("Shell-Callback header value must be a numeric string")));
    IpcHttpRequest html = request("main", "plugin:event|emit");
    // `headers[0]` is the Content-Type that `request` sets first.
    html.headers[0].value = "text/html";
    EXPECT_EQ(fault(html), std::pair(500, std::string("content type text/html is not implemented")));
    IpcHttpRequest get = request("main", "plugin:event|emit");
    get.method = "GET";
    EXPECT_EQ(fault(get), std::pair(405, std::string("only POST and OPTIONS are allowed")));
    IpcHttpRequest options = request("main", "plugin:event|emit");
    // OPTIONS is a preflight: it answers 200, allows any header and exposes the response header so
    // the page can read "ok" or "error".
    options.method = "OPTIONS";
    auto preflight = sim::ipc_request("main", options);
    ASSERT_TRUE(preflight);
    EXPECT_EQ(preflight->response.status, 200);
    EXPECT_EQ(header_get(preflight->response.headers, "Access-Control-Allow-Headers"), "*");
    EXPECT_EQ(header_get(preflight->response.headers, "Access-Control-Expose-Headers"), RESPONSE_HEADER);

    // A malformed web message: console.error in that page only, nothing else.
    const std::size_t main_from = scripts("main").size(), capture_from = scripts("capture").size();
    // This envelope lacks the error field. The only effect is one console.error script in the
    // sender's page; the capture page gets nothing.
    ASSERT_TRUE(sim::post_web_message("main", R"({"cmd":"plugin:event|emit","callback":1})", front() + "/"));
    EXPECT_EQ(scripts_since("main", main_from),
              std::vector<std::string>{"console.error(\"missing field `error`\")"});
    EXPECT_EQ(scripts("capture").size(), capture_from);
}

// Shows how a body is turned into arguments for the emit command, as traced below.
TEST_F(Bridge, AnEmptyJsonBodyReachesTheCommandAsAnEmptyObject) {
    // The command reads its arguments from the object: an empty one lacks "event".
    EXPECT_EQ(call("main", "plugin:event|emit", ""),
              Reply("error", "\"command emit missing required key event\""));
    IpcHttpRequest bytes = request("main", "plugin:event|emit");
    // An octet-stream body reaches emit as bytes, which it refuses because it expects a keyed
    // value. An event name with a space then fails the name rule.
    bytes.headers[0].value = "application/octet-stream";
    auto e = sim::ipc_request("main", bytes);
    ASSERT_TRUE(e);
    EXPECT_EQ(answer(*e), Reply(
                              "error", "\"command emit expected a value for key event but the IPC call used a bytes payload\""));
    EXPECT_EQ(call("main", "plugin:event|listen", R"({"event":"a b","handler":1})"),
              Reply(
                  "error", "\"invalid args `event` for command `listen`: Event name must include only alphanumeric "
                           "characters, `-`, `/`, `:` and `_`.\""));
}

// A listener is registered on the main page, and then events are sent to check which pages run a
// delivery script.
TEST_F(Bridge, EventsReachTheListenersOfTheirWebViewOnly) {
    auto listened = call("main", "plugin:event|listen", R"({"event":"note-saved","target":{"kind":"Any"},"handler":7})");
    ASSERT_EQ(listened.first, "ok");
    // The listen reply's body is the new event id, which is used below to match the delivery and
    // to unlisten.
    const std::string id = listened.second;
    auto all = scripts("main");
    ASSERT_FALSE(all.empty());
    EXPECT_NE(all.back().find("__internal_unstable_listeners_object_id__"), std::string::npos);
    // The last script registers the listener in the page's listeners object with its target and
    // handler id 7.
    EXPECT_NE(all.back().find(fmt::format("{{target: {{\"kind\":\"Any\"}}, handlerId: 7}}", id)), std::string::npos);

    const std::size_t main_from = scripts("main").size(), capture_from = scripts("capture").size();
    // An emit_to aimed at the capture window delivers nothing to the main page's listener.
    EXPECT_EQ(call("main", "plugin:event|emit_to", R"({"event":"note-saved","target":{"kind":"Window","label":"capture"},"payload":1})").first, "ok");
    EXPECT_EQ(scripts("main").size(), main_from);
    // A plain emit runs one script in main. It passes the event and payload, with a list holding
    // the listener's id, to the page's delivery function, but only if that function exists.
    EXPECT_EQ(call("main", "plugin:event|emit", R"({"event":"note-saved","payload":{"id":"n1"}})").first, "ok");
    EXPECT_EQ(scripts_since("main", main_from),
              std::vector<std::string>{fmt::format(
                  "(function () {{ var deliver = window['__internal_unstable_listeners_function_id__']; if (deliver) "
                  "deliver({{event: 'note-saved', payload: {{\"id\":\"n1\"}}}}, [{}]); }})();",
                  id)});
    EXPECT_EQ(scripts("capture").size(), capture_from);

    // After unlistening with that id, a further emit adds no script to main.
    EXPECT_EQ(call("main", "plugin:event|unlisten", fmt::format(R"({{"event":"note-saved","eventId":{}}})", id)).first, "ok");
    const std::size_t after = scripts("main").size();
    EXPECT_EQ(call("main", "plugin:event|emit", R"({"event":"note-saved"})").first, "ok");
    EXPECT_EQ(scripts("main").size(), after);
}

TEST_F(Bridge, AListenerEndsWithItsPage) {
    const std::string listen = R"({"event":"note-saved","target":{"kind":"Any"},"handler":7})";
    const std::string emit = R"({"event":"note-saved"})";
    // Pulls the bracketed id list out of each delivery script, taken after its last ", [". For
    // example "...}, [3]); })();" gives "[3]".
    auto delivered_ids = [&](std::size_t from) {
        std::vector<std::string> ids;
        for (const std::string& script : scripts_since("main", from)) {
            auto at = script.rfind(", [");
            if (script.find("__internal_unstable_listeners_function_id__") != std::string::npos && at != std::string::npos)
                ids.push_back(script.substr(at + 2, script.find(']', at) - at - 1));
        }
        return ids;
    };
    // Five loads of the page, each listening once: an emit reaches the
    // listener of the current page only.
    std::string id;
    // Odd loads reload the page and even loads navigate to /notes/0, /notes/2 and /notes/4. Each
    // load listens once, and only the last id is kept.
    for (int load = 0; load < 5; ++load) {
        if (load % 2) ASSERT_TRUE(sim::reload_page("main"));
        else ASSERT_EQ(sim::navigate("main", fmt::format("{}/notes/{}", front(), load)), true);
        auto listened = call("main", "plugin:event|listen", listen);
        ASSERT_EQ(listened.first, "ok");
        id = listened.second;
    }
    std::size_t from = scripts("main").size();
    EXPECT_EQ(call("main", "plugin:event|emit", emit).first, "ok");
    // Only the fifth load's id is delivered; the four earlier listeners went away with their
    // pages.
    EXPECT_EQ(delivered_ids(from), std::vector<std::string>{"[" + id + "]"});
    // The next page, which listened to nothing, receives nothing.
    ASSERT_EQ(sim::navigate("main", front() + "/"), true);
    from = scripts("main").size();
    EXPECT_EQ(call("main", "plugin:event|emit", emit).first, "ok");
    EXPECT_TRUE(scripts_since("main", from).empty());
}

TEST_F(Bridge, AParkedResultEndsWithItsPage) {
    // An answer too large for a script is parked for the page that called.
    const std::string page = front() + "/";
    // Returns the text quoted after "'Shell-Channel-Id': '" in the first script since `from` that
    // has it. That text is the id a large answer is parked under, or an empty string if no script
    // has one.
    auto parked_after = [&](std::size_t from) -> std::string {
        constexpr std::string_view marker = "'Shell-Channel-Id': '";
        for (const std::string& script : scripts_since("main", from))
            if (auto at = script.find(marker); at != std::string::npos)
                return script.substr(at + marker.size(), script.find('\'', at + marker.size()) - at - marker.size());
        return "";
    };
    std::size_t from = scripts("main").size();
    Json pixels = Json::array();
    // 64 × 64 RGBA pixels make 16384 zero values. They are sent with customProtocolIpcBlocked off,
    // as is the read below.
    for (int i = 0; i < 64 * 64 * 4; ++i) pixels.push_back(0);
    ASSERT_TRUE(sim::post_web_message(
        "main", envelope("main", "plugin:image|new", {{"rgba", pixels}, {"width", 64}, {"height", 64}}, false), page));
    auto made = scripts_since("main", from);
    ASSERT_EQ(made.size(), 1u);
    // The image's resource id is the text between the last ", " and the final character of the
    // single callback script. For example "runCallback(11, 5)" gives "5".
    const std::string rid = made[0].substr(made[0].rfind(", ") + 2, made[0].size() - made[0].rfind(", ") - 3);
    from = scripts("main").size();
    // Reading the pixels back gives an answer too large for a script, so it is parked and only its
    // channel id reaches the page.
    ASSERT_TRUE(sim::post_web_message("main", envelope("main", "plugin:image|rgba", {{"rid", std::stoul(rid)}}, false),
                                      page));
    const std::string id = parked_after(from);
    ASSERT_FALSE(id.empty()) << rid;

    // The next page cannot fetch it: the value went with its page.
    ASSERT_EQ(sim::navigate("main", page), true);
    // After navigating away, the fetch command with the parked channel id in its header finds
    // nothing.
    IpcHttpRequest fetch = request("main", std::string(CHANNEL_FETCH_COMMAND), "null");
    fetch.headers.push_back({std::string(CHANNEL_ID_HEADER), id});
    auto e = sim::ipc_request("main", fetch);
    ASSERT_TRUE(e);
    Reply fetched = answer(*e);
    EXPECT_EQ(fetched.first, "error");
    // The expected text is 16 characters, so taking the first 32 matches only an answer of exactly
    // that text. It also keeps the failure output short if pixels came back instead.
    EXPECT_EQ(fetched.second.substr(0, 32), "\"data not found\"");  // not the pixels
}

// The fetch command passes even from an unlisted origin in the capture window. Without the channel
// id header it reports the header missing, and with the unknown id 999 it reports that no data was
// found.
TEST_F(Bridge, TheFetchCommandIsExemptAndAnswersMissingAndUnknownIds) {
    // From a page granted nothing, in a window granted nothing.
    IpcHttpRequest fetch = request("capture", std::string(CHANNEL_FETCH_COMMAND), "null", "https://example.com/");
    auto e = sim::ipc_request("capture", fetch);
    ASSERT_TRUE(e);
    EXPECT_EQ(answer(*e), Reply("error", "\"missing channel id header\""));
    fetch.headers.push_back({std::string(CHANNEL_ID_HEADER), "999"});
    e = sim::ipc_request("capture", fetch);
    ASSERT_TRUE(e);
    EXPECT_EQ(answer(*e), Reply("error", "\"data not found\""));
}

}  // namespace
