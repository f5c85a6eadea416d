// The process: arguments, standard error, exit, the standard program
// start-up and the executable's own path.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// Ends the current start-up with a fatal error: program_startup reports the
// text (and where it happened) on standard error and returns 101.
[[noreturn]] void fatal(std::string text, const char* where = __builtin_FILE(), int line = __builtin_LINE());

// Names the calling thread "main", runs main_fn and returns the exit code: 0
// when main_fn returns, 101 when it ends with fatal() or an unhandled
// exception.
int program_startup(std::function<void()> main_fn, int argc, char** argv);

std::vector<std::string> process_args();  // program path first; any thread
void stderr_print(std::string_view text);  // any thread
[[noreturn]] void process_exit(int code);  // any thread
Result<std::string> current_exe();        // full path of the running executable
Result<std::string> current_dir();

// Starts a program without waiting for it.
Status process_spawn(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
