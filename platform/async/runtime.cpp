// The asynchronous run time: one asio thread pool for the whole process,
// started with the first task.
#include <asio/co_spawn.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/async.h"
#include "platform/process.h"

#include <fmt/format.h>

namespace platform {
namespace {

constexpr std::string_view TASK_ESCAPED = "[async] a task ended by an exception: {}\n";

std::mutex runtime_mutex;
std::unique_ptr<asio::thread_pool> runtime_pool;

asio::thread_pool& pool() {
    std::lock_guard lock(runtime_mutex);
    if (!runtime_pool) {
        runtime_pool = std::make_unique<asio::thread_pool>(std::max(2u, std::thread::hardware_concurrency()));
        // The workers stop with the process, and at the latest before the
        // program's static objects are destroyed.
        detail::at_process_end([] { async_runtime_shutdown(); });
        static const bool at_exit = [] { return std::atexit([] { async_runtime_shutdown(); }) == 0; }();
        (void)at_exit;
    }
    return *runtime_pool;
}

class SteadyClock final : public native::AsyncClock {
public:
    std::chrono::nanoseconds now() override { return std::chrono::steady_clock::now().time_since_epoch(); }
    void wake_at(std::chrono::nanoseconds deadline, std::function<void()> wake) override {
        auto timer = std::make_shared<asio::steady_timer>(
            pool().get_executor(), std::chrono::steady_clock::time_point(
                                       std::chrono::duration_cast<std::chrono::steady_clock::duration>(deadline)));
        timer->async_wait([timer, wake = std::move(wake)](const std::error_code& ec) {
            if (!ec) wake();
        });
    }
    // The timers belong to the pool and go with it.
    void drop_waiters() override {}
};

}  // namespace

native::AsyncClock& async_steady_clock() {
    static SteadyClock clock;
    return clock;
}

void spawn_async_task(std::function<Task<void>()> task) {
    // A task is not meant to end by an exception; one that does is reported
    // rather than dropped without a trace.
    asio::co_spawn(pool().get_executor(), std::move(task), [](std::exception_ptr thrown) {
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
}

void async_runtime_shutdown() {
    std::unique_ptr<asio::thread_pool> stopping;
    {
        std::lock_guard lock(runtime_mutex);
        stopping = std::move(runtime_pool);
    }
    if (!stopping) return;
    stopping->stop();
    if (stopping->get_executor().running_in_this_thread()) {
        // A worker cannot wait for itself: its pool is left to the process's end.
        (void)stopping.release();
        return;
    }
    stopping->join();
    // Sleeping tasks hold work on the pool: drop them while it still exists.
    native::async_clock().drop_waiters();
}

}  // namespace platform
