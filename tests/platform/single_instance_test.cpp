// The single-instance guard over the headless backend's processes: a small
// program with the guard first, a plug-in after it and a setup hook, started
// as several processes side by side.
#include <gtest/gtest.h>

#include <mutex>

#include "platform/app.h"
#include "platform/process.h"
#include "platform/sim/launch.h"
#include "platform/sim/sim.h"
#include "platform/sim/single_instance_sim.h"
#include "platform/single_instance.h"

namespace {

namespace sim = platform::sim;
using platform::AppHandle;
using namespace std::chrono_literals;

// instance_names derives from this identifier the mutex, class and window names that the tests
// look up in the simulator.
constexpr std::string_view IDENTIFIER = "test.guard";
const platform::InstanceNames NAMES = platform::instance_names(IDENTIFIER);

// One hand-off as seen by the first instance's callback, including whether that callback ran on
// the main thread.
struct Received {
    std::vector<std::string> args;
    std::string cwd;
    bool on_ui_thread;
};

// g_mutex guards g_log, g_received and g_app. The guard callback, the plug-in and the setup hook
// append to them while the test thread reads them.
std::mutex g_mutex;
std::vector<std::string> g_log;  // "<working dir>: <step>", in order
std::vector<Received> g_received;
std::optional<AppHandle> g_app;

// Each log line is tagged with the launch's current directory, or "?" if it cannot be read, so a
// test can tell which launch wrote it.
std::string here() {
    auto dir = platform::current_dir();
    return dir ? *dir : "?";
}

void log(const std::string& step) {
    std::lock_guard lock(g_mutex);
    g_log.push_back(here() + ": " + step);
}

std::vector<std::string> log_copy() {
    std::lock_guard lock(g_mutex);
    return g_log;
}

// The program every simulated launch runs. The plug-ins are added in a fixed order: the guard,
// then "after", then the setup hook. A launch handed to a first instance must log neither of the
// later two.
int guarded_main(int argc, char** argv) {
    return platform::program_startup(
        [] {
            auto b = platform::app_builder_new();
            platform::builder_add_plugin(
                b, platform::single_instance_plugin([](AppHandle&, std::vector<std::string> args, std::string cwd) {
                    // This runs in the first instance, so the line carries the first's directory
                    // followed by the later launch's directory.
                    log("handed " + cwd);
                    std::lock_guard lock(g_mutex);
                    g_received.push_back({std::move(args), std::move(cwd), platform::is_main_thread()});
                }));
            platform::Plugin after;
            after.name = "after";
            after.init = [](AppHandle&) {
                log("after the guard");
                return platform::ok();
            };
            platform::builder_add_plugin(b, after);
            platform::builder_set_setup_hook(b, [](AppHandle& app) {
                log("setup");
                std::lock_guard lock(g_mutex);
                // Only the first handle is kept, which is the one from the first instance.
                if (!g_app) g_app = app;
                return platform::ok();
            });
            platform::Context ctx;
            ctx.config.identifier = std::string(IDENTIFIER);
            auto app = platform::app_build(std::move(b), std::move(ctx));
            // A failed build exits with 101, which the tests can tell apart from the 0 that a
            // handed-off launch ends with.
            if (!app) platform::process_exit(101);
            platform::app_run(*app, [](AppHandle&, const platform::RunEvent&) {});
        },
        argc, argv);
}

// Launch options with a working directory, which is what the later launch hands over, and optional
// arguments.
sim::LaunchOptions in(std::string dir, std::vector<std::string> args = {}) {
    sim::LaunchOptions o;
    o.working_dir = std::move(dir);
    o.args = std::move(args);
    return o;
}

class Guard : public ::testing::Test {
protected:
    void SetUp() override { sim::instance_faults_clear(); }
    // Launches are ended before the first instance is stopped and faults are cleared. The shared
    // records are then emptied under the lock, so the next test starts with none.
    void TearDown() override {
        sim::end_launches();
        sim::stop();
        sim::instance_faults_clear();
        std::lock_guard lock(g_mutex);
        g_log.clear();
        g_received.clear();
        g_app.reset();
    }

    // Starts the first instance and waits until it idles in its loop, so the guard, the plug-in
    // and the setup hook have all run.
    static void start_first() {
        sim::start(guarded_main);
        ASSERT_TRUE(sim::wait_idle());
    }
};

TEST_F(Guard, LaterLaunchHandsItsDirectoryAndArgumentsToTheFirstAndEndsWithZero) {
    start_first();
    ASSERT_TRUE(sim::instance_mark_held(NAMES.mutex));
    ASSERT_TRUE(sim::instance_receiver_exists(NAMES.klass, NAMES.window));
    // An empty argument and a non-ASCII one check that the arguments arrive unchanged. The
    // received list starts with the simulator's default executable.
    auto later = sim::launch(guarded_main, in("/w/later", {"--hidden", "", "ü"}));
    EXPECT_EQ(later.wait_exit(), 0);
    ASSERT_TRUE(sim::wait_idle());
    std::lock_guard lock(g_mutex);
    ASSERT_EQ(g_received.size(), 1u);
    EXPECT_EQ(g_received[0].cwd, "/w/later");
    EXPECT_EQ(g_received[0].args, (std::vector<std::string>{std::string(sim::DEFAULT_EXE), "--hidden", "", "ü"}));
    EXPECT_TRUE(g_received[0].on_ui_thread);
    // The later launch got no further than the guard, waited on no clock and
    // wrote nothing.
    for (const auto& line : g_log) EXPECT_EQ(line.rfind("/w/later:", 0), std::string::npos) << line;
    // The hand-off took no simulated time and showed the first instance's window once.
    EXPECT_EQ(later.clock(), 0ms);
    EXPECT_EQ(later.stderr_text(), "");
    EXPECT_EQ(sim::foreground_grants(), 1);
    EXPECT_TRUE(sim::running());
}

TEST_F(Guard, CleanupBeforeExitGivesUpTheMarkThenDestroysTheReceiver) {
    start_first();
    std::optional<AppHandle> app;
    {
        std::lock_guard lock(g_mutex);
        app = g_app;
    }
    ASSERT_TRUE(app);
    platform::app_cleanup_before_exit(*app);
    // The mark named by the mutex is released before the window, which is the receiver.
    EXPECT_EQ(sim::instance_releases(), (std::vector<std::string>{NAMES.mutex, NAMES.window}));
    EXPECT_FALSE(sim::instance_mark_held(NAMES.mutex));
    EXPECT_FALSE(sim::instance_receiver_exists(NAMES.klass, NAMES.window));
}

TEST_F(Guard, LaterLaunchIsBoundedByTheSearchAndTheSendTimeOutOnTheSimClock) {
    struct Case {
        const char* name;
        void (*fault)();
        std::chrono::milliseconds waited;
    };
    // The first fault costs 40 searches of 25 ms, 1000 ms in all. The second costs the 10000 ms
    // send time-out. In both, the later launch still ends with 0, writes nothing and hands nothing
    // over.
    const Case cases[] = {
        {"receiver never created", sim::fail_instance_receiver, 40 * 25ms},
        {"first instance never answers", sim::instance_never_answers, 10000ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        start_first();
        auto later = sim::launch(guarded_main, in("/w/later"));
        EXPECT_EQ(later.wait_exit(), 0);
        EXPECT_EQ(later.clock(), c.waited);
        EXPECT_EQ(later.stderr_text(), "");
        {
            std::lock_guard lock(g_mutex);
            EXPECT_TRUE(g_received.empty());
        }
        // Each case stops its first instance and clears its fault, so the next case starts from
        // nothing.
        sim::stop();
        sim::instance_faults_clear();
    }
}

TEST_F(Guard, AMarkThatCannotBeMadeLeavesTheProcessAFirstInstance) {
    // Even without the mark, the receiver is created and the setup hook runs, so the process goes
    // on as a first instance.
    sim::fail_instance_mark();
    start_first();
    EXPECT_FALSE(sim::instance_mark_held(NAMES.mutex));
    EXPECT_TRUE(sim::instance_receiver_exists(NAMES.klass, NAMES.window));
    auto log = log_copy();
    EXPECT_NE(std::find(log.begin(), log.end(), here() + ": setup"), log.end());
}

TEST_F(Guard, AfterTheFirstEndsEvenByAKillTheNextLaunchIsFirst) {
    start_first();
    sim::stop();  // killed
    EXPECT_FALSE(sim::instance_mark_held(NAMES.mutex));
    EXPECT_FALSE(sim::instance_receiver_exists(NAMES.klass, NAMES.window));
    auto next = sim::launch(guarded_main, in("/w/next"));
    // inside runs the wait in that launch's own context.
    next.inside([] { ASSERT_TRUE(sim::wait_idle()); });
    EXPECT_TRUE(next.running());
    EXPECT_TRUE(sim::instance_mark_held(NAMES.mutex));
    auto log = log_copy();
    EXPECT_NE(std::find(log.begin(), log.end(), "/w/next: setup"), log.end());
    next.kill();
    EXPECT_FALSE(sim::instance_mark_held(NAMES.mutex));
    // And a launch after a killed launch is first again.
    auto again = sim::launch(guarded_main, in("/w/again"));
    again.inside([] { ASSERT_TRUE(sim::wait_idle()); });
    EXPECT_TRUE(again.running());
}

TEST_F(Guard, LaunchesStartedTogetherGiveExactlyOneFirstInstance) {
    // Five rounds of three launches started together. Each round must settle on exactly one first
    // instance, with the other two ending with 0.
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        std::vector<sim::Launch> all;
        for (int i = 0; i < 3; ++i) all.push_back(sim::launch(guarded_main, in("/w/" + std::to_string(i))));
        int first = 0, ended = 0;
        for (auto& l : all) {
            // Settled: a first instance idles in its loop, a later one has ended.
            l.inside([] { ASSERT_TRUE(sim::wait_idle()); });
            if (l.running()) {
                ++first;
            } else {
                EXPECT_EQ(l.wait_exit(), 0);
                ++ended;
            }
        }
        EXPECT_EQ(first, 1);
        EXPECT_EQ(ended, 2);
        sim::end_launches();
        std::lock_guard lock(g_mutex);
        g_received.clear();
    }
}

TEST_F(Guard, HandOffBeforeTheFirstLoopRunsWaitsAndIsAnsweredBeforeTheSetupHook) {
    // With event loops held, the later launch's hand-off waits instead of failing. The test polls
    // for up to 500 × 2 ms for it to be waiting. Once the loops are released, the "handed" line
    // must come before "setup".
    sim::hold_event_loops(true);
    sim::start(guarded_main);
    ASSERT_TRUE(sim::wait_loop_held());
    auto later = sim::launch(guarded_main, in("/w/later"));
    for (int i = 0; i < 500 && sim::handoffs_waiting() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(sim::handoffs_waiting(), 1);
    EXPECT_TRUE(later.running());
    sim::hold_event_loops(false);
    EXPECT_EQ(later.wait_exit(), 0);
    ASSERT_TRUE(sim::wait_idle());
    auto log = log_copy();
    auto handed = std::find(log.begin(), log.end(), here() + ": handed /w/later");
    auto setup = std::find(log.begin(), log.end(), here() + ": setup");
    ASSERT_NE(handed, log.end());
    ASSERT_NE(setup, log.end());
    EXPECT_LT(handed, setup);
}

TEST_F(Guard, RestartReleasesTheGuardSoTheNewProcessIsFirst) {
    // Spawned programs are launched for real, so the restart's new process runs. The restart is
    // posted to the main thread, and the old process ends with 0. The one spawned process must
    // become the first instance, holding the mark and the receiver.
    sim::launch_spawned_programs(true);
    sim::StartOptions options;
    options.args = {"--hidden"};
    sim::start(guarded_main, options);
    ASSERT_TRUE(sim::wait_idle());
    std::optional<AppHandle> app;
    {
        std::lock_guard lock(g_mutex);
        app = g_app;
    }
    ASSERT_TRUE(app);
    (void)platform::run_on_main_thread(*app, [a = *app] { platform::app_restart(a); });
    EXPECT_EQ(sim::wait_exit(), 0);
    auto spawned = sim::spawned_launches();
    ASSERT_EQ(spawned.size(), 1u);
    spawned[0].inside([] { ASSERT_TRUE(sim::wait_idle()); });
    EXPECT_TRUE(spawned[0].running());
    EXPECT_TRUE(sim::instance_mark_held(NAMES.mutex));
    EXPECT_TRUE(sim::instance_receiver_exists(NAMES.klass, NAMES.window));
}

}  // namespace
