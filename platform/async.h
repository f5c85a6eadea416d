// The asynchronous run time: a multi-thread scheduler (asio thread pool)
// with C++20 coroutines and timers on the run time's own clock.
#pragma once

#include <chrono>
#include <functional>

#include <asio/awaitable.hpp>

#include "platform/app.h"

namespace platform {

template <class T = void>
using Task = asio::awaitable<T>;

// Starts a detached task on the run time's worker threads. Any thread.
void spawn_async_task(std::function<Task<void>()> task);
// Resumes after at least the duration on the run time's clock.
Task<void> async_sleep(std::chrono::seconds duration);

}  // namespace platform
