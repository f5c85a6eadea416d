// A second launch of the whole program while one runs: the running instance
// brings its main window forward and the later launch ends with 0 having set
// up nothing of its own.
#include "config/app_config.h"
#include "platform/sim/launch.h"
#include "platform/sim/shortcut_sim.h"
#include "platform/sim/single_instance_sim.h"
#include "platform/sim/update_sim.h"
#include "platform/single_instance.h"
#include "src/main_window.h"
#include "src/tray.h"
#include "tests/shell/program.h"

namespace quillo::testing {
namespace {

using namespace std::chrono_literals;

// The instance names are derived once from the application identifier. The quit-or-kill test
// checks that the mutex name is released.
const platform::InstanceNames NAMES = platform::instance_names(config::IDENTIFIER);

class SecondLaunch : public Program {
protected:
    // Instance faults are global sim state. Clearing them before and after each test keeps one
    // test's injected fault from reaching the next.
    void SetUp() override { sim::instance_faults_clear(); }
    // Later launches are ended before Program::TearDown stops the first instance and deletes its
    // home folder.
    void TearDown() override {
        sim::end_launches();
        sim::instance_faults_clear();
        Program::TearDown();
    }

    // Only the arguments are set on the launch options. The returned Launch is what wait_exit,
    // stderr_text, inside and running are later read from.
    static sim::Launch later(std::vector<std::string> args = {}) {
        sim::LaunchOptions options;
        options.args = std::move(args);
        return sim::launch(quillo::program_main, options);
    }

    // The launch ended with 0 and made no window, tray icon or output.
    static void expect_ended_quietly(const sim::Launch& launch) {
        EXPECT_EQ(launch.wait_exit(), 0);
        EXPECT_EQ(launch.stderr_text(), "");
        // The checks run inside the later launch's own view, so the empty window and tray lists
        // belong to it, not to the running instance.
        launch.inside([] {
            EXPECT_TRUE(sim::window_labels().empty());
            EXPECT_TRUE(sim::trays().empty());
        });
    }
};

// Describes how the first instance is left before the second launch (hidden by --hidden,
// minimized, or both) and which arguments the later launch gets. The name becomes the test's
// suffix.
struct ForwardCase {
    const char* name;
    bool first_hidden;
    bool minimize;
    std::vector<std::string> later_args;
};

class BringsForward : public SecondLaunch, public ::testing::WithParamInterface<ForwardCase> {};

TEST_P(BringsForward, TheMainWindowIsRestoredShownAndFocused) {
    const auto& c = GetParam();
    start(c.first_hidden ? std::vector<std::string>{"--hidden"} : std::vector<std::string>{});
    if (c.minimize) {
        ASSERT_TRUE(sim::minimize_window(std::string(MAIN_WINDOW_LABEL)));
    }
    ASSERT_TRUE(sim::wait_idle());
    // The test waits until the update task has parked before taking the snapshot, so the sleeper
    // count compared afterwards is stable. Windows, grabbed shortcuts and sleepers are recorded to
    // prove that the later launch added none.
    ASSERT_TRUE(sim::wait_for_sleepers(1));  // the update task waits for its next pass
    auto windows = sim::window_labels();
    auto grabbed = sim::shortcut_grabbed().size();
    auto sleeping = sim::sleepers();

    // The first instance is already settled, so the launch's handoff reaches a main window that
    // exists.
    auto launch = later(c.later_args);
    expect_ended_quietly(launch);
    ASSERT_TRUE(sim::wait_idle());
    auto main = sim::window(std::string(MAIN_WINDOW_LABEL));
    ASSERT_TRUE(main);
    EXPECT_TRUE(main->visible);
    EXPECT_FALSE(main->minimized);
    EXPECT_EQ(sim::focused_window(), std::string(MAIN_WINDOW_LABEL));
    // Nothing else changed: no window, tray icon, shortcut or update task of
    // the later launch's, and the running instance goes on.
    EXPECT_EQ(sim::window_labels(), windows);
    EXPECT_EQ(sim::trays().size(), 1u);
    EXPECT_EQ(sim::shortcut_grabbed().size(), grabbed);
    EXPECT_EQ(sim::sleepers(), sleeping);
    // Exactly one foreground grant means that this single handoff let the running instance take
    // focus once.
    EXPECT_EQ(sim::foreground_grants(), 1);
    EXPECT_TRUE(sim::running());
}

// The cases cover a hidden, a minimized and a hidden-and-minimized first instance, against a plain
// or a --hidden later launch. The last case puts a stray "x" before --hidden to show that leading
// arguments change nothing.
INSTANTIATE_TEST_SUITE_P(
    Launches, BringsForward,
    ::testing::Values(ForwardCase{"HiddenFirstPlainLater", true, false, {}},
                      ForwardCase{"HiddenFirstHiddenLater", true, false, {"--hidden"}},
                      ForwardCase{"MinimizedFirstHiddenLater", false, true, {"--hidden"}},
                      ForwardCase{"HiddenMinimizedFirstPlainLater", true, true, {"x", "--hidden"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SecondLaunch, BeforeTheMainWindowExistsItDoesNothingVisible) {
    // Held event loops stop the first instance before it builds its main window, so the handoff
    // arrives while no main window exists.
    sim::hold_event_loops(true);
    // start() is bypassed so the loops stay held. The context hook is therefore reset by hand, and
    // these options carry no home.
    config::testing::set_context_hook({});
    sim::StartOptions options;
    options.args = {"--hidden"};
    sim::start(quillo::program_main, options);
    ASSERT_TRUE(sim::wait_loop_held());
    auto launch = later();
    // Polls up to 1000 times at 2 ms each, about two seconds, until the handoff is queued. The
    // assertion then requires exactly one.
    for (int i = 0; i < 1000 && sim::handoffs_waiting() == 0; ++i) std::this_thread::sleep_for(2ms);
    ASSERT_EQ(sim::handoffs_waiting(), 1);
    // Releasing the loops lets the first instance build its window and then take the queued
    // handoff.
    sim::hold_event_loops(false);
    expect_ended_quietly(launch);
    ASSERT_TRUE(sim::wait_idle());
    auto main = sim::window(std::string(MAIN_WINDOW_LABEL));
    ASSERT_TRUE(main);
    // A handoff queued before the window existed neither shows nor focuses it, so the window stays
    // hidden as --hidden asked.
    EXPECT_FALSE(main->visible);
    EXPECT_EQ(sim::focused_window(), std::nullopt);
}

TEST_F(SecondLaunch, AnUnansweringFirstInstanceBoundsTheLaterLaunch) {
    // Each case injects a fault into the first instance and gives the time the later launch waits
    // on its own clock before giving up: 1000 ms with no receiver, 10000 ms when the receiver
    // never answers.
    struct Case {
        const char* name;
        void (*fault)();
        std::chrono::milliseconds waited;
    };
    const Case cases[] = {{"no receiver", sim::fail_instance_receiver, 1000ms},
                          {"never answers", sim::instance_never_answers, 10000ms}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        start({"--hidden"});
        auto launch = later();
        expect_ended_quietly(launch);
        // Equality here means the later launch waited exactly the bound, no more and no less.
        EXPECT_EQ(launch.clock(), c.waited);
        EXPECT_FALSE(sim::window(std::string(MAIN_WINDOW_LABEL))->visible);
        // Each case is torn down by hand, so the next case starts a fresh first instance without
        // the previous fault.
        sim::end_launches();
        sim::stop();
        sim::instance_faults_clear();
    }
}

TEST_F(SecondLaunch, AfterTheFirstInstanceEndedTheNextLaunchIsFirst) {
    // Whether the first instance quits through the tray with status 0 or is stopped outright, it
    // must release the instance mark.
    for (bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "quit");
        start({"--hidden"});
        if (killed) {
            sim::stop();
        } else {
            ASSERT_TRUE(sim::click_tray_item(std::string(TRAY_ID), "quit"));
            ASSERT_EQ(sim::wait_exit(), 0);
        }
        EXPECT_FALSE(sim::instance_mark_held(NAMES.mutex));
        auto next = later({"--hidden"});
        // With the mark free, the next launch becomes the first: it builds its own main window and
        // tray and keeps running.
        next.inside([] {
            ASSERT_TRUE(sim::wait_idle());
            EXPECT_TRUE(sim::window(std::string(MAIN_WINDOW_LABEL)));
            EXPECT_TRUE(sim::tray(std::string(TRAY_ID)));
        });
        EXPECT_TRUE(next.running());
        sim::end_launches();
    }
}

TEST_F(SecondLaunch, TwoLaunchesStartedTogetherGiveOneRunningInstance) {
    std::random_device rd;
    // This test uses its own randomly named home, stored in home_ so that TearDown removes it.
    auto home = std::filesystem::temp_directory_path() / ("quillo-two-launches-" + std::to_string(rd()));
    std::filesystem::create_directories(home);
    home_ = home;
    sim::StartOptions none;
    none.home = home;
    // The main process only lends its per-user folders; it ends at once.
    sim::start([](int, char**) { return 0; }, none);
    ASSERT_EQ(sim::wait_exit(), 0);
    auto a = later({"--hidden"});
    auto b = later({"--hidden"});
    int running = 0;
    // Each launch is waited to idle in its own view. The one still running must own the tray, and
    // the other must have ended quietly.
    for (auto* l : {&a, &b}) {
        l->inside([] { ASSERT_TRUE(sim::wait_idle()); });
        if (l->running()) {
            ++running;
            l->inside([] { EXPECT_TRUE(sim::tray(std::string(TRAY_ID))); });
        } else {
            expect_ended_quietly(*l);
        }
    }
    EXPECT_EQ(running, 1);
}

}  // namespace
}  // namespace quillo::testing
