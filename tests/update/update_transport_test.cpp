// The update task against a local HTTPS server that misbehaves as a network
// attacker or a broken server would: downgrades to http, stalls, short
// bodies, and failures thrown inside a pass.
#include <atomic>
#include <thread>

#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

// The server's address with plain http.
std::string insecure(std::string url) { return url.replace(0, 5, "http"); }

// Runs the update task against a server made to misbehave: http redirects or package addresses,
// stalled and short bodies, and exceptions thrown inside a pass. SetUp installs a request hook
// that records every URL the update service asks for, redirects included. The list is guarded by a
// mutex because requested() may read it while requests are being made. The helpers check the usual
// outcome of one failed pass: one line on standard error and in the log, and a disabled tray item
// that still names the running version. The loops reset the server and call Program::TearDown, so
// each case starts fresh.
class UpdateTransport : public UpdateScenario {
protected:
    void SetUp() override {
        UpdateScenario::SetUp();
        // Every address the update service asks for, each redirect too.
        platform::sim::set_update_request_hook([this](const std::string& url) {
            std::lock_guard lock(mutex_);
            requested_.push_back(url);
        });
    }
    // Returns a copy taken under the lock, so callers can iterate without holding it.
    std::vector<std::string> requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }
    // Only one failed pass so far: its line on standard error and in the log.
    void expect_one_failure(const std::string& message) {
        EXPECT_EQ(updater_stderr(), std::vector<std::string>{"[updater] " + message});
        EXPECT_EQ(log_messages(), std::vector<std::string>{message});
    }
    void expect_nothing_parked() {
        auto item = update_item();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->text, "Quillo 1.47.0");
        EXPECT_FALSE(item->enabled);
    }

    std::mutex mutex_;
    std::vector<std::string> requested_;
};

TEST_F(UpdateTransport, DowngradesToHttpParkNothing) {
    struct Case {
        std::string name;
        std::function<void(UpdateTransport&)> arrange;
        std::function<std::string(UpdateTransport&)> message;
    };
    const Case cases[] = {
        {"manifest redirected to http",
         [](UpdateTransport& t) {
             t.publish("1.48.0", MSI_MAGIC);
             // The manifest answers with a redirect to the same path over http, and the client
             // refuses to follow it.
             t.server().redirect(MANIFEST_PATH, insecure(t.server().url(MANIFEST_PATH)));
         },
         [](UpdateTransport& t) {
             return "error sending request for url (" + t.server().url(MANIFEST_PATH) + "): the redirect to " +
                    insecure(t.server().url(MANIFEST_PATH)) + " does not use https";
         }},
        {"package redirected to http",
         [](UpdateTransport& t) {
             t.publish("1.48.0", MSI_MAGIC);
             t.server().redirect("/pkg/app.bin", insecure(t.server().url("/pkg/app.bin")));
         },
         [](UpdateTransport& t) {
             return "error sending request for url (" + t.server().url("/pkg/app.bin") + "): the redirect to " +
                    insecure(t.server().url("/pkg/app.bin")) + " does not use https";
         }},
        {"package address on http",
         [](UpdateTransport& t) {
             t.server().put("/pkg/app.bin", MSI_MAGIC);
             // The signature is valid, so the only fault is the http address in the manifest's
             // url.
             auto sig = t.key().sign(t.server().root() / "pkg/app.bin");
             nlohmann::json m = {{"version", "1.48.0"},
                                 {"url", insecure(t.server().url("/pkg/app.bin"))},
                                 {"signature", sig}};
             t.server().put(MANIFEST_PATH, m.dump());
         },
         [](UpdateTransport& t) {
             return "The update package address must use a secure protocol like `https`: " +
                    insecure(t.server().url("/pkg/app.bin"));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        c.arrange(*this);
        start_program();
        expect_one_failure(c.message(*this));
        expect_nothing_parked();
        // A refused redirect target is never requested, so every recorded URL starts with https.
        for (const auto& url : requested()) EXPECT_TRUE(url.starts_with("https://")) << url;
        Program::TearDown();
        // Clear the list under the lock for the next case, after Program::TearDown has ended this
        // case's program.
        std::lock_guard lock(mutex_);
        requested_.clear();
    }
}

TEST_F(UpdateTransport, WhatAPassThrowsIsItsOneLineAndTheNextPeriodRuns) {
    struct Case {
        std::string name;
        std::function<void()> fault;
        std::string message;
    };
    const Case cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, "the update pass ended abnormally: std::bad_alloc"},
        {"not an exception class", [] { throw 7; }, "the update pass ended abnormally: unknown exception"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        publish("1.48.0", MSI_MAGIC);
        // The first request of the first pass fails, as an allocation inside
        // the transfer would.
        auto thrown = std::make_shared<std::atomic<bool>>(false);
        platform::sim::set_update_request_hook([thrown, fault = c.fault](const std::string&) {
            // exchange(true) returns false only on its first call.
            if (!thrown->exchange(true)) fault();
        });
        start_program();
        expect_one_failure(c.message);
        expect_nothing_parked();
        // The next period's pass runs normally and parks the update without adding a log line.
        next_period();
        EXPECT_EQ(update_item()->text, "Restart to update to 1.48.0");
        EXPECT_TRUE(update_item()->enabled);
        EXPECT_EQ(log_messages().size(), 1u);
        Program::TearDown();
    }
}

TEST_F(UpdateTransport, AStalledTransferEndsThePassWithinTheBound) {
    // Long enough for a TLS handshake on a busy machine: the connection phase
    // shares the bound.
    constexpr int bound_seconds = 5;
    // The bound is given in seconds, and the client's error message states it.
    set_update_setting("stallTimeout", bound_seconds);
    struct Case {
        std::string name;
        std::string path;
        nlohmann::json how;
    };
    const Case cases[] = {
        {"manifest: headers, a few bytes, then nothing", MANIFEST_PATH, {{"stall_after", 5}}},
        {"package: a byte every half second", "/pkg/app.bin", {{"trickle_every", 0.5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        // The 200 padding bytes alone take 100 s to trickle at one byte per 0.5 s, far past the 5
        // s bound.
        publish("1.48.0", MSI_MAGIC + std::string(200, 'x'));
        server().route(c.path, c.how);
        start_program();
        auto lines = log_messages();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines[0].starts_with("error reading response body for url (" + server().url(c.path) + "): "))
            << lines[0];
        // The client's own words name the bound.
        EXPECT_NE(lines[0].find("the last " + std::to_string(bound_seconds) + " seconds"), std::string::npos) << lines[0];
        EXPECT_EQ(updater_stderr().size(), 1u);
        expect_nothing_parked();
        // The server saw the client give up long before the answer would
        // have ended by itself (a minute) or the default bound (minutes).
        auto closed = server().wait_closed(1);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].first, c.path);
        // Under 30 s: well after the 5 s bound plus a slow handshake, yet well before the minute
        // the answer would take.
        EXPECT_LT(closed[0].second, 30.0);
        Program::TearDown();
    }
}

TEST_F(UpdateTransport, ABodyCutShortEndsTheCheckWithoutTheNextEndpoint) {
    publish("1.48.0", MSI_MAGIC);
    // A truncated JSON body announced as 1000 bytes, so the connection ends before the announced
    // length.
    server().put("/first.json", R"({"version":"1.49.0")");
    server().route("/first.json", {{"announce_length", 1000}});
    start_program({}, {server().url("/first.json"), server().url(MANIFEST_PATH)});
    auto lines = log_messages();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("error reading response body for url (" + server().url("/first.json") + "): "))
        << lines[0];
    expect_nothing_parked();
    // The second endpoint is never asked: the cut-short body ends the whole check.
    ASSERT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(server().requests()[0]["path"], "/first.json");
}

TEST_F(UpdateTransport, AWindowsProgramPathGivesTheExtractFolder) {
    publish("1.48.0", MSI_MAGIC);
    // A Windows-style executable path is given as the program's location.
    start_harness({"--hidden"}, "C:\\Program Files\\Quillo\\Quillo.exe");
    EXPECT_TRUE(updater_stderr().empty()) << platform::sim::stderr_text();
    EXPECT_EQ(update_item()->text, "Restart to update to 1.48.0");
    auto updater = platform::updater_from_config(captured_app());
    ASSERT_TRUE(updater) << updater.error().text;
    // The extract folder is the folder of the program path.
    EXPECT_EQ(updater->extract_path, "C:\\Program Files\\Quillo");
    // The relaunch arguments are the command-line arguments of this start.
    EXPECT_EQ(updater->install.relaunch_args, std::vector<std::string>{"--hidden"});
}

}  // namespace
}  // namespace quillo::testing
