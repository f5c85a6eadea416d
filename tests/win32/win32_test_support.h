// What the Windows backend's tests share: starting a helper process of this
// folder and waiting for it, and waiting for a state.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace win32_test {

// The folder of the running test program.
inline std::wstring program_folder() {
    std::wstring path(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    path.resize(n);
    return path.substr(0, path.find_last_of(L'\\'));
}

inline std::wstring helper_path() { return program_folder() + L"\\win32_test_helper.exe"; }

struct Child {
    HANDLE process = nullptr;
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept : process(std::exchange(o.process, nullptr)) {}
    Child& operator=(Child&& o) noexcept {
        std::swap(process, o.process);
        return *this;
    }
    ~Child() {
        if (!process) return;
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT) TerminateProcess(process, 99);
        CloseHandle(process);
    }
    // The exit code once the process has ended (a generous bound, so that a
    // hanging helper fails the test instead of blocking the run).
    std::optional<DWORD> wait() {
        if (WaitForSingleObject(process, 120000) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(process, &code);
        return code;
    }
    void kill() { TerminateProcess(process, 98), WaitForSingleObject(process, INFINITE); }
};

// Starts the helper with the command-line tail as given, in the folder.
inline Child start_helper(const std::wstring& tail, const std::wstring& folder = L"") {
    std::wstring exe = helper_path();
    std::wstring line = L"\"" + exe + L"\" " + tail;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    Child child;
    if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       folder.empty() ? nullptr : folder.c_str(), &si, &pi)) {
        CloseHandle(pi.hThread);
        child.process = pi.hProcess;
    }
    return child;
}

// The event a helper started as "first <identifier>" sets once its
// instance window is complete (styles included) and taking messages.
inline std::wstring first_ready_event(const std::wstring& identifier) { return L"quillo-test-ready-" + identifier; }

// Waits until the condition holds; false after a generous bound.
inline bool wait_for(const std::function<bool()>& condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace win32_test
