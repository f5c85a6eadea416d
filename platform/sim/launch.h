// Processes started beside the main one (sim::start): later launches of the
// program, or several launches started together. Each has its own arguments,
// working directory, exit status, standard error, event loop and desktop;
// all share the per-user folders and the machine-wide objects of the
// single-instance guard (platform/sim/single_instance_sim.h).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim.h"

namespace platform::sim {

struct LaunchOptions {
    std::vector<std::string> args;  // after the program path
    std::string working_dir = "/home/user/work";
    std::string exe = std::string(DEFAULT_EXE);
    bool echo_stderr = false;
};

// The exit status of a process ended as if killed (Launch::kill, sim::stop).
inline constexpr int KILLED_STATUS = 137;

class Launch {
public:
    struct State;
    explicit Launch(std::shared_ptr<State> state) : state_(std::move(state)) {}

    // Waits for the process to end; its exit status, or none on timeout.
    std::optional<int> wait_exit(std::chrono::milliseconds timeout = 5s) const;
    bool running() const;
    std::string stderr_text() const;
    // The time the process spent waiting on the sim's clock.
    std::chrono::milliseconds clock() const;
    // Ends the process as if killed (status KILLED_STATUS) and waits for it.
    void kill() const;
    // Runs fn with the calling thread inside this process: the sim controls
    // called in it (window_labels, trays, wait_idle ...) see this process.
    void inside(const std::function<void()>& fn) const;

private:
    std::shared_ptr<State> state_;
};

// Starts program_main as a new process beside the running ones. Its
// per-user folders are the main process's (sim::home()).
Launch launch(ProgramMain program_main, LaunchOptions options = {});

// The time the calling thread's process spent waiting on the sim's clock.
std::chrono::milliseconds process_clock();

// While held, the event loop of every process waits before it starts
// (after the application was built).
void hold_event_loops(bool held);
// Waits until a process waits in its held loop start. False on timeout.
bool wait_loop_held(std::chrono::milliseconds timeout = 5s);

// When on, a process that starts its own executable (a restart) starts it
// as a launch running the same program; the launches, in order.
void launch_spawned_programs(bool on);
std::vector<Launch> spawned_launches();

// Ends every launch still running and forgets them; the switches above go
// back to off.
void end_launches();

}  // namespace platform::sim
