// The sim's seams of the update service and the asynchronous run time.
#include "platform/sim/update_sim.h"

#include <condition_variable>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/async.h"
#include "platform/sim/sim.h"
#include "platform/sim/world.h"
#include "platform/updater.h"

namespace platform::sim {
namespace {

// Every request to a host outside the loopback receives this status.
constexpr long OUTSIDE_STATUS = 204;  // No Content

// Time moves only through advance; waiters sit in a multimap keyed by deadline, so equal deadlines
// are all kept and wake in the order they were added, and every change of the waiters is announced
// on changed_ for wait_for.
class VirtualClock final : public native::AsyncClock {
public:
    std::chrono::nanoseconds now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // A deadline at or before now wakes at once on the caller's thread, outside the lock: with now
    // at 5 ns, a deadline of 5 ns runs wake immediately.
    void wake_at(std::chrono::nanoseconds deadline, std::function<void()> wake) override {
        {
            std::lock_guard lock(mutex_);
            if (deadline > now_) {
                waiters_.emplace(deadline, std::move(wake));
                changed_.notify_all();
                return;
            }
        }
        wake();
    }
    void drop_waiters() override {
        // Declared before the lock, so the dropped wake-ups are destroyed after the lock is
        // released, without being run.
        std::multimap<std::chrono::nanoseconds, std::function<void()>> dropped;
        std::lock_guard lock(mutex_);
        dropped.swap(waiters_);
        changed_.notify_all();
    }
    // Takes every waiter whose deadline is at or before the new time and runs them after
    // unlocking, so a wake-up may call wake_at again; from 0 with waiters at 10 and 20,
    // advance(15) wakes the first and keeps the second.
    void advance(std::chrono::nanoseconds by) {
        std::vector<std::function<void()>> due;
        {
            std::lock_guard lock(mutex_);
            now_ += by;
            auto end = waiters_.upper_bound(now_);
            for (auto it = waiters_.begin(); it != end; ++it) due.push_back(std::move(it->second));
            waiters_.erase(waiters_.begin(), end);
            changed_.notify_all();
        }
        for (auto& wake : due) wake();
    }
    void reset() {
        drop_waiters();
        std::lock_guard lock(mutex_);
        now_ = {};
    }
    // True as soon as at least count waiters sleep; false when timeout passes first.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] { return waiters_.size() >= count; });
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::chrono::nanoseconds now_{};
    std::multimap<std::chrono::nanoseconds, std::function<void()>> waiters_;
};

// Never destroyed: the run time's workers may still use it while the test
// program exits.
VirtualClock& virtual_clock() {
    static auto* clock = new VirtualClock;
    return *clock;
}

// The CA file and both hooks persist across processes; starts is cleared at each process start.
struct UpdateWorld {
    std::mutex mutex;
    std::optional<std::string> ca_file;
    std::function<void(const std::string&)> request_hook;
    std::vector<InstallerStart> starts;
    std::function<void()> installer_hook;
};
UpdateWorld& update_world() {
    static auto* w = new UpdateWorld;
    return *w;
}

// Each new process gets a clock at zero and no installer starts (the
// previous process's workers have left before its world went: sim::start).
const bool registered = [] {
    // Registered once during static initialisation; the callback then runs at the start of every
    // sim process.
    on_process_start([] {
        virtual_clock().reset();
        std::lock_guard lock(update_world().mutex);
        update_world().starts.clear();
    });
    return true;
}();

}  // namespace

void advance_clock(std::chrono::nanoseconds by) { virtual_clock().advance(by); }
std::chrono::nanoseconds clock_now() { return virtual_clock().now(); }
bool wait_for_sleepers(std::size_t count, std::chrono::milliseconds timeout) {
    return virtual_clock().wait_for(count, timeout);
}
std::size_t sleepers() { return virtual_clock().count(); }

void set_extra_ca_file(std::optional<std::string> path) {
    std::lock_guard lock(update_world().mutex);
    update_world().ca_file = std::move(path);
}

void set_update_request_hook(std::function<void(const std::string& url)> hook) {
    std::lock_guard lock(update_world().mutex);
    update_world().request_hook = std::move(hook);
}

void set_installer_start_hook(std::function<void()> hook) {
    std::lock_guard lock(update_world().mutex);
    update_world().installer_hook = std::move(hook);
}

std::vector<InstallerStart> installer_starts() {
    std::lock_guard lock(update_world().mutex);
    return update_world().starts;
}

}  // namespace platform::sim

namespace platform::native {

AsyncClock& async_clock() { return sim::virtual_clock(); }

std::optional<std::string> tls_extra_ca_file() {
    std::lock_guard lock(sim::update_world().mutex);
    return sim::update_world().ca_file;
}

// The headless world has no network but the loopback: a request elsewhere is
// never looked up or sent, and is answered as a server with nothing new
// would answer it.
std::optional<long> http_answer_locally(const std::string& url) {
    // The hook is copied under the lock and called outside it, so it can set hooks itself, and an
    // exception it throws leaves the lock released and reaches the caller.
    std::function<void(const std::string&)> hook;
    {
        std::lock_guard lock(sim::update_world().mutex);
        hook = sim::update_world().request_hook;
    }
    if (hook) hook(url);
    auto parsed = url_parse(url);
    std::string_view host = parsed ? parsed->hostname() : std::string_view();
    if (host == "localhost" || host == "[::1]" || host.starts_with("127.")) return std::nullopt;
    return sim::OUTSIDE_STATUS;
}

Status installer_supported() { return ok(); }

// Takes the labels of visible windows not yet destroyed under the world's lock, then records the
// start under the update lock; the two locks are never held together, and the hook runs after
// recording, outside both.
void installer_start(const std::string& program, const std::string& parameters) {
    std::vector<std::string> shown;
    {
        auto& w = sim::detail::world();
        std::lock_guard lock(w.mutex);
        for (const auto& window : w.windows)
            if (!window->destroyed && window->info.visible) shown.push_back(window->info.label);
    }
    std::function<void()> hook;
    {
        std::lock_guard lock(sim::update_world().mutex);
        sim::update_world().starts.push_back({program, parameters, std::move(shown)});
        hook = sim::update_world().installer_hook;
    }
    if (hook) hook();
}

}  // namespace platform::native
