// Processes beside the main one: each runs on a thread of its own inside a
// process record of its own, which carries its world.
#include <algorithm>
#include <atomic>

#include "platform/process.h"
#include "platform/sim/launch.h"
#include "platform/sim/world.h"

namespace platform::sim {

// Owned by the Launch handles and by the registry in launches(); the process is killed and joined
// when the last owner drops it.
struct Launch::State {
    std::shared_ptr<platform::detail::ProcessRecord> record;
    std::shared_ptr<detail::World> world;

    ~State() {
        kill_and_join();
    }

    // Sets the kill flag and code under the world lock, wakes the process, then waits on the same
    // condition until process_running is false. The join comes after the lock is released so the
    // ending thread can still take it. After a join the thread is no longer joinable, so calling
    // this again (end_launches, then the destructor) does nothing more.
    void kill_and_join() {
        auto& w = *world;
        {
            std::unique_lock lock(w.mutex);
            if (w.process_running) {
                w.kill_requested = true;
                w.kill_code = KILLED_STATUS;
                w.changed.notify_all();
                w.changed.wait(lock, [&] { return !w.process_running; });
            }
        }
        if (w.process_thread.joinable()) w.process_thread.join();
    }
};

namespace {

// Registry of all launches plus the hold and spawn switches, guarded by its own mutex, apart from
// every world's.
struct Launches {
    std::mutex mutex;
    std::condition_variable changed;
    bool loops_held = false;
    int waiting_in_hold = 0;
    bool launch_spawned = false;
    std::vector<Launch> spawned;
    // all owns every launch started, spawned ones included, so end_launches can stop them; spawned
    // holds only those started by on_spawn, in order.
    std::vector<std::shared_ptr<Launch::State>> all;
};

Launches& launches() {
    static Launches l;
    return l;
}

// Lets the calling thread act inside another process for a while.
class InProcess {
public:
    // Remembers the current record before entering the new one and restores it in the destructor,
    // so nested uses unwind in order and an exception from fn still restores the caller's process.
    explicit InProcess(std::shared_ptr<platform::detail::ProcessRecord> record)
        : previous_(platform::detail::process_record_current()) {
        platform::detail::process_record_enter(std::move(record));
    }
    ~InProcess() { platform::detail::process_record_enter(std::move(previous_)); }
    InProcess(const InProcess&) = delete;
    InProcess& operator=(const InProcess&) = delete;

private:
    std::shared_ptr<platform::detail::ProcessRecord> previous_;
};

bool kill_requested() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.kill_requested;
}

// The world is filled in and process_running set before the thread starts, so a wait_exit or kill
// right after return sees a running process. The world is attached to the record before the thread
// enters it. argv_text is exe followed by args: exe "app" with args {"-x"} gives {"app", "-x"}.
Launch start_launch(ProgramMain program_main, LaunchOptions options, std::filesystem::path home) {
    auto state = std::make_shared<Launch::State>();
    state->record = platform::detail::process_record_new(options.working_dir);
    state->world = std::make_shared<detail::World>();
    auto& w = *state->world;
    w.options.exe = options.exe;
    w.options.args = options.args;
    w.options.home = std::move(home);
    w.options.echo_stderr = options.echo_stderr;
    w.program_main = program_main;
    w.process_running = true;
    platform::detail::process_backend_state_set(state->record, state->world);
    std::vector<std::string> argv_text{options.exe};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    w.process_thread = std::thread([record = state->record, program_main = std::move(program_main),
                                    argv_text = std::move(argv_text)]() mutable {
        platform::detail::process_record_enter(record);
        detail::process_body(std::move(program_main), std::move(argv_text));
        platform::detail::process_record_enter(nullptr);
    });
    {
        auto& l = launches();
        std::lock_guard lock(l.mutex);
        l.all.push_back(state);
    }
    return Launch(state);
}

}  // namespace

std::optional<int> Launch::wait_exit(std::chrono::milliseconds timeout) const {
    auto& w = *state_->world;
    std::unique_lock lock(w.mutex);
    // None on timeout with the process still running; exit_code is read under the same lock that
    // ended the wait.
    if (!w.changed.wait_for(lock, timeout, [&] { return !w.process_running; })) return std::nullopt;
    return w.exit_code;
}

bool Launch::running() const {
    auto& w = *state_->world;
    std::lock_guard lock(w.mutex);
    return w.process_running;
}

std::string Launch::stderr_text() const {
    auto& w = *state_->world;
    std::lock_guard lock(w.mutex);
    return w.stderr_text;
}

std::chrono::milliseconds Launch::clock() const {
    auto& w = *state_->world;
    std::lock_guard lock(w.mutex);
    return w.clock;
}

void Launch::kill() const { state_->kill_and_join(); }

// The thread's previous process comes back when fn returns or throws.
void Launch::inside(const std::function<void()>& fn) const {
    InProcess in(state_->record);
    fn();
}

Launch launch(ProgramMain program_main, LaunchOptions options) {
    // The new launch shares the main process's home, so the per-user folders are common to both.
    return start_launch(std::move(program_main), std::move(options), home());
}

std::chrono::milliseconds process_clock() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.clock;
}

// Wakes the processes in wait_while_loop_held, so lifting the hold lets them go on.
void hold_event_loops(bool held) {
    auto& l = launches();
    std::lock_guard lock(l.mutex);
    l.loops_held = held;
    l.changed.notify_all();
}

bool wait_loop_held(std::chrono::milliseconds timeout) {
    auto& l = launches();
    std::unique_lock lock(l.mutex);
    // True once at least one process is counted in waiting_in_hold, which wait_while_loop_held
    // raises and then notifies.
    return l.changed.wait_for(lock, timeout, [&] { return l.waiting_in_hold > 0; });
}

void launch_spawned_programs(bool on) {
    auto& l = launches();
    std::lock_guard lock(l.mutex);
    l.launch_spawned = on;
}

std::vector<Launch> spawned_launches() {
    auto& l = launches();
    std::lock_guard lock(l.mutex);
    return l.spawned;
}

// The registry is emptied and the switches reset under its lock, but the kills run after it is
// released, because a killed process waiting in wait_while_loop_held must take that same lock to
// leave.
void end_launches() {
    std::vector<std::shared_ptr<Launch::State>> all;
    {
        auto& l = launches();
        std::lock_guard lock(l.mutex);
        all.swap(l.all);
        l.spawned.clear();
        l.loops_held = false;
        l.launch_spawned = false;
        l.changed.notify_all();
    }
    for (auto& s : all) s->kill_and_join();
}

namespace detail {

// Returns at once when loops are not held. Otherwise the caller counts itself in waiting_in_hold
// until the hold is lifted or its process is killed; the count is lowered on both paths.
void wait_while_loop_held() {
    auto& l = launches();
    std::unique_lock lock(l.mutex);
    if (!l.loops_held) return;
    ++l.waiting_in_hold;
    l.changed.notify_all();
    // Polled, so that a kill of the waiting process ends the wait.
    while (l.loops_held) {
        l.changed.wait_for(lock, 5ms);
        if (!l.loops_held) break;
        // The registry lock is dropped while the world lock is taken, so this thread never holds
        // both at once.
        lock.unlock();
        bool killed = kill_requested();
        lock.lock();
        if (killed) {
            --l.waiting_in_hold;
            // Leaves the wait by throwing ProcessEnded carrying KILLED_STATUS.
            throw platform::detail::ProcessEnded{KILLED_STATUS};
        }
    }
    --l.waiting_in_hold;
}

// A spawn becomes a launch only when it starts this process's own executable, launch_spawned is on
// and a program_main is known. The new launch gets the same program and home, the current
// directory and args after the program path; it goes into spawned here and into all through
// start_launch.
void on_spawn(const std::string& program, const std::vector<std::string>& args) {
    auto& l = launches();
    ProgramMain program_main;
    std::filesystem::path home;
    {
        auto& w = world();
        std::lock_guard lock(w.mutex);
        if (program != w.options.exe) return;
        program_main = w.program_main;
        home = w.options.home;
    }
    {
        std::lock_guard lock(l.mutex);
        if (!l.launch_spawned || !program_main) return;
    }
    LaunchOptions options;
    options.args = args;
    options.exe = program;
    if (auto dir = current_dir()) options.working_dir = *dir;
    // start_launch takes the registry lock itself, so l.mutex must not be held across this call.
    auto started = start_launch(std::move(program_main), std::move(options), std::move(home));
    std::lock_guard lock(l.mutex);
    l.spawned.push_back(started);
}

}  // namespace detail

}  // namespace platform::sim
