// The sim's event loop and process: the program's main thread, its exit,
// standard error, spawned programs, per-user folders and the icon resource.
#include <cstdio>
#include <cstdlib>
#include <random>

#include <fmt/format.h>

#include "platform/async.h"
#include "platform/icon.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/sim/launch.h"
#include "platform/sim/world.h"

namespace platform::sim {

namespace {

constexpr std::string_view LOCAL_DATA_FOLDER_UNKNOWN = "the per-user local data folder is unknown";
constexpr std::string_view NO_ICON_RESOURCE = "the executable has no icon resource {}";
// Printed just before start aborts because a process is still running.
constexpr std::string_view ALREADY_RUNNING = "[sim] a process is already running\n";
// Printed by stop when the process thread has not ended within 10 seconds; the thread is then
// detached.
constexpr std::string_view STUCK_PROCESS = "[sim] the process did not end; its thread is left behind\n";
// A real process's end takes its workers with it. Here the previous
// process ended without waiting for them, so the next one waits (within the
// bound) until they have left before the previous world goes: none of them
// then reads a world that is gone or acts in the new process.
constexpr auto WORKERS_LEAVE_BOUND = std::chrono::seconds(10);
constexpr std::string_view STUCK_WORKER = "[sim] a worker of the previous process is still busy\n";

// Hooks are appended without a lock and run by start in registration order, so they should be
// registered before any process starts.
std::vector<std::function<void()>>& start_hooks() {
    static std::vector<std::function<void()>> hooks;
    return hooks;
}

// Two random_device draws are joined into the folder name under the system temp folder. The folder
// is created here and is not removed by this file.
std::filesystem::path fresh_home() {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("quillo-sim-" + std::to_string(rd()) + std::to_string(rd()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Handles and tasks of the previous process are swapped into locals declared before the
// lock_guard. They are therefore destroyed after the lock is released, so their destructors run
// without world().mutex held. process_running is left alone; start sets it afterwards.
void reset_world(StartOptions options) {
    auto& w = detail::world();
    std::deque<std::function<void()>> old_queue;
    std::vector<std::shared_ptr<native::WindowHandle>> old_windows;
    std::vector<std::shared_ptr<native::TrayHandle>> old_trays;
    std::lock_guard lock(w.mutex);
    old_queue.swap(w.queue);
    old_windows.swap(w.windows);
    old_trays.swap(w.trays);
    w.loop_running = w.loop_busy = w.loop_ended = w.quit_requested = w.kill_requested = false;
    w.quit_code = w.kill_code = 0;
    w.options = std::move(options);
    w.exit_code.reset();
    w.stderr_text.clear();
    w.spawned.clear();
    w.clock = {};
}

}  // namespace

namespace detail {

// Without a per-process state, the single static World is used.
World& world() {
    // A process started beside the main one keeps its world in its record.
    if (auto own = platform::detail::process_backend_state()) return *static_cast<World*>(own.get());
    static World main_world;
    return main_world;
}

// argv holds pointers into argv_text's own buffers and ends with nullptr, as a C argv does;
// argv_text lives for the whole call. A ProcessEnded from process_exit or from a killed loop
// supplies the code. An exit code already set by process_exit is kept, so the first exit wins.
// Clearing process_running and notifying wakes stop, wait_exit and wait_idle. Queued tasks are
// swapped out and destroyed after the lock is released.
void process_body(ProgramMain program_main, std::vector<std::string> argv_text) {
    std::vector<char*> argv;
    for (auto& a : argv_text) argv.push_back(a.data());
    argv.push_back(nullptr);
    int code;
    try {
        code = program_main(static_cast<int>(argv_text.size()), argv.data());
    } catch (const platform::detail::ProcessEnded& e) {
        code = e.code;
    }
    auto& w = world();
    std::deque<std::function<void()>> dropped;
    std::lock_guard lock(w.mutex);
    if (!w.exit_code) w.exit_code = code;
    w.process_running = false;
    w.loop_ended = true;
    dropped.swap(w.queue);
    w.changed.notify_all();
}

// One fault table shared by all processes; stop clears any unused entries.
Faults& faults() {
    static Faults f;
    return f;
}

// False once the loop has ended or the process is no longer running.
bool post(std::function<void()> task) { return native::loop_post(std::move(task)); }

}  // namespace detail

// Order matters: the previous thread is joined and async workers drained first, then the world is
// reset, then the hooks run. Only then is process_running set, so any task posted before the
// thread starts is accepted and waits in the queue. argv_text is built before options is moved
// away. Example: exe "/opt/quillo/quillo" with args {"--x"} gives argc 2.
void start(ProgramMain program_main, StartOptions options) {
    auto& w = detail::world();
    {
        std::lock_guard lock(w.mutex);
        if (w.process_running) {
            std::fputs(std::string(ALREADY_RUNNING).c_str(), stderr);
            std::abort();
        }
    }
    if (w.process_thread.joinable()) w.process_thread.join();
    // On timeout a warning is printed and the start goes on regardless.
    if (!platform::detail::async_runtime_restart(WORKERS_LEAVE_BOUND))
        std::fputs(std::string(STUCK_WORKER).c_str(), stderr);
    if (options.home.empty()) options.home = fresh_home();
    std::vector<std::string> argv_text{options.exe};
    argv_text.insert(argv_text.end(), options.args.begin(), options.args.end());
    reset_world(std::move(options));
    platform::detail::process_reset();
    for (auto& hook : start_hooks()) hook();
    {
        std::lock_guard lock(w.mutex);
        w.process_running = true;
    }
    w.program_main = program_main;
    w.process_thread = std::thread(detail::process_body, std::move(program_main), std::move(argv_text));
}

// Kill is requested with KILLED_STATUS; loop_run throws ProcessEnded at its next wake, unwinding
// the main thread. If the thread has not ended within 10 seconds, it is detached instead of
// joined. The unused faults are cleared whether or not a process was running.
void stop() {
    auto& w = detail::world();
    {
        std::unique_lock lock(w.mutex);
        if (w.process_running) {
            w.kill_requested = true;
            w.kill_code = KILLED_STATUS;
            w.changed.notify_all();
            if (!w.changed.wait_for(lock, 10s, [&] { return !w.process_running; })) {
                std::fputs(std::string(STUCK_PROCESS).c_str(), stderr);
                lock.unlock();
                w.process_thread.detach();
            }
        }
    }
    if (w.process_thread.joinable()) w.process_thread.join();
    if (!platform::detail::async_runtime_restart(WORKERS_LEAVE_BOUND))
        std::fputs(std::string(STUCK_WORKER).c_str(), stderr);
    auto& f = detail::faults();
    std::lock_guard lock(f.mutex);
    f.window_build.clear();
    f.tray_build.reset();
    f.menu_item.clear();
}

// Idle means the loop is already inside loop_run with an empty queue and no task in flight. Before
// loop_run starts, loop_running is false, so the wait continues. A process that has ended also
// satisfies the wait.
bool wait_idle(std::chrono::milliseconds timeout) {
    auto& w = detail::world();
    std::unique_lock lock(w.mutex);
    return w.changed.wait_for(lock, timeout, [&] {
        return !w.process_running || (w.loop_running && w.queue.empty() && !w.loop_busy);
    });
}

// The thread is joined after process_running drops, so process_body has finished by the time
// exit_code is read.
std::optional<int> wait_exit(std::chrono::milliseconds timeout) {
    auto& w = detail::world();
    {
        std::unique_lock lock(w.mutex);
        if (!w.changed.wait_for(lock, timeout, [&] { return !w.process_running; })) return std::nullopt;
    }
    if (w.process_thread.joinable()) w.process_thread.join();
    std::lock_guard lock(w.mutex);
    return w.exit_code;
}

bool running() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.process_running;
}

void on_process_start(std::function<void()> fn) { start_hooks().push_back(std::move(fn)); }

std::filesystem::path home() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.options.home;
}

std::string stderr_text() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.stderr_text;
}

// Splits on '\n'. Examples: "a\nb" gives {"a","b"}; "a\n" gives {"a"}; "a\n\nb" gives
// {"a","","b"}; empty text gives no lines.
std::vector<std::string> stderr_lines() {
    std::string text = stderr_text();
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return lines;
}

std::vector<Spawned> spawned() {
    auto& w = detail::world();
    std::lock_guard lock(w.mutex);
    return w.spawned;
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

Status loop_init() {
    sim::detail::wait_while_loop_held();
    return ok();
}

// loop_running is set and notified so that wait_idle can see the loop. Kill is checked before quit
// and before the queue, so a kill wins over both. The ProcessEnded it throws is unwound with the
// unique_lock releasing the mutex. Tasks run unlocked, so they can post or touch the world.
// loop_busy keeps wait_idle from reporting idle while the last task runs. On quit, the remaining
// queued tasks are dropped.
int loop_run() {
    auto& w = world();
    std::unique_lock lock(w.mutex);
    w.loop_running = true;
    w.changed.notify_all();
    for (;;) {
        w.changed.wait(lock, [&] { return w.quit_requested || w.kill_requested || !w.queue.empty(); });
        if (w.kill_requested) {
            int code = w.kill_code;
            w.loop_running = false;
            w.loop_ended = true;
            throw platform::detail::ProcessEnded{code};
        }
        if (w.quit_requested) break;
        auto task = std::move(w.queue.front());
        w.queue.pop_front();
        w.loop_busy = true;
        lock.unlock();
        try {
            task();
            // Resetting task destroys its captures before relocking, so their destructors run
            // without the lock.
            task = nullptr;
        } catch (...) {
            task = nullptr;
            lock.lock();
            w.loop_busy = false;
            w.loop_running = false;
            w.loop_ended = true;
            w.changed.notify_all();
            throw;
        }
        lock.lock();
        w.loop_busy = false;
        w.changed.notify_all();
    }
    w.loop_running = false;
    w.loop_ended = true;
    std::deque<std::function<void()>> dropped;
    dropped.swap(w.queue);
    w.changed.notify_all();
    int code = w.quit_code;
    // Unlocking explicitly before return means the dropped tasks are destroyed after the lock is
    // released.
    lock.unlock();
    return code;
}

// Only the first request counts. Example: loop_quit(3) then loop_quit(5) makes loop_run return 3.
// The flag is cleared only by reset_world at the next start.
void loop_quit(int code) {
    auto& w = world();
    std::lock_guard lock(w.mutex);
    if (w.quit_requested) return;
    w.quit_requested = true;
    w.quit_code = code;
    w.changed.notify_all();
}

// Tasks posted after start but before loop_run begins are kept in the queue until the loop runs.
bool loop_post(std::function<void()> task) {
    auto& w = world();
    std::lock_guard lock(w.mutex);
    if (w.loop_ended || !w.process_running) return false;
    w.queue.push_back(std::move(task));
    w.changed.notify_all();
    return true;
}

void stderr_write(std::string_view text) {
    auto& w = world();
    bool echo;
    {
        std::lock_guard lock(w.mutex);
        w.stderr_text.append(text);
        echo = w.options.echo_stderr;
    }
    // The echo happens outside the lock, so a slow write to stderr does not hold up other users of
    // the world.
    if (echo) std::fwrite(text.data(), 1, text.size(), stderr);
}

// A simulated process gets the arguments it was launched with as they are.
std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

// The exit code is written only if unset, so the first exit's code is the one reported. The kill
// flag makes the main thread's loop throw at its next wake, while the calling thread throws now.
[[noreturn]] void process_exit(int code) {
    auto& w = world();
    {
        std::lock_guard lock(w.mutex);
        if (!w.exit_code) w.exit_code = code;
        // The main thread unwinds at its next turn of the loop; this thread
        // unwinds now.
        w.kill_requested = true;
        w.kill_code = code;
        w.changed.notify_all();
    }
    throw platform::detail::ProcessEnded{code};
}

Result<std::string> current_exe() {
    auto& w = world();
    std::lock_guard lock(w.mutex);
    return w.options.exe;
}

Status process_spawn(const std::string& program, const std::vector<std::string>& args) {
    auto& w = world();
    {
        std::lock_guard lock(w.mutex);
        w.spawned.push_back({program, args});
    }
    // The spawn is recorded under the lock, and on_spawn is called after the lock is released.
    sim::detail::on_spawn(program, args);
    return ok();
}

Result<std::string> user_config_base() {
    auto& w = world();
    std::lock_guard lock(w.mutex);
    return (w.options.home / ".config").string();
}

// Example: home /tmp/h gives /tmp/h/.local/share, unless the option marks the folder as unknown.
Result<std::string> user_data_base() {
    auto& w = world();
    std::lock_guard lock(w.mutex);
    if (w.options.local_data_folder_unknown) return fail(std::string(sim::LOCAL_DATA_FOLDER_UNKNOWN));
    return (w.options.home / ".local" / "share").string();
}

// The sim decodes no image format: the picture is a fixed pattern seeded by
// the resource's bytes, with no alpha of its own and a round mask, so the
// icon rules (metrics fallback, alpha from the mask, channel order) apply as
// they do to a real icon.
Result<Image> load_default_window_icon() {
    auto resource = program_resource(DEFAULT_ICON_RESOURCE_ID);
    if (resource.empty()) return fail(fmt::format(fmt::runtime(sim::NO_ICON_RESOURCE), DEFAULT_ICON_RESOURCE_ID));
    int mw, mh;
    {
        auto& w = world();
        std::lock_guard lock(w.mutex);
        mw = w.options.icon_metric_width;
        mh = w.options.icon_metric_height;
    }
    // Each image byte cycles through the resource bytes by its offset; alpha is left at 0.
    std::uint32_t width = icon_dimension_from_metric(mw), height = icon_dimension_from_metric(mh);
    std::vector<std::uint8_t> bgra(std::size_t{width} * height * 4), mask(bgra.size());
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            std::size_t p = (std::size_t{y} * width + x) * 4;
            bgra[p + 0] = resource[(p + 0) % resource.size()];
            bgra[p + 1] = resource[(p + 1) % resource.size()];
            bgra[p + 2] = resource[(p + 2) % resource.size()];
            bgra[p + 3] = 0;
            // Offsets are measured from the pixel centre; the test is an ellipse and a circle for
            // a square icon. Example for 32x32: pixel (0,0) gives 15.5²+15.5² = 480.5 > 256, so it
            // is masked (255). Pixel (16,16) gives 0.5 > 0 squared sum of 0.5, so it is inside
            // (0). Only the mask's first three channels are written.
            double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
            bool inside = dx * dx + dy * dy <= (width / 2.0) * (height / 2.0);
            std::uint8_t m = inside ? 0 : 255;
            mask[p] = mask[p + 1] = mask[p + 2] = m;
        }
    return icon_image_from_bgra(std::move(bgra), mask, width, height);
}

}  // namespace platform::native
