// The process operations of the native seam for POSIX desktops: standard
// error, exit, the executable's path and starting a program.
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "platform/native.h"

extern char** environ;

namespace platform::native {

namespace {
constexpr const char* SELF_EXE = "/proc/self/exe";
std::string errno_text(int e) { return std::generic_category().message(e); }
}  // namespace

void stderr_write(std::string_view text) {
    while (!text.empty()) {
        auto n = ::write(STDERR_FILENO, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // standard error is gone: nothing to report to
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

// The process-end hooks have run: the process ends now, with whatever its
// other threads are doing (a worker inside a transfer, one waiting for a
// lock). Static objects are not destroyed under threads that still use them.
[[noreturn]] void process_exit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

Result<std::string> current_exe() {
    std::string path(4096, '\0');
    auto n = ::readlink(SELF_EXE, path.data(), path.size());
    if (n < 0) return fail(errno_text(errno));
    if (static_cast<std::size_t>(n) == path.size()) return fail(errno_text(ENAMETOOLONG));
    path.resize(static_cast<std::size_t>(n));
    return path;
}

Status process_spawn(const std::string& program, const std::vector<std::string>& args) {
    std::vector<std::string> storage{program};
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : storage) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)) return fail(errno_text(rc));
    return ok();
}

}  // namespace platform::native
