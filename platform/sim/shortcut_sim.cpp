// Headless shortcut backend: grabs kept in a table, refusals and key events
// driven by the test.
#include <algorithm>

#include <fmt/format.h>

#include "platform/sim/shortcut_sim.h"

namespace platform {
namespace {

struct SimShortcuts {
    native::ShortcutKeyCallback listener;
    std::vector<Shortcut> grabbed;
    std::vector<Shortcut> refused;
};

SimShortcuts& sim_shortcuts() {
    static SimShortcuts s;
    return s;
}

bool contains(const std::vector<Shortcut>& list, const Shortcut& s) { return std::ranges::find(list, s) != list.end(); }

bool deliver(const Shortcut& shortcut, ShortcutEvent::State state) {
    auto& s = sim_shortcuts();
    if (!contains(s.grabbed, shortcut)) return false;
    if (s.listener) s.listener(shortcut, state);
    return true;
}

}  // namespace

namespace native {

void shortcut_listen(ShortcutKeyCallback callback) { sim_shortcuts().listener = std::move(callback); }

Status shortcut_grab(const Shortcut& shortcut) {
    auto& s = sim_shortcuts();
    if (contains(s.refused, shortcut))
        return fail(fmt::format(fmt::runtime(SHORTCUT_TAKEN_ERROR), shortcut_to_string(shortcut)));
    if (!contains(s.grabbed, shortcut)) s.grabbed.push_back(shortcut);
    return ok();
}

}  // namespace native

namespace sim {

void shortcut_refuse(const Shortcut& shortcut) {
    auto& s = sim_shortcuts();
    if (!contains(s.refused, shortcut)) s.refused.push_back(shortcut);
}

std::vector<Shortcut> shortcut_grabbed() { return sim_shortcuts().grabbed; }

bool shortcut_press(const Shortcut& shortcut) { return deliver(shortcut, ShortcutEvent::State::Pressed); }
bool shortcut_release(const Shortcut& shortcut) { return deliver(shortcut, ShortcutEvent::State::Released); }

void shortcut_reset() { sim_shortcuts() = SimShortcuts{}; }

}  // namespace sim
}  // namespace platform
