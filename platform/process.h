// The process: arguments, standard error, exit, the standard program
// start-up and the executable's own path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// Ends the current start-up with a fatal error: program_startup reports the
// text (and where it happened) on standard error and returns 101.
[[noreturn]] void fatal(std::string text, const char* where = __builtin_FILE(), int line = __builtin_LINE());

// Takes the program's arguments from argc/argv (on Windows from the process's
// UTF-16 command line, the narrow argv there being in the ANSI code page),
// names the calling thread "main", runs main_fn and returns the exit code: 0
// when main_fn returns, 101 when it ends with fatal() or an unhandled
// exception.
int program_startup(std::function<void()> main_fn, int argc, char** argv);

std::vector<std::string> process_args();  // program path first; any thread
void stderr_print(std::string_view text);  // any thread
[[noreturn]] void process_exit(int code);  // any thread
Result<std::string> current_exe();        // full path of the running executable
Result<std::string> current_dir();

// Starts a program without waiting for it (args without the program path).
Status process_spawn(const std::string& program, const std::vector<std::string>& args);

namespace detail {

// Runs fn once when the process ends (process_exit, or program_startup
// returning), before the process is gone: a facility with threads of its own
// stops them here. Hooks run in reverse order of registration. Any thread.
void at_process_end(std::function<void()> fn);

// The in-process backend ends a "process" by unwinding its threads with this;
// program_startup and the framework's thread bodies catch it. On real
// backends only a task of the asynchronous run time that goes on after the
// run time's shutdown throws it (async_end_if_abandoned), and its end is
// silent.
struct ProcessEnded {
    int code;
};

// Runs the process-end hooks now (once); used by process_exit.
void run_process_end_hooks();
// Forgets the arguments, the main thread and the hooks, so that the
// in-process backend can start a fresh "process".
void process_reset();

// The in-process backend runs several "processes" side by side. Each has a
// record of its own (arguments, working directory, main thread, process-end
// hooks and a slot for the backend's own state); a thread belongs to the
// record it entered, threads started with spawn_thread_with_stack to their
// starter's, and every other thread to the default record. Real backends
// use only the default record.
struct ProcessRecord;
std::shared_ptr<ProcessRecord> process_record_new(std::string working_dir);
// The calling thread's record; null for the default one.
std::shared_ptr<ProcessRecord> process_record_current();
// The calling thread belongs to the record from now on (null: the default).
// A thread that entered a record enters null before it ends, or the record
// stays referenced.
void process_record_enter(std::shared_ptr<ProcessRecord> record);
// The backend's slot of the calling thread's record.
std::shared_ptr<void> process_backend_state();
void process_backend_state_set(const std::shared_ptr<ProcessRecord>& record, std::shared_ptr<void> state);

}  // namespace detail

}  // namespace platform
