// Named threads with an explicit stack size.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/error.h"

namespace platform {

namespace detail {
struct ThreadObject;
}

class Thread {
public:
    Thread() = default;
    explicit Thread(std::shared_ptr<detail::ThreadObject> o) : obj_(std::move(o)) {}
    detail::ThreadObject& object() const { return *obj_; }

private:
    std::shared_ptr<detail::ThreadObject> obj_;
};

// The body's abnormal end (an exception left it).
struct ThreadPanicked {
    std::string text;
};

// Starts a thread; the error text describes the operating system's error.
Result<Thread> spawn_thread_with_stack(std::string name, std::size_t stack_size, std::function<std::any()> body);
// Waits for the thread: the body's result, or the fact that it ended abnormally.
std::expected<std::any, ThreadPanicked> join_thread(Thread t);

}  // namespace platform
