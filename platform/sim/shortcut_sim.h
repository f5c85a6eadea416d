// Test controls of the headless shortcut backend: combinations held by
// "another program", key presses and releases. Loop thread only.
#pragma once

#include <vector>

#include "platform/shortcut.h"

namespace platform::sim {

// From now on a grab of this combination is refused, as if another program
// held it.
void shortcut_refuse(const Shortcut& shortcut);
// The combinations this process has grabbed, in grab order.
std::vector<Shortcut> shortcut_grabbed();
// The user presses the combination; each call is one key-down, so calling it
// again before shortcut_release is the key repeat. False when the combination
// is not grabbed (nothing is delivered).
bool shortcut_press(const Shortcut& shortcut);
bool shortcut_release(const Shortcut& shortcut);
// Forgets grabs, refusals and the listener (between tests).
void shortcut_reset();

}  // namespace platform::sim
