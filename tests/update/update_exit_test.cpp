// Ending the program while its update task is busy, on the headless desktop:
// the exit never waits for a worker or a transfer, and what the abandoned
// pass was doing leaves nothing behind.
#include "tests/update/update_harness.h"

namespace quillo::testing {
namespace {

constexpr auto PROMPT = 5s;  // far less than the server holds an answer (a minute)

class UpdateExit : public UpdateScenario {};

TEST_F(UpdateExit, QuitWhileTheServerHoldsATransferEndsAtOnceWithZero) {
    struct Case { std::string name, held; };
    const Case cases[] = {{"the manifest", MANIFEST_PATH}, {"the package", "/pkg/app.bin"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server().reset();
        publish("1.48.0", MSI_MAGIC + " msi");
        server().hold(c.held, "gate");
        start({}, update_hook());
        ASSERT_TRUE(asked_for(c.held));
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(sim::click_tray_item(std::string(TRAY_ID), std::string(QUIT_ITEM)));
        EXPECT_EQ(sim::wait_exit(PROMPT), 0);
        std::cerr << "[measure] quit while " << c.name << " is held: "
                  << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked).count()
                  << " ms\n";
        // The cut transfer ended its pass without a word.
        EXPECT_TRUE(updater_stderr().empty()) << sim::stderr_text();
        EXPECT_FALSE(std::filesystem::exists(log_file()));
        // The next process starts once the abandoned worker has gone.
        Program::TearDown();
        server().release("gate");
    }
    // A program started afterwards runs its own pass as usual.
    server().reset();
    publish("1.48.0", MSI_MAGIC + " msi");
    start_program();
    EXPECT_EQ(update_item()->text, "Restart to update to 1.48.0");
}

TEST_F(UpdateExit, AStopWhileThePassWaitsForTheServerEndsTheProcess) {
    publish("1.48.0", MSI_MAGIC + " msi");
    server().hold(MANIFEST_PATH, "gate");
    start({}, update_hook());
    ASSERT_TRUE(asked_for(MANIFEST_PATH));
    // Ended from outside (the session ends, the process is killed).
    sim::stop();
    EXPECT_FALSE(sim::running());
    EXPECT_TRUE(updater_stderr().empty()) << sim::stderr_text();
    server().release("gate");
}

}  // namespace
}  // namespace quillo::testing
