// The asynchronous run time: a multi-thread scheduler (asio thread pool)
// with C++20 coroutines and timers on the run time's own clock.
#pragma once

#include <chrono>
#include <functional>

#include <asio/awaitable.hpp>

namespace platform {

template <class T = void>
using Task = asio::awaitable<T>;

// Starts a detached task on the run time's worker threads; nothing awaits or
// stops it; an exception that ends it is reported on standard error
// ("[async] ..."). The run time starts with the first task. Any thread.
void spawn_async_task(std::function<Task<void>()> task);
// Resumes, on any worker, after at least the duration on the run time's clock.
Task<void> async_sleep(std::chrono::seconds duration);
// Stops the workers and drops every unfinished task; a later spawn starts a
// fresh run time. Called when the process ends; never on a worker.
void async_runtime_shutdown();

}  // namespace platform

namespace platform::native {

// The run time's clock, a seam: the steady clock on real desktops, a clock
// that a test advances on the headless backend.
class AsyncClock {
public:
    virtual ~AsyncClock() = default;
    virtual std::chrono::nanoseconds now() = 0;
    // Calls wake once now() has reached the deadline, on any thread, at most
    // once, never inside this call.
    virtual void wake_at(std::chrono::nanoseconds deadline, std::function<void()> wake) = 0;
    // Forgets every pending wake-up without calling it.
    virtual void drop_waiters() = 0;
};
AsyncClock& async_clock();  // backend-defined

}  // namespace platform::native

namespace platform {

// The steady clock on the run time's own timers, for backends that use real
// time.
native::AsyncClock& async_steady_clock();

}  // namespace platform
