// The bridge of the Windows web view (platform/win32/webview2_bridge.cpp)
// against the stand-in engine: the IPC origin's requests are intercepted
// and answered in-process, a call is judged by the document that sent it
// (a frame by its own address), a body is read to its end however the
// engine hands it out, and no request to the IPC origin ever goes on to the
// network: not when the answer fails to be made, and not from a frame the
// runtime's filter cannot see.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/win32/stand_in_page.h"

namespace {

using stand_in_page::open_page;
using stand_in_page::run;

const std::string CALL = "http://ipc.localhost/plugin%3Aapp%7Cversion";
// The same address as a command field (a percent sign is written %25).
const std::string CALL_FIELD = "http://ipc.localhost/plugin%253Aapp%257Cversion";

platform::IpcHttpResponse version_answer() {
    std::string body = "\"1.0.0\"";
    return {200, {{"Content-Type", "application/json"}, {"Shell-Response", "ok"}}, {body.begin(), body.end()}};
}

std::string header(const platform::IpcHttpRequest& request, const std::string& name) {
    for (const auto& h : request.headers)
        if (_stricmp(h.name.c_str(), name.c_str()) == 0) return h.value;
    return "(none)";
}

TEST(WebView2Bridge, ACallToTheIpcOriginIsAnsweredInProcessWithItsWholeBody) {
    auto page = open_page();
    page->reply = [](platform::IpcHttpRequest&, platform::IpcResponder respond) { respond(version_answer()); };
    // Longer than many of the engine's reads, which hand out a few bytes each.
    std::string body = "{\"text\":\"";
    while (body.size() < 300) body += "abcdefghij";
    body += "\"}";
    stand_in::command("header Content-Type: application/json");
    stand_in::command("header Shell-Invoke-Key: key");
    const std::string seen =
        run("request " + page->view() + " page POST " + CALL_FIELD + " " + body, "http://ipc.localhost/");
    ASSERT_EQ(page->requests.size(), 1u) << seen;
    const auto& call = page->requests[0];
    EXPECT_EQ(call.method, "POST");
    EXPECT_EQ(call.url, CALL);
    EXPECT_EQ(std::string(call.body.begin(), call.body.end()), body);
    EXPECT_EQ(header(call, "Content-Type"), "application/json");
    EXPECT_EQ(header(call, "Shell-Invoke-Key"), "key");
    EXPECT_EQ(header(call, "Origin"), "http://127.0.0.1:47801");
    EXPECT_NE(seen.find(": answered 200 reason=OK headers=Content-Type:%20application/json|Shell-Response:%20ok "
                        "body=\"1.0.0\""),
              std::string::npos)
        << seen;

    // Other addresses are the engine's to load.
    const std::string other = run("request " + page->view() + " page GET http://127.0.0.1:47801/app.js", "app.js");
    EXPECT_NE(other.find("reached the network"), std::string::npos) << other;
    EXPECT_EQ(page->requests.size(), 1u);
}

TEST(WebView2Bridge, AnAnswerGivenOnAnotherThreadIsSetOnTheEngineThread) {
    auto page = open_page();
    std::thread worker;
    page->reply = [&worker](platform::IpcHttpRequest&, platform::IpcResponder respond) {
        worker = std::thread([respond = std::move(respond)] { respond(version_answer()); });
    };
    const std::string seen = run("request " + page->view() + " page POST " + CALL_FIELD, ": answered");
    if (worker.joinable()) worker.join();
    EXPECT_NE(seen.find(": answered 200"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("called on another thread"), std::string::npos) << seen;
}

// The sender of a call is the document that made it: a frame is judged by
// its own address, never by the page that holds it.
TEST(WebView2Bridge, ACallCarriesTheAddressOfTheDocumentThatSentIt) {
    auto page = open_page();
    page->reply = [](platform::IpcHttpRequest&, platform::IpcResponder respond) { respond(version_answer()); };
    const std::string frame = "https://widget.example/embed?x=1";
    run("frame " + page->view() + " " + frame, "frame " + frame + ": loaded");

    struct Case {
        std::string source;      // as the command names it
        std::string address;     // what the message must carry
        std::string origin;      // the request's Origin header
    };
    const std::vector<Case> cases = {
        {"page", stand_in_page::PAGE, "http://127.0.0.1:47801"},
        {frame, frame, "https://widget.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        page->messages.clear();
        page->requests.clear();
        run("message " + page->view() + " " + c.source + " {\"cmd\":\"x\"}", ": delivered");
        ASSERT_EQ(page->messages.size(), 1u);
        EXPECT_EQ(page->messages[0].first, "{\"cmd\":\"x\"}");
        EXPECT_EQ(page->messages[0].second, c.address);
        run("request " + page->view() + " " + c.source + " POST " + CALL_FIELD, ": answered");
        ASSERT_EQ(page->requests.size(), 1u);
        EXPECT_EQ(header(page->requests[0], "Origin"), c.origin);
    }
    // A posted value that is not text is no call.
    page->messages.clear();
    run("message-json " + page->view() + " page {\"cmd\":\"x\"}", ": delivered");
    EXPECT_TRUE(page->messages.empty());
}

// Whatever fails on the way, an intercepted request ends with an answer:
// the call's own or the refusal (status 502, which the page sees as a
// failed request), never by going on to the network.
TEST(WebView2Bridge, EveryFailureOnTheWayEndsTheRequestWithAnErrorAnswer) {
    struct Case {
        std::string name;
        std::vector<std::string> before;  // stand-in failures set before the request
        bool answer_later;                // the call answers after the request's handler returned
        std::vector<std::string> before_answer;
        bool handed_on;                   // the call reached the bridge's callback
    };
    const std::vector<Case> cases = {
        {"no deferral", {"fail GetDeferral"}, false, {}, false},
        {"a body that cannot be read to its end", {"fail Read"}, false, {}, false},
        {"an answer that cannot be made", {}, true, {"fail CreateWebResourceResponse"}, true},
        {"an answer that cannot be set", {}, true, {"fail put_Response"}, true},
        {"a dropped call", {}, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto page = open_page();
        for (const auto& f : c.before) ASSERT_TRUE(stand_in::command(f));
        stand_in::command("header Shell-Invoke-Key: key");
        std::string seen = run("request " + page->view() + " page POST " + CALL_FIELD + " {}",
                               c.answer_later && c.handed_on ? ": deferred" : ": answered");
        EXPECT_EQ(page->requests.size(), c.handed_on ? 1u : 0u) << seen;
        if (c.answer_later) {
            ASSERT_EQ(page->kept.size(), 1u) << seen;
            for (const auto& f : c.before_answer) ASSERT_TRUE(stand_in::command(f));
            const bool dropped = c.before_answer.empty();
            page->kept[0](dropped ? std::nullopt : std::optional(version_answer()));
            const std::size_t from = stand_in::log().size();
            stand_in_page::pump_until([&] { return stand_in::log().find(": answered", from) != std::string::npos; });
            seen = stand_in::log().substr(from);
        }
        EXPECT_NE(seen.find(": answered 502 reason=Bad%20Gateway"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("reached the network"), std::string::npos) << seen;
    }
}

// When no answer at all can be set, the request the engine sends on has
// lost the key and the body it carried.
TEST(WebView2Bridge, ARequestThatCannotBeAnsweredLosesTheKeyBeforeItLeaves) {
    auto page = open_page();
    page->reply = [](platform::IpcHttpRequest&, platform::IpcResponder respond) { respond(version_answer()); };
    ASSERT_TRUE(stand_in::command("fail put_Response 10"));
    stand_in::command("header Shell-Invoke-Key: key");
    const std::string seen = run("request " + page->view() + " page POST " + CALL_FIELD + " {}", "reached the network");
    EXPECT_EQ(seen.find("Shell-Invoke-Key"), std::string::npos) << seen;
    ASSERT_TRUE(stand_in::command("fail put_Response 0"));
}

// A runtime whose filter cannot select request sources sees only the
// page's requests and those of frames of its origin: a frame of another
// origin is not loaded at all, so none of its requests can leave unseen.
TEST(WebView2Bridge, WithTheOlderFilterAFrameItCannotSeeIsNotLoaded) {
    ASSERT_TRUE(stand_in::command("runtime view=4"));
    auto page = open_page();
    ASSERT_TRUE(stand_in::command("runtime view=22"));
    page->reply = [](platform::IpcHttpRequest&, platform::IpcResponder respond) { respond(version_answer()); };
    struct Case {
        std::string frame;
        bool loads;
    };
    const std::vector<Case> cases = {
        {"http://127.0.0.1:47801/inner.html", true},
        {"about:blank", true},
        {"https://widget.example/embed", false},
        {"http://127.0.0.1:9999/other-port", false},
        {"about:srcdoc", false},
        {"data:text/html,x", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        const std::string seen = run("frame " + page->view() + " " + c.frame, "frame " + c.frame + ": ");
        EXPECT_NE(seen.find(c.loads ? ": loaded" : ": cancelled"), std::string::npos) << seen;
    }
    stand_in::command("header Shell-Invoke-Key: key");
    const std::string from_frame =
        run("request " + page->view() + " https://widget.example/embed POST " + CALL_FIELD, "from https://widget");
    EXPECT_EQ(from_frame.find("reached the network"), std::string::npos) << from_frame;
    const std::string from_inner =
        run("request " + page->view() + " http://127.0.0.1:47801/inner.html POST " + CALL_FIELD, ": answered");
    EXPECT_NE(from_inner.find(": answered 200"), std::string::npos) << from_inner;
}

// The newer filter sees every frame's requests: frames of any origin load,
// and their calls are intercepted like the page's.
TEST(WebView2Bridge, WithTheNewerFilterEveryFramesCallIsIntercepted) {
    auto page = open_page();
    page->reply = [](platform::IpcHttpRequest&, platform::IpcResponder respond) { respond(version_answer()); };
    EXPECT_NE(stand_in::log().find("view " + page->view() +
                                   ": AddWebResourceRequestedFilterWithRequestSourceKinds http://ipc.localhost/* 0 "
                                   "0xFFFFFFFF"),
              std::string::npos);
    run("frame " + page->view() + " https://widget.example/embed", ": loaded");
    const std::string seen =
        run("request " + page->view() + " https://widget.example/embed POST " + CALL_FIELD, ": answered");
    EXPECT_NE(seen.find(": answered 200"), std::string::npos) << seen;
    EXPECT_EQ(page->requests.size(), 1u);
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new stand_in_page::LoopOnThisThread);
    return RUN_ALL_TESTS();
}
