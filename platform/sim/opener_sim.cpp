// The headless opener: records each request instead of starting a program.
#include "platform/sim/opener_sim.h"

#include <mutex>

#include "platform/opener.h"
#include "platform/sim/sim.h"

namespace platform {
namespace {

// Shared by every open and reveal request; the mutex guards all three fields. While failure holds
// a text, every request fails with that text and neither list grows.
struct OpenerRecord {
    std::mutex mutex;
    std::vector<std::string> urls;
    std::vector<std::string> paths;
    std::optional<std::string> failure;
};

// A function-local static, so the record is built on first use, including when the per-process
// reset hook calls opener_reset.
OpenerRecord& record() {
    static OpenerRecord r;
    return r;
}

// Takes a pointer to member so that open_url and reveal_path share one locked check-then-append.
// Example: after opener_fail_with("denied"), open_url("x") returns fail("denied") and urls stays
// empty.
Status note(std::vector<std::string> OpenerRecord::*list, const std::string& item) {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    if (r.failure) return fail(*r.failure);
    (r.*list).push_back(item);
    return ok();
}

// Each new process starts with an empty record and a working opener.
const bool reset_per_process = (sim::on_process_start([] { sim::opener_reset(); }), true);

}  // namespace

Status native::open_url(const std::string& url) { return note(&OpenerRecord::urls, url); }
Status native::reveal_path(const std::string& path) { return note(&OpenerRecord::paths, path); }

// Returns a copy made under the lock, so the test can keep it while the program goes on recording.
std::vector<std::string> sim::opener_opened_urls() {
    std::lock_guard lock(record().mutex);
    return record().urls;
}

std::vector<std::string> sim::opener_revealed_paths() {
    std::lock_guard lock(record().mutex);
    return record().paths;
}

void sim::opener_fail_with(std::optional<std::string> error_text) {
    std::lock_guard lock(record().mutex);
    record().failure = std::move(error_text);
}

void sim::opener_reset() {
    auto& r = record();
    std::lock_guard lock(r.mutex);
    r.urls.clear();
    r.paths.clear();
    r.failure.reset();
}

}  // namespace platform
