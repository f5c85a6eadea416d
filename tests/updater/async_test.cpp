// The asynchronous run time on the headless backend's clock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <stdexcept>

#include "platform/async.h"
#include "platform/sim/sim.h"
#include "platform/sim/update_sim.h"

namespace {

using namespace std::chrono_literals;
using platform::Task;

struct Counter {
    std::atomic<int> passes{0};
    std::atomic<bool> destroyed{false};
};

// Marks the counter when the coroutine frame that owns it goes away.
struct FrameGuard {
    std::shared_ptr<Counter> c;
    ~FrameGuard() { c->destroyed = true; }
};

class AsyncRuntime : public ::testing::Test {
protected:
    // A fresh run time for the next test (as for a new process on the sim).
    void TearDown() override { EXPECT_TRUE(platform::detail::async_runtime_restart(10s)); }
};

TEST_F(AsyncRuntime, SleepsFollowTheClockNotRealTime) {
    auto counter = std::make_shared<Counter>();
    platform::spawn_async_task([counter]() -> Task<void> {
        FrameGuard guard{counter};
        for (;;) {
            ++counter->passes;
            co_await platform::async_sleep(std::chrono::seconds(21600));
        }
    });
    ASSERT_TRUE(platform::sim::wait_for_sleepers(1));
    EXPECT_EQ(counter->passes, 1);
    // Just short of the period: nothing happens.
    platform::sim::advance_clock(21599s);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(counter->passes, 1);
    EXPECT_EQ(platform::sim::sleepers(), 1u);
    // A hundred six-hour periods in a moment.
    platform::sim::advance_clock(1s);
    for (int i = 0; i < 99; ++i) {
        ASSERT_TRUE(platform::sim::wait_for_sleepers(1));
        while (counter->passes < i + 2) std::this_thread::yield();
        platform::sim::advance_clock(21600s);
    }
    ASSERT_TRUE(platform::sim::wait_for_sleepers(1));
    EXPECT_EQ(counter->passes, 101);
    // Stopping the run time drops the sleeping task; its frame goes with
    // the stopped run time once its workers have left.
    platform::async_runtime_shutdown();
    EXPECT_EQ(platform::sim::sleepers(), 0u);
    EXPECT_TRUE(platform::detail::async_runtime_restart(10s));
    EXPECT_TRUE(counter->destroyed);
}

TEST_F(AsyncRuntime, TasksRunOnWorkersAndTheClockWakesOnlyDueSleepers) {
    auto early = std::make_shared<std::atomic<bool>>(false);
    auto late = std::make_shared<std::atomic<bool>>(false);
    auto ui = std::this_thread::get_id();
    auto other_thread = std::make_shared<std::atomic<bool>>(false);
    platform::spawn_async_task([=]() -> Task<void> {
        *other_thread = std::this_thread::get_id() != ui;
        co_await platform::async_sleep(10s);
        *early = true;
    });
    platform::spawn_async_task([=]() -> Task<void> {
        co_await platform::async_sleep(20s);
        *late = true;
    });
    ASSERT_TRUE(platform::sim::wait_for_sleepers(2));
    EXPECT_TRUE(*other_thread);
    platform::sim::advance_clock(15s);
    while (!*early) std::this_thread::yield();
    EXPECT_FALSE(*late);
    platform::sim::advance_clock(5s);
    while (!*late) std::this_thread::yield();
}

// The shutdown never waits for a busy worker, and after it nothing starts:
// the busy task is abandoned (it sees so and ends at its next sleep), a
// later task is dropped.
TEST_F(AsyncRuntime, TheShutdownAbandonsABusyWorkerAndStartsNothingAfterIt) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto busy = std::make_shared<std::atomic<bool>>(false);
    auto abandoned_seen = std::make_shared<std::atomic<bool>>(false);
    auto after_sleep = std::make_shared<std::atomic<bool>>(false);
    platform::spawn_async_task([=]() -> Task<void> {
        EXPECT_FALSE(platform::async_work_abandoned());
        *busy = true;
        while (!*release) std::this_thread::sleep_for(1ms);  // a long call, as a transfer is
        *abandoned_seen = platform::async_work_abandoned();
        co_await platform::async_sleep(1s);
        *after_sleep = true;
    });
    while (!*busy) std::this_thread::yield();
    const auto started = std::chrono::steady_clock::now();
    platform::async_runtime_shutdown();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    EXPECT_FALSE(platform::async_work_abandoned());  // not a worker

    auto ran = std::make_shared<std::atomic<bool>>(false);
    platform::spawn_async_task([ran]() -> Task<void> {
        *ran = true;
        co_return;
    });
    *release = true;
    EXPECT_TRUE(platform::detail::async_runtime_restart(10s));
    EXPECT_TRUE(*abandoned_seen);
    EXPECT_FALSE(*after_sleep);
    EXPECT_FALSE(*ran);
    EXPECT_EQ(platform::sim::sleepers(), 0u);
}

// Posts to the run time's executor when it goes, as the handler of a sleep
// does.
struct PostsWhenDropped {
    asio::any_io_executor executor;
    ~PostsWhenDropped() { asio::post(executor, [] {}); }
};

// A worker that begins a sleep while the run time shuts down, after the
// sleepers were dropped, leaves a wake-up bound to that run time: it is
// dropped before the run time goes, not when the next process's clock
// starts (it posted into freed memory then).
TEST_F(AsyncRuntime, ASleepBegunDuringTheShutdownGoesBeforeItsRunTime) {
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto busy = std::make_shared<std::atomic<bool>>(false);
    platform::spawn_async_task([=]() -> Task<void> {
        auto executor = co_await asio::this_coro::executor;
        *busy = true;
        while (!*release) std::this_thread::sleep_for(1ms);
        // What a sleep does between its check and its wait.
        auto& clock = platform::native::async_clock();
        clock.wake_at(clock.now() + 1s, [guard = std::make_shared<PostsWhenDropped>(executor)] {});
    });
    while (!*busy) std::this_thread::yield();
    platform::async_runtime_shutdown();
    *release = true;
    EXPECT_TRUE(platform::detail::async_runtime_restart(10s));
    EXPECT_EQ(platform::sim::sleepers(), 0u);
}

TEST_F(AsyncRuntime, ATaskEndedByAnExceptionIsReportedAndTheOthersGoOn) {
    auto woke = std::make_shared<std::atomic<bool>>(false);
    platform::spawn_async_task([woke]() -> Task<void> {
        co_await platform::async_sleep(10s);
        *woke = true;
    });
    platform::spawn_async_task([]() -> Task<void> {
        co_await platform::async_sleep(1s);
        throw std::runtime_error("out of luck");
    });
    ASSERT_TRUE(platform::sim::wait_for_sleepers(2));
    platform::sim::advance_clock(1s);
    const std::string line = "[async] a task ended by an exception: out of luck";
    auto reported = [&] {
        for (const auto& l : platform::sim::stderr_lines())
            if (l == line) return true;
        return false;
    };
    for (int i = 0; i < 1000 && !reported(); ++i) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(reported()) << platform::sim::stderr_text();
    platform::sim::advance_clock(9s);
    while (!*woke) std::this_thread::yield();
}

}  // namespace
