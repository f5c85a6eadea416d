// Downloads on the headless backend: a small program with the shell's wiring
// for downloads (the opener, ShellState, one window through
// attach_link_handlers), driven as the web view would drive it. The test
// keeps its own reference to ShellState, so it can look into `downloads` and
// poison its lock.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "config/settings.h"
#include "platform/app.h"
#include "platform/opener.h"
#include "platform/process.h"
#include "platform/sim/opener_sim.h"
#include "platform/sim/sim.h"
#include "src/links.h"
#include "src/shell_state.h"
#include "tests/platform/downloads_folder.h"

namespace {

namespace sim = platform::sim;
using quillo::ShellState;

// The one window label, shared by the program's setup hook and every simulator call that drives or
// inspects that window.
constexpr const char* WINDOW = "main";

// Global so that the captureless setup hook can reach it; SetUp fills it before the program starts
// and TearDown drops it after the program stops, so every test gets a fresh ShellState that both
// the app and the test hold.
std::shared_ptr<ShellState> shell_state;

// The frontend URL comes from the same origin the url helper prefixes, so the download URLs in the
// tests belong to the app's own frontend; the parse result is dereferenced unchecked, so
// FRONTEND_ORIGIN must parse.
platform::Context download_context() {
    platform::Context ctx;
    ctx.config.identifier = "io.velmo.downloads-test";
    ctx.config.frontend_url = *platform::url_parse(config::FRONTEND_ORIGIN);
    return ctx;
}

// Mirrors the shell's download wiring: the opener plugin is added, then the setup hook registers
// the shared state and builds the single window through attach_link_handlers; a window build error
// is returned from the hook, and an app build error ends the program through fatal.
int download_program(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto builder = platform::app_builder_new();
            platform::builder_add_plugin(builder, platform::opener_plugin());
            platform::builder_set_setup_hook(builder, [](platform::AppHandle& app) -> platform::Status {
                // The app gets the test's own shared_ptr, so entries written by the handlers are
                // visible through shell_state->downloads.
                platform::state_manage(app, shell_state);
                auto window = platform::window_builder_new(app, WINDOW, "index.html");
                auto built = platform::window_build(quillo::attach_link_handlers(std::move(window), app));
                if (!built) return std::unexpected(built.error());
                return platform::ok();
            });
            auto app = platform::app_build(std::move(builder), download_context());
            if (!app) platform::fatal(app.error().text);
            // Run events are ignored; only the window's download handlers matter here.
            platform::app_run(*app, [](platform::AppHandle&, const platform::RunEvent&) {});
        },
        argc, argv);
}

using quillo_test::in_downloads;

// Plain concatenation with no separator handling, so url("a.txt") is FRONTEND_ORIGIN followed
// directly by "a.txt".
std::string url(std::string_view path) { return fmt::format("{}{}", config::FRONTEND_ORIGIN, path); }

// One download event as the web view reports it.
struct Step {
    enum Kind { Request, Finish } kind;
    std::string url;
    std::optional<std::string> path;  // Request: the proposed destination; Finish: the reported file
    // Read only for Finish steps; a Request step keeps the default.
    bool success = true;
};
// A Request always carries a destination, which lets run dereference path for it without a check.
Step request(std::string u, std::string destination) { return {Step::Request, std::move(u), std::move(destination)}; }
Step finish(std::string u, std::optional<std::string> path, bool success = true) {
    return {Step::Finish, std::move(u), std::move(path), success};
}

class Downloads : public ::testing::Test {
protected:
    // The state must exist before sim::start because the setup hook hands it to the app; waiting
    // for idle and for the window ensures the hook has run before any step is sent.
    void SetUp() override {
        shell_state = std::make_shared<ShellState>();
        sim::start(download_program);
        ASSERT_TRUE(sim::wait_idle());
        ASSERT_TRUE(sim::window(WINDOW));
    }
    // The program is stopped before the test releases its reference, the reverse of the order in
    // SetUp.
    void TearDown() override {
        sim::stop();
        shell_state.reset();
    }

    // Runs the steps; every requested download must proceed to the
    // destination it was proposed.
    void run(const std::vector<Step>& steps) {
        for (const auto& s : steps) {
            if (s.kind == Step::Request) {
                // The proposed destination is passed as the download's target; the handlers must
                // neither cancel nor redirect it, which the two checks below assert.
                auto started = sim::start_download(WINDOW, s.url, *s.path);
                ASSERT_TRUE(started) << s.url;
                EXPECT_TRUE(started->proceed) << s.url;
                EXPECT_EQ(started->destination, *s.path);
            } else {
                // Only delivery of the finish event is checked here; its effects are judged by the
                // callers through the opener's record and recorded().
                ASSERT_TRUE(sim::finish_download(WINDOW, s.url, s.path, s.success)) << s.url;
            }
        }
    }

    // Returns a copy taken under the lock. A lock that yields nothing (poisoned) gives an empty
    // map, so an empty result alone cannot tell the two apart; the poisoned test checks
    // is_poisoned separately.
    std::unordered_map<std::string, std::string> recorded() {
        auto downloads = shell_state->downloads.lock();
        return downloads ? **downloads : std::unordered_map<std::string, std::string>{};
    }
};

TEST_F(Downloads, FinishedDownloadsRevealTheRightFile) {
    const std::string report = url("files/report.pdf"), other = url("files/other.zip");
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> revealed;
    };
    const std::vector<Case> cases = {
        {"the finished event's own path wins",
         {request(report, in_downloads("report.pdf")), finish(report, in_downloads("report (1).pdf"))},
         {in_downloads("report (1).pdf")}},
        {"no path in the finished event: the recorded destination",
         {request(report, in_downloads("report.pdf")), finish(report, std::nullopt)},
         {in_downloads("report.pdf")}},
        {"a failed download reveals nothing and its entry is gone",
         {request(report, in_downloads("report.pdf")), finish(report, std::nullopt, false),
          finish(report, std::nullopt)},
         {}},
        {"a failed download with a path reveals nothing",
         {request(report, in_downloads("report.pdf")), finish(report, in_downloads("report.pdf"), false)},
         {}},
        {"an empty path reveals nothing, not even the recorded destination",
         {request(report, in_downloads("report.pdf")), finish(report, "")},
         {}},
        {"two of the same URL: the later destination; the second finds no entry",
         {request(report, in_downloads("report.pdf")), request(report, in_downloads("report (1).pdf")),
          finish(report, std::nullopt), finish(report, std::nullopt)},
         {in_downloads("report (1).pdf")}},
        {"two of the same URL: the second relies on its own path",
         {request(report, in_downloads("report.pdf")), request(report, in_downloads("report (1).pdf")),
          finish(report, std::nullopt), finish(report, in_downloads("report.pdf"))},
         {in_downloads("report (1).pdf"), in_downloads("report.pdf")}},
        {"never requested: the event alone decides",
         {finish(other, in_downloads("other.zip")), finish(other, in_downloads("lost.zip"), false),
          finish(other, std::nullopt)},
         {in_downloads("other.zip")}},
        {"the key is the parser's serialisation of the URL",
         {request(fmt::format("HTTP://{}:443/a b", "Downloads.Example"), in_downloads("a b")),
          finish("http://downloads.example:443/a%20b", std::nullopt)},
         {in_downloads("a b")}},
    };
    // All cases share one fixture and one ShellState, so each case must leave no entry behind; the
    // check on recorded() enforces that, and the reset clears only the opener's record between
    // cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim::opener_reset();
        run(c.steps);
        EXPECT_EQ(sim::opener_revealed_paths(), c.revealed);
        EXPECT_TRUE(recorded().empty());
        // Finished downloads are revealed, never opened as URLs.
        EXPECT_TRUE(sim::opener_opened_urls().empty());
    }
}

// Without finish events the entries stay; the third request for a.txt replaces the first one's
// destination under the same URL key, leaving two entries.
TEST_F(Downloads, UnfinishedDownloadsStayRecordedByUrlText) {
    run({request(url("a.txt"), in_downloads("a.txt")), request(url("b.txt"), in_downloads("b.txt")),
         request(url("a.txt"), in_downloads("a (1).txt"))});
    const std::unordered_map<std::string, std::string> expected = {
        {url("a.txt"), in_downloads("a (1).txt")}, {url("b.txt"), in_downloads("b.txt")}};
    EXPECT_EQ(recorded(), expected);
    EXPECT_TRUE(sim::opener_revealed_paths().empty());
}

TEST_F(Downloads, FailedRevealIsSilent) {
    sim::opener_fail_with("no file manager");
    // The failed reveal still consumes the recorded entry and writes nothing to stderr.
    run({request(url("a.txt"), in_downloads("a.txt")), finish(url("a.txt"), in_downloads("a.txt"))});
    EXPECT_TRUE(recorded().empty());
    EXPECT_TRUE(sim::stderr_lines().empty());
    sim::opener_fail_with(std::nullopt);
    // b.txt was never requested, so its event's own path decides; the revealed list holds only
    // b.txt, with nothing left over from the failed reveal.
    run({finish(url("b.txt"), in_downloads("b.txt"))});
    EXPECT_EQ(sim::opener_revealed_paths(), std::vector<std::string>{in_downloads("b.txt")});
}

TEST_F(Downloads, PoisonedLockIgnoresEventsButDownloadsProceed) {
    run({request(url("early.txt"), in_downloads("early.txt"))});
    // A critical section that fails abnormally leaves the lock poisoned.
    EXPECT_THROW(
        {
            auto downloads = shell_state->downloads.lock();
            ASSERT_TRUE(downloads);
            (*downloads)->clear();
            throw std::runtime_error("failed while holding the downloads lock");
        },
        std::runtime_error);
    // From here on lock() yields nothing; the entry for early.txt was cleared inside the failed
    // section.
    ASSERT_TRUE(shell_state->downloads.is_poisoned());

    // Requests must still proceed to their proposed destinations, which run asserts, while every
    // finish event, with or without a path, is ignored.
    run({request(url("late.txt"), in_downloads("late.txt")), finish(url("late.txt"), in_downloads("late.txt")),
         finish(url("early.txt"), std::nullopt), finish(url("early.txt"), in_downloads("early.txt"))});
    EXPECT_TRUE(sim::opener_revealed_paths().empty());
    // The lock stays poisoned after the events; handling them does not recover it.
    EXPECT_FALSE(shell_state->downloads.lock());
    EXPECT_TRUE(sim::stderr_lines().empty());
}

}  // namespace
