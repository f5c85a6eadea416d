#pragma once

#include <future>
#include <type_traits>

namespace platform {

template <class F>
auto run_on_main_thread_wait(const AppHandle& app, F f) -> decltype(f()) {
    using R = decltype(f());
    if (is_main_thread()) return f();
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    auto posted = run_on_main_thread(app, [promise, f = std::move(f)]() mutable {
        if constexpr (std::is_void_v<R>) {
            f();
            promise->set_value();
        } else {
            promise->set_value(f());
        }
    });
    if (!posted) {
        if constexpr (std::is_void_v<R>) return;
        else if constexpr (requires { R(std::unexpected(posted.error())); }) return R(std::unexpected(posted.error()));
        else return R{};
    }
    return future.get();
}

}  // namespace platform
