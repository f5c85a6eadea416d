// Test controls of the headless shortcut backend: combinations held by
// "another program", the grabs of the process, key presses and releases.
// Called from the test's thread; key events are delivered on the program's
// UI thread and each call waits until the handler has run.
#pragma once

#include <vector>

#include "platform/shortcut.h"

namespace platform::sim {

// A grab of this combination is refused, as if another program held it:
// for the next process when called before start, otherwise for the running
// one; it lasts until that process ends.
void shortcut_refuse(const Shortcut& shortcut);
// The combinations the running process has grabbed, in grab order.
std::vector<Shortcut> shortcut_grabbed();
// The user presses the combination; each call is one key-down from the
// system, so calling it again before shortcut_release is the key repeat.
// False when the process has not grabbed the combination (nothing is
// delivered).
bool shortcut_press(const Shortcut& shortcut);
bool shortcut_release(const Shortcut& shortcut);

}  // namespace platform::sim
