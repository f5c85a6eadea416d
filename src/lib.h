// The shell's root unit: the program entry and start-up.
#pragma once

namespace quillo {

// Start-up: assembles the application, builds the context on a thread of its
// own, builds the application and runs the event loop. Never returns.
[[noreturn]] void run();

// The process entry after the C run time's own start-up.
int program_main(int argc, char** argv);

}  // namespace quillo
