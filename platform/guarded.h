// Guarded<T>: a mutex around a value that is poisoned for ever once an
// exception leaves one of its critical sections, so later users can tell
// that the value may be half-changed.
#pragma once

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <utility>

namespace platform {

struct Poisoned {};

template <class T>
class Guarded {
public:
    class Lock {
    public:
        Lock(Lock&& o) noexcept : owner_(std::exchange(o.owner_, nullptr)), lock_(std::move(o.lock_)), exceptions_(o.exceptions_) {}
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            if (owner_ && std::uncaught_exceptions() > exceptions_) owner_->poisoned_.store(true);
        }
        T& operator*() { return owner_->value_; }
        T* operator->() { return &owner_->value_; }

    private:
        friend class Guarded;
        explicit Lock(Guarded& g) : owner_(&g), lock_(g.mutex_, std::defer_lock), exceptions_(std::uncaught_exceptions()) {
            g.waiting_.fetch_add(1);
            lock_.lock();
            g.waiting_.fetch_sub(1);
        }
        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_;
    };

    Guarded() = default;
    explicit Guarded(T value) : value_(std::move(value)) {}
    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Takes the lock. A poisoned lock is taken and released at once and
    // reported as Poisoned; it stays poisoned for the rest of the process.
    std::expected<Lock, Poisoned> lock() {
        Lock l(*this);
        if (poisoned_.load()) return std::unexpected(Poisoned{});
        return l;
    }

    bool is_poisoned() const { return poisoned_.load(); }
    // How many threads wait to take the lock at this moment (what a test
    // looks at to know that a thread is blocked on it).
    int waiting() const { return waiting_.load(); }

private:
    std::mutex mutex_;
    std::atomic<int> waiting_{0};
    std::atomic<bool> poisoned_{false};
    T value_{};
};

}  // namespace platform
