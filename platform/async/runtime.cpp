// The asynchronous run time: one pool of worker threads over an asio
// io_context for the whole process, started with the first task.
//
// Lifetime: the run time's state and the steady clock are never destroyed,
// so a worker that is still busy while the process ends (or while static
// objects are destroyed) never meets a dead object. The shutdown stops the
// workers without waiting for them: a worker inside a long call (a transfer)
// is abandoned, sees async_work_abandoned() and ends its task at the next
// check. After the shutdown no pool is made again until the in-process
// backend starts a new process (detail::async_runtime_restart).
#include <asio/co_spawn.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/async.h"
#include "platform/process.h"

#include <fmt/format.h>

namespace platform {
namespace {

constexpr std::string_view TASK_ESCAPED = "[async] a task ended by an exception: {}\n";

struct Runtime {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::atomic<bool> ended{false};
    std::vector<std::thread> threads;
    std::mutex mutex;
    std::condition_variable left;
    std::size_t running = 0;  // workers still inside io.run()
};

// The run time the calling thread works for; none off the workers.
thread_local Runtime* this_worker = nullptr;

struct RuntimeState {
    std::mutex mutex;
    std::shared_ptr<Runtime> live;
    bool shut_down = false;
    // Stopped run times whose workers may still be busy.
    std::vector<std::shared_ptr<Runtime>> retired;
};

RuntimeState& runtime_state() {
    static auto* state = new RuntimeState;  // never destroyed, see above
    return *state;
}

void worker_body(Runtime* rt) {
    this_worker = rt;
    for (;;) {
        try {
            rt->io.run();
            break;
        } catch (...) {
            // A handler's exception (co_spawn's own completion catches the
            // tasks'): the worker goes on serving.
        }
    }
    this_worker = nullptr;
    std::lock_guard lock(rt->mutex);
    --rt->running;
    rt->left.notify_all();
}

// The live run time, started on first use; none once it was shut down.
std::shared_ptr<Runtime> live_runtime() {
    auto& s = runtime_state();
    std::lock_guard lock(s.mutex);
    if (s.shut_down) return nullptr;
    if (!s.live) {
        auto rt = std::make_shared<Runtime>();
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i) {
            {
                std::lock_guard running(rt->mutex);
                ++rt->running;
            }
            try {
                rt->threads.emplace_back(worker_body, rt.get());
            } catch (...) {
                std::lock_guard running(rt->mutex);
                --rt->running;
                // The workers that started serve; with none there is no run time.
                if (rt->threads.empty()) throw;
                break;
            }
        }
        s.live = rt;
        // The workers stop with the process, and at the latest before the
        // program's static objects are destroyed.
        detail::at_process_end([] { async_runtime_shutdown(); });
        static const bool at_exit = [] { return std::atexit([] { async_runtime_shutdown(); }) == 0; }();
        (void)at_exit;
    }
    return s.live;
}

class SteadyClock final : public native::AsyncClock {
public:
    std::chrono::nanoseconds now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
    void wake_at(std::chrono::nanoseconds deadline, std::function<void()> wake) override {
        auto rt = live_runtime();
        if (!rt) return;  // the run time has ended: nothing wakes any more
        auto timer = std::make_shared<asio::steady_timer>(
            rt->io.get_executor(), std::chrono::steady_clock::time_point(
                                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
        timer->async_wait([timer, wake = std::move(wake)](const std::error_code& ec) {
            if (!ec) wake();
        });
    }
    // The timers belong to the run time's io_context and go with it.
    void drop_waiters() override {}
};

}  // namespace

native::AsyncClock& async_steady_clock() {
    static auto* clock = new SteadyClock;  // never destroyed: workers may outlive static objects
    return *clock;
}

bool async_work_abandoned() { return this_worker && this_worker->ended.load(); }

void async_end_if_abandoned() {
    if (async_work_abandoned()) throw detail::ProcessEnded{0};
}

void spawn_async_task(std::function<Task<void>()> task) {
    auto rt = live_runtime();
    if (!rt) return;  // the process is ending: the task would never run
    // A task is not meant to end by an exception; one that does is reported
    // rather than dropped without a trace.
    asio::co_spawn(rt->io.get_executor(), std::move(task), [](std::exception_ptr thrown) {
        if (!thrown) return;
        try {
            try {
                std::rethrow_exception(thrown);
            } catch (const detail::ProcessEnded&) {
            } catch (const std::exception& e) {
                stderr_print(fmt::format(fmt::runtime(TASK_ESCAPED), e.what()));
            } catch (...) {
                stderr_print(fmt::format(fmt::runtime(TASK_ESCAPED), "unknown exception"));
            }
        } catch (...) {
        }
    });
}

Task<void> async_sleep(std::chrono::seconds duration) {
    // A task that goes on after its run time ended sleeps no more.
    async_end_if_abandoned();
    auto& clock = native::async_clock();
    auto deadline = clock.now() + duration;
    co_await asio::async_initiate<const asio::use_awaitable_t<>, void()>(
        [&clock, deadline](auto handler) {
            auto h = std::make_shared<std::decay_t<decltype(handler)>>(std::move(handler));
            clock.wake_at(deadline, [h] {
                auto ex = asio::get_associated_executor(*h);
                asio::post(ex, [h] { std::move (*h)(); });
            });
        },
        asio::use_awaitable);
    async_end_if_abandoned();
}

void async_runtime_shutdown() {
    std::shared_ptr<Runtime> rt;
    {
        auto& s = runtime_state();
        std::lock_guard lock(s.mutex);
        s.shut_down = true;
        rt = std::move(s.live);
        if (rt) s.retired.push_back(rt);
    }
    if (!rt) return;
    // Never waits: a busy worker is abandoned, an idle one leaves at once.
    rt->ended = true;
    rt->work.reset();
    rt->io.stop();
    // Sleeping tasks are dropped with their frames.
    native::async_clock().drop_waiters();
}

namespace detail {

bool async_runtime_restart(std::chrono::milliseconds bound) {
    async_runtime_shutdown();
    auto& s = runtime_state();
    std::vector<std::shared_ptr<Runtime>> retired;
    {
        std::lock_guard lock(s.mutex);
        retired.swap(s.retired);
    }
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool all_left = true;
    std::vector<std::shared_ptr<Runtime>> stuck;
    for (auto& rt : retired) {
        bool left;
        {
            std::unique_lock lock(rt->mutex);
            left = rt->left.wait_until(lock, deadline, [&] { return rt->running == 0; });
        }
        if (!left) {
            all_left = false;
            stuck.push_back(rt);  // kept, never destroyed under a busy worker
            continue;
        }
        for (auto& t : rt->threads) t.join();
        rt->threads.clear();
    }
    // A worker may have begun a sleep after the shutdown dropped the
    // sleepers (between its check and its wait): that wake-up holds a
    // handler bound to its run time, so it goes now, while the run time
    // it would post to still lives (the retired ones go at the return).
    if (!retired.empty()) native::async_clock().drop_waiters();
    std::lock_guard lock(s.mutex);
    for (auto& rt : stuck) s.retired.push_back(rt);
    s.shut_down = false;
    return all_left;
}

}  // namespace detail

}  // namespace platform
