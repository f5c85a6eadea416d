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
// Stops the workers without waiting for any of them and drops every sleeping
// task; a worker still busy (inside a transfer, or waiting for a lock) is
// abandoned with its task. From then on nothing is started: a later spawn
// is dropped. Called when the process ends; any thread, never blocks.
void async_runtime_shutdown();
// True on a worker of a run time that has been shut down: the process is
// ending and whatever the task does next is lost, so a long wait stops
// early. False on every other thread.
bool async_work_abandoned();
// Ends the calling task (throws detail::ProcessEnded) when its work is
// abandoned; the task's end is silent.
void async_end_if_abandoned();

namespace detail {

// For the in-process backend, whose "processes" share this one: shuts the
// run time down, waits up to the bound for the workers of every stopped run
// time to leave, and lets a later spawn start a fresh run time. False when a
// worker was still busy at the bound (it is left running).
bool async_runtime_restart(std::chrono::milliseconds bound);

}  // namespace detail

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
