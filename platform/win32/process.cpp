// The process operations of the native seam on Windows: the arguments,
// standard error, exit, the executable's path and starting a program.
#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_backend.h"
// (keep: after <windows.h>)
#include <shellapi.h>

namespace platform {
namespace {

// One argument as the C run time's command-line parser reads it back:
// quoted when empty or holding blanks or quotes, backslashes doubled before
// a quote.
std::wstring quote_argument(const std::wstring& arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') out.append(backslashes * 2 + 1, L'\\');
        else out.append(backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

namespace native {

std::vector<std::string> process_arguments(int argc, char** argv) {
    // The C run time's argv went through the ANSI code page, which turns
    // every letter outside it into another or into '?'; the command line
    // itself is UTF-16. Only a parse that fails for want of memory leaves
    // the narrow argv.
    int count = 0;
    LPWSTR* units = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!units) return {argv, argv + argc};
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) args.push_back(win32::narrow(units[i]));
    LocalFree(units);
    return args;
}

void stderr_write(std::string_view text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (!err || err == INVALID_HANDLE_VALUE) return;  // no console: the text goes nowhere
    while (!text.empty()) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
        if (!WriteFile(err, text.data(), chunk, &written, nullptr) || written == 0) return;
        text.remove_prefix(written);
    }
}

// The process-end hooks have run: the process ends now, with whatever its
// other threads are doing (a worker inside a transfer, one waiting for a
// lock). Static objects are not destroyed under threads that still use them.
[[noreturn]] void process_exit(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

Result<std::string> current_exe() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::unexpected(win32::last_error());
        if (n < path.size()) {
            path.resize(n);
            return win32::narrow(path);
        }
        if (path.size() >= 32768) return std::unexpected(win32::system_error(ERROR_INSUFFICIENT_BUFFER));
        path.resize(path.size() * 2);
    }
}

Status process_spawn(const std::string& program, const std::vector<std::string>& args) {
    std::wstring exe = win32::wide(program);
    std::wstring line = quote_argument(exe);
    for (const auto& a : args) line += L" " + quote_argument(win32::wide(a));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return std::unexpected(win32::last_error());
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return ok();
}

}  // namespace native
}  // namespace platform
