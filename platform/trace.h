// The start-up trace: named steps with their time, for the start-up
// benchmark. Silent unless the environment variable QUILLO_STARTUP_TRACE
// names a file when the first step is taken; each step is then appended to it
// as one line: the monotonic clock in nanoseconds (the clock a parent process
// reads with its own monotonic clock, so that it can measure from before
// exec), the process's CPU time in microseconds, and the step's name.
// Any thread; while the trace is off a step takes no lock.
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr std::string_view STARTUP_TRACE_VARIABLE = "QUILLO_STARTUP_TRACE";

void trace_step(std::string_view step);

// Whether steps are being written (for steps that cost something to name).
bool trace_on();

namespace detail {
// Writes the steps to the file at path from now on, or to none for an empty
// path, whatever the environment said.
void trace_reopen(const std::string& path);
}  // namespace detail

}  // namespace platform
