// The update task on the headless desktop against a local HTTPS server.
#include <thread>

#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

// Runs the update task against the local HTTPS server on the simulated clock. A pass fetches the
// manifest from the configured endpoints, then downloads and verifies the package. On success it
// parks the package and relabels the tray item "Restart to update to <version>". A failed pass
// writes one line to standard error and the log, and leaves the item disabled as "Quillo 1.47.0".
// The task retries after the 21600 s period, which next_period() or advance_clock() moves past,
// and wait_for_sleepers and wait_idle wait for the pass to settle. A parked or poisoned update
// stops all further requests.
TEST_F(UpdateScenario, NewerReleaseParksInTheFirstPassWithoutShowingAWindow) {
    // The tag's leading "v" does not appear in the label below.
    publish("v1.48.0", MSI_MAGIC + " package");
    start_program({"--hidden"});
    auto item = update_item();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "Restart to update to 1.48.0");
    EXPECT_TRUE(item->enabled);
    auto main = sim::window("main");
    ASSERT_TRUE(main);
    EXPECT_FALSE(main->visible);
    EXPECT_FALSE(sim::focused_window());
    // A successful pass writes nothing to standard error and creates no log file.
    EXPECT_TRUE(updater_stderr().empty());
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    // Two requests: the manifest and the package.
    ASSERT_EQ(server().requests().size(), 2u);

    // A parked update stops all requests, also after many periods.
    for (int i = 0; i < 4; ++i) next_period();
    EXPECT_EQ(server().requests().size(), 2u);
    EXPECT_TRUE(updater_stderr().empty());
}

TEST_F(UpdateScenario, NoContentEndsTheCheckQuietly) {
    publish("1.48.0", "MZ");
    server().set_status("/empty.json", 204);
    // Two endpoints are configured. The first answers 204, which ends the check without asking the
    // second, hence one request below.
    start_program({}, {server().url("/empty.json"), server().url(MANIFEST_PATH)});
    auto item = update_item();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->text, "Quillo 1.47.0");
    EXPECT_FALSE(item->enabled);
    EXPECT_TRUE(updater_stderr().empty());
    EXPECT_FALSE(std::filesystem::exists(log_file()));
    EXPECT_EQ(server().requests().size(), 1u);
}

TEST_F(UpdateScenario, FailedPassesLogOneLineEachPeriod) {
    server().set_status(MANIFEST_PATH, 500);
    start_program();
    const std::string message = "Could not fetch a valid release JSON from the remote";
    EXPECT_EQ(updater_stderr(), std::vector<std::string>{"[updater] " + message});
    EXPECT_EQ(log_messages(), std::vector<std::string>{message});
    // Nothing before the six hours are up, not even with the server back.
    publish("1.48.0", "MZ package");
    // From here on the server answers normally.
    server().clear_routes();
    // This is one second short of the 21600 s period; the sleep gives a pass woken too early the
    // chance to show up.
    sim::advance_clock(std::chrono::seconds(21599));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(log_messages().size(), 1u);
    EXPECT_FALSE(update_item()->enabled);
    // The last second completes the period, and the pass that follows succeeds before the task
    // sleeps again.
    sim::advance_clock(1s);
    ASSERT_TRUE(sim::wait_for_sleepers(1));
    ASSERT_TRUE(sim::wait_idle());
    EXPECT_EQ(update_item()->text, "Restart to update to 1.48.0");
    // A successful pass adds no line.
    EXPECT_EQ(log_messages().size(), 1u);
}

TEST_F(UpdateScenario, PackageAndSignatureFailuresParkNothing) {
    struct Case {
        std::string name;
        std::function<void(UpdateScenario&)> arrange;
        std::string message;
    };
    const Case cases[] = {
        {"package 404", [](UpdateScenario& t) { t.publish("1.48.0", "MZ"); t.server().set_status("/pkg/app.bin", 404); },
         "`Download request failed with status: 404 Not Found`"},
        {"one byte changed", [](UpdateScenario& t) {
             t.publish("1.48.0", "MZ package");
             // The served package differs in its last byte from the one that was signed.
             t.server().put("/pkg/app.bin", "MZ packagf");
         }, "The signature verification failed"},
        {"another key", [](UpdateScenario& t) { t.publish("1.48.0", "MZ package", &t.other_key()); },
         "The signature was created with a different key than the one provided"},
        {"no entry for this platform", [](UpdateScenario& t) { t.publish("1.48.0", "MZ", nullptr, "linux-x86_64"); },
         "None of the fallback platforms `[\"windows-x86_64-msi\", \"windows-x86_64\"]` were found in the response "
         "`platforms` object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        c.arrange(*this);
        start_program();
        EXPECT_EQ(updater_stderr(), std::vector<std::string>{"[updater] " + c.message});
        EXPECT_EQ(log_messages(), std::vector<std::string>{c.message});
        auto item = update_item();
        ASSERT_TRUE(item);
        EXPECT_FALSE(item->enabled);
        EXPECT_EQ(item->text, "Quillo 1.47.0");
        // A disabled item refuses the click.
        EXPECT_FALSE(sim::click_tray_item(std::string(TRAY_ID), std::string(UPDATE_ITEM)));
        Program::TearDown();
    }
}

TEST_F(UpdateScenario, AnEndpointThatIsNotHttpsEndsStartUp) {
    start({}, [](platform::Context& ctx) {
        // Replace the endpoint list with a plain-http address before start-up.
        ctx.config.plugins["updater"]["endpoints"] = {"http://127.0.0.1:1/releases/latest.json"};
    });
    // Start-up stops with exit code 101 and no tray is created.
    EXPECT_EQ(sim::wait_exit(), 101);
    bool found = false;
    for (const auto& line : sim::stderr_lines())
        found = found || line.find("The configured updater endpoint must use a secure protocol like `https`.") !=
                             std::string::npos;
    EXPECT_TRUE(found) << sim::stderr_text();
    EXPECT_TRUE(sim::trays().empty());
}

TEST_F(UpdateScenario, APoisonedSlotSkipsEveryPassAndInstallsNothing) {
    publish("1.48.0", MSI_MAGIC);
    server().set_status(MANIFEST_PATH, 500);
    start_harness();
    ASSERT_EQ(server().requests().size(), 1u);
    // Poisoned after the failed first pass, so later passes stop before any request and log
    // nothing.
    poison_pending_update();
    server().clear_routes();
    next_period();
    next_period();
    EXPECT_EQ(server().requests().size(), 1u);
    EXPECT_EQ(log_messages().size(), 1u);
    EXPECT_FALSE(update_item()->enabled);
    // Installing from a poisoned slot fails and starts no installer.
    EXPECT_FALSE(install_pending_update(captured_app()));
    EXPECT_TRUE(sim::installer_starts().empty());
}

TEST_F(UpdateScenario, ASlotPoisonedDuringTheDownloadStillRelabelsButParksNothing) {
    server().set_status(MANIFEST_PATH, 500);
    start_harness();
    ASSERT_EQ(log_messages().size(), 1u);
    publish("1.48.0", MSI_MAGIC);
    server().clear_routes();
    // The package response is held until the gate is released, which keeps the pass mid-download.
    server().hold("/pkg/app.bin", "gate");

    platform::sim::advance_clock(std::chrono::seconds(21600));
    // The pass has checked the slot and is waiting for the package.
    auto asked_for_package = [&] {
        for (const auto& r : server().requests())
            if (r["path"] == "/pkg/app.bin") return true;
        return false;
    };
    // Wait at most 1000 × 10 ms = 10 s for the package request to arrive.
    for (int i = 0; i < 1000 && !asked_for_package(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(asked_for_package());
    // Poison the slot while the pass is past its slot check and blocked on the download.
    poison_pending_update();
    server().release("gate");
    ASSERT_TRUE(platform::sim::wait_for_sleepers(1));
    ASSERT_TRUE(platform::sim::wait_idle());

    auto item = update_item();
    ASSERT_TRUE(item);
    // The relabel happens even though nothing was parked, so the label alone does not prove that
    // an update is parked.
    EXPECT_EQ(item->text, "Restart to update to 1.48.0");
    EXPECT_TRUE(item->enabled);
    EXPECT_EQ(log_messages().size(), 1u);  // the pass itself succeeded
    EXPECT_FALSE(install_pending_update(captured_app()));
    EXPECT_TRUE(platform::sim::installer_starts().empty());
}

}  // namespace
}  // namespace quillo::testing
