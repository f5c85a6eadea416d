// The start-up trace (platform/trace.h): one file, opened on the first step,
// a line per step, flushed at once so that a killed process keeps its lines.
#include "platform/trace.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace platform {
namespace {

struct Trace {
    std::mutex mutex;
    std::FILE* file = nullptr;  // guarded by mutex
    // Whether file is set, read without the lock: a step of a trace that is
    // off takes no lock.
    std::atomic<bool> on{false};
};

Trace& trace() {
    static Trace* t = [] {
        auto* made = new Trace;  // kept to the end: steps may come from any thread until then
        if (const char* path = std::getenv(std::string(STARTUP_TRACE_VARIABLE).c_str()); path && *path)
            made->file = std::fopen(path, "a");
        made->on = made->file != nullptr;
        return made;
    }();
    return *t;
}

}  // namespace

bool trace_on() { return trace().on.load(std::memory_order_relaxed); }

void trace_step(std::string_view step) {
    Trace& t = trace();
    if (!t.on.load(std::memory_order_relaxed)) return;
    std::lock_guard lock(t.mutex);
    if (!t.file) return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
    const long long cpu_us = static_cast<long long>(std::clock()) * 1000000LL / CLOCKS_PER_SEC;
    std::fprintf(t.file, "%lld %lld %.*s\n", ns, cpu_us, static_cast<int>(step.size()), step.data());
    std::fflush(t.file);
}

namespace detail {

void trace_reopen(const std::string& path) {
    Trace& t = trace();
    std::lock_guard lock(t.mutex);
    if (t.file) std::fclose(t.file);
    t.file = path.empty() ? nullptr : std::fopen(path.c_str(), "a");
    t.on = t.file != nullptr;
}

}  // namespace detail
}  // namespace platform
