// Named threads with an explicit stack size, over POSIX threads.
#include <pthread.h>

#include <exception>
#include <optional>
#include <system_error>

#include "platform/native_file.h"
#include "platform/process.h"
#include "platform/thread.h"

namespace platform {

namespace {
constexpr std::size_t THREAD_NAME_MAX = 15;  // the kernel's limit, without the NUL
constexpr std::string_view PANIC_UNKNOWN = "the thread ended with an unknown exception";
constexpr std::string_view PANIC_PROCESS_ENDED = "the process ended while the thread ran";
constexpr std::string_view ALREADY_JOINED = "the thread was already joined";
}  // namespace

namespace detail {

// Shared between the Thread handle and the running thread. thread_main holds its own reference, so
// the object outlives the handle while the body runs.
struct ThreadObject {
    std::string name;
    std::function<std::any()> body;
    pthread_t tid{};
    bool started = false;
    bool joined = false;
    std::any result;
    std::optional<ThreadPanicked> panic;
    std::shared_ptr<ProcessRecord> process;  // the starter's

    ~ThreadObject() {
        // A thread that was started but never joined is detached, so its resources are released
        // when it ends.
        if (started && !joined) pthread_detach(tid);
    }
};

}  // namespace detail

namespace {

void* thread_main(void* arg) {
    // Takes over the heap-held shared_ptr passed through the void* argument and frees the box.
    // spawn_thread_with_stack frees it only when pthread_create fails, so exactly one side deletes
    // it.
    std::shared_ptr<detail::ThreadObject> self(std::move(*static_cast<std::shared_ptr<detail::ThreadObject>*>(arg)));
    delete static_cast<std::shared_ptr<detail::ThreadObject>*>(arg);
    // Names longer than the limit are cut: a 20-character name keeps its first 15 characters.
    pthread_setname_np(pthread_self(), self->name.substr(0, THREAD_NAME_MAX).c_str());
    // The body runs inside the starter's process record; it is left again after the body ends.
    detail::process_record_enter(self->process);
    try {
        self->result = self->body();
    } catch (const detail::ProcessEnded&) {
        self->panic = ThreadPanicked{std::string(PANIC_PROCESS_ENDED)};
    } catch (const std::exception& e) {
        self->panic = ThreadPanicked{e.what()};
    } catch (...) {
        self->panic = ThreadPanicked{std::string(PANIC_UNKNOWN)};
    }
    // Destroys what the body captured here on the thread, rather than when the last handle is
    // dropped.
    self->body = nullptr;
    detail::process_record_enter(nullptr);
    return nullptr;
}

Error os_error(int rc) { return Error{std::generic_category().message(rc)}; }

}  // namespace

Result<Thread> spawn_thread_with_stack(std::string name, std::size_t stack_size, std::function<std::any()> body) {
    auto obj = std::make_shared<detail::ThreadObject>();
    obj->name = std::move(name);
    obj->body = std::move(body);
    obj->process = detail::process_record_current();
    // The stack size is checked before any thread attributes are made.
    if (auto fits = native::thread_stack_check(stack_size); !fits) return std::unexpected(Error{fits.error()});
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr)) return std::unexpected(os_error(rc));
    if (int rc = pthread_attr_setstacksize(&attr, stack_size)) {
        pthread_attr_destroy(&attr);
        return std::unexpected(os_error(rc));
    }
    // pthread passes only a void*, so a heap copy of the shared_ptr carries the object to
    // thread_main.
    auto* arg = new std::shared_ptr<detail::ThreadObject>(obj);
    int rc = pthread_create(&obj->tid, &attr, thread_main, arg);
    pthread_attr_destroy(&attr);
    if (rc) {
        delete arg;
        return std::unexpected(os_error(rc));
    }
    // Set only after a successful create, so the destructor never detaches an unset tid.
    obj->started = true;
    return Thread(obj);
}

std::expected<std::any, ThreadPanicked> join_thread(Thread t) {
    auto& obj = t.object();
    // A second join is reported as a panic instead of calling pthread_join again on the same
    // thread.
    if (obj.joined) return std::unexpected(ThreadPanicked{std::string(ALREADY_JOINED)});
    pthread_join(obj.tid, nullptr);
    obj.joined = true;
    if (obj.panic) return std::unexpected(*obj.panic);
    // The result is moved out, leaving the object without it.
    return std::move(obj.result);
}

}  // namespace platform
