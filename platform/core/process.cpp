// The process: start-up, arguments, standard error, exit and the process-end
// hooks. The OS side is native::process_arguments / stderr_write /
// process_exit / current_exe / process_spawn.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "platform/core/ui_thread.h"
#include "platform/fs.h"
#include "platform/native_file.h"
#include "platform/native.h"
#include "platform/path.h"
#include "platform/process.h"

namespace platform {

namespace {

constexpr std::string_view MAIN_THREAD_NAME = "main";
constexpr std::string_view FATAL_REPORT = "fatal error: {} (at {}:{})\n";
constexpr std::string_view UNHANDLED_REPORT = "fatal error: unhandled exception in the main function: {}\n";
constexpr int FATAL_EXIT_CODE = 101;

}  // namespace

namespace detail {

struct ProcessRecord {
    std::mutex mutex;
    std::vector<std::string> args;
    std::vector<std::function<void()>> hooks;
    // The main thread's id, read on every hop to the UI thread.
    std::atomic<std::thread::id> ui_thread_id{};
    std::optional<std::string> working_dir;  // set for the in-process backend's records
    std::shared_ptr<void> backend;
};

}  // namespace detail

namespace {

// The calling thread's record, held through a plain pointer: with mingw-w64's
// emulated thread-local storage the destructor of a thread_local object can
// run after its storage was freed, so none is kept in one. A thread that
// enters a record leaves it (enters null) before it ends.
thread_local std::shared_ptr<detail::ProcessRecord>* current_record = nullptr;

detail::ProcessRecord& globals() {
    static detail::ProcessRecord default_record;
    return current_record ? **current_record : default_record;
}

}  // namespace

namespace detail {

void set_ui_thread() { globals().ui_thread_id.store(std::this_thread::get_id()); }
bool on_ui_thread() { return globals().ui_thread_id.load() == std::this_thread::get_id(); }

std::shared_ptr<ProcessRecord> process_record_new(std::string working_dir) {
    auto record = std::make_shared<ProcessRecord>();
    record->working_dir = std::move(working_dir);
    return record;
}

std::shared_ptr<ProcessRecord> process_record_current() { return current_record ? *current_record : nullptr; }

void process_record_enter(std::shared_ptr<ProcessRecord> record) {
    if (!record) {
        delete current_record;
        current_record = nullptr;
    } else if (current_record) {
        *current_record = std::move(record);
    } else {
        current_record = new std::shared_ptr<ProcessRecord>(std::move(record));
    }
}

std::shared_ptr<void> process_backend_state() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    return g.backend;
}

void process_backend_state_set(const std::shared_ptr<ProcessRecord>& record, std::shared_ptr<void> state) {
    std::lock_guard lock(record->mutex);
    record->backend = std::move(state);
}

void at_process_end(std::function<void()> fn) {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.hooks.push_back(std::move(fn));
}

void run_process_end_hooks() {
    std::vector<std::function<void()>> hooks;
    {
        auto& g = globals();
        std::lock_guard lock(g.mutex);
        hooks.swap(g.hooks);
    }
    for (auto it = hooks.rbegin(); it != hooks.rend(); ++it) (*it)();
}

void process_reset() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    g.args.clear();
    g.hooks.clear();
    g.ui_thread_id.store(std::thread::id{});
}

}  // namespace detail

[[noreturn]] void fatal(std::string text, const char* where, int line) {
    stderr_print(fmt::format(fmt::runtime(FATAL_REPORT), text, path_file_name(where), line));
    process_exit(FATAL_EXIT_CODE);
}

int program_startup(std::function<void()> main_fn, int argc, char** argv) {
    {
        auto& g = globals();
        std::lock_guard lock(g.mutex);
        g.args = native::process_arguments(argc, argv);
    }
    pthread_setname_np(pthread_self(), std::string(MAIN_THREAD_NAME).c_str());
    detail::set_ui_thread();
    int code = 0;
    try {
        main_fn();
    } catch (const detail::ProcessEnded& e) {
        // Ended by process_exit (hooks already ran) or by the in-process
        // backend stopping it (they run now).
        detail::run_process_end_hooks();
        return e.code;
    } catch (const std::exception& e) {
        stderr_print(fmt::format(fmt::runtime(UNHANDLED_REPORT), e.what()));
        code = FATAL_EXIT_CODE;
    } catch (...) {
        stderr_print(fmt::format(fmt::runtime(UNHANDLED_REPORT), "unknown exception"));
        code = FATAL_EXIT_CODE;
    }
    detail::run_process_end_hooks();
    return code;
}

std::vector<std::string> process_args() {
    auto& g = globals();
    std::lock_guard lock(g.mutex);
    return g.args;
}

void stderr_print(std::string_view text) { native::stderr_write(text); }

[[noreturn]] void process_exit(int code) {
    detail::run_process_end_hooks();
    native::process_exit(code);
}

Result<std::string> current_exe() { return native::current_exe(); }

Result<std::string> current_dir() {
    {
        auto& g = globals();
        std::lock_guard lock(g.mutex);
        if (g.working_dir) return *g.working_dir;
    }
    std::error_code ec;
    auto dir = std::filesystem::current_path(ec);
    if (ec) return fail(native::error_code_message(ec));
    return path_text(dir);
}

Status process_spawn(const std::string& program, const std::vector<std::string>& args) {
    return native::process_spawn(program, args);
}

}  // namespace platform
