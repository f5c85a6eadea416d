// Private to the POSIX single-instance objects and the desktop backend that
// links them.
#pragma once

#include <string>

namespace platform::native {

// Called on the UI thread before a hand-off's handler runs, with the later
// launch's activation token or startup-notification id: the desktop backend
// lets the program take the focus with it.
void instance_activation(const std::string& token);

}  // namespace platform::native
