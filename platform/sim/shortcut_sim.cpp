// Headless shortcut backend: grabs kept in a table, refusals and key events
// driven by the test.
#include "platform/sim/shortcut_sim.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "platform/sim/sim.h"
#include "platform/sim/world.h"

namespace platform {
namespace {

// Shared by the backend and the test controls. refused_next holds refusals made before start, and
// the next process-start hook moves them into refused.
struct SimShortcuts {
    std::mutex mutex;  // never held while the listener runs
    native::ShortcutKeyCallback listener;
    std::vector<Shortcut> grabbed;
    std::vector<Shortcut> refused;
    std::vector<Shortcut> refused_next;  // set before start
};

SimShortcuts& sim_shortcuts() {
    static SimShortcuts s;
    return s;
}

bool contains(const std::vector<Shortcut>& list, const Shortcut& s) { return std::ranges::find(list, s) != list.end(); }

// At each process start, the previous listener and grabs are dropped, and refused is replaced by
// refused_next. exchange leaves refused_next empty, so refusals from the previous run do not carry
// over.
const bool registered = [] {
    sim::on_process_start([] {
        auto& s = sim_shortcuts();
        std::lock_guard lock(s.mutex);
        s.listener = nullptr;
        s.grabbed.clear();
        s.refused = std::exchange(s.refused_next, {});
    });
    return true;
}();

// Runs on the UI thread. The listener is copied under the lock and called after it is released, so
// the listener can itself grab or listen without deadlock. Result is true for a grabbed
// combination even with no listener; false when it was not grabbed or on_ui_thread yields no
// value.
bool deliver(const Shortcut& shortcut, ShortcutEvent::State state) {
    auto delivered = sim::detail::on_ui_thread<bool>([shortcut, state] {
        auto& s = sim_shortcuts();
        native::ShortcutKeyCallback listener;
        {
            std::lock_guard lock(s.mutex);
            if (!contains(s.grabbed, shortcut)) return false;
            listener = s.listener;
        }
        if (listener) listener(shortcut, state);
        return true;
    });
    return delivered.value_or(false);
}

}  // namespace

namespace native {

void shortcut_listen(ShortcutKeyCallback callback) {
    auto& s = sim_shortcuts();
    std::lock_guard lock(s.mutex);
    s.listener = std::move(callback);
}

Status shortcut_grab(const Shortcut& shortcut) {
    auto& s = sim_shortcuts();
    std::lock_guard lock(s.mutex);
    if (contains(s.refused, shortcut))
        return fail(fmt::format(fmt::runtime(SHORTCUT_TAKEN_ERROR), shortcut_to_string(shortcut)));
    // The refusal check comes first; a repeated grab is kept once, so grabbed stays in first-grab
    // order.
    if (!contains(s.grabbed, shortcut)) s.grabbed.push_back(shortcut);
    return ok();
}

}  // namespace native

namespace sim {

void shortcut_refuse(const Shortcut& shortcut) {
    auto& s = sim_shortcuts();
    std::lock_guard lock(s.mutex);
    // With no process running, the refusal waits in refused_next for the next start.
    auto& list = running() ? s.refused : s.refused_next;
    if (!contains(list, shortcut)) list.push_back(shortcut);
}

std::vector<Shortcut> shortcut_grabbed() {
    auto& s = sim_shortcuts();
    std::lock_guard lock(s.mutex);
    return s.grabbed;
}

bool shortcut_press(const Shortcut& shortcut) { return deliver(shortcut, ShortcutEvent::State::Pressed); }
bool shortcut_release(const Shortcut& shortcut) { return deliver(shortcut, ShortcutEvent::State::Released); }

}  // namespace sim
}  // namespace platform
