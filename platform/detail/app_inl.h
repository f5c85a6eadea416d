#pragma once

#include <future>
#include <type_traits>

namespace platform {

namespace detail {
template <class R>
R loop_gone_answer(const Error& e) {
    if constexpr (std::is_void_v<R>) return;
    else if constexpr (requires { R(std::unexpected(e)); }) return R(std::unexpected(e));
    else return R{};
}
}  // namespace detail

// The task runs on the UI thread; the caller waits for its answer. When the
// event loop ends before the task ran, the answer is the loop-gone error for
// Result types and a default value otherwise.
template <class F>
auto run_on_main_thread_wait(const AppHandle& app, F f) -> decltype(f()) {
    using R = decltype(f());
    if (is_main_thread()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // Only the task owns the promise: a task dropped unrun breaks it.
    auto posted = run_on_main_thread(app, [promise = std::move(promise), f = std::move(f)]() mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
    });
    if (!posted) return detail::loop_gone_answer<R>(posted.error());
    try {
        return future.get();
    } catch (const std::future_error&) {  // the loop dropped the task
        return detail::loop_gone_answer<R>(Error{"the event loop is not running"});
    }
}

}  // namespace platform
