// Starting the real program (quillo.exe, copied into the stand-in engine's
// folder by the build) from a check of that folder, with the stand-in's log
// in a file of the folder, and looking at what it made: its engine's log,
// its top-level windows, its end.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/engine/stand_in_control.h"

namespace quillo_program {

inline constexpr UINT WM_TRAY_CALLBACK = WM_APP + 2;  // the tray's callback message (platform/win32/tray.cpp)
inline constexpr const wchar_t* TRAY_CLASS = L"QuilloTrayWindow";
inline constexpr const wchar_t* FRAME_CLASS = L"QuilloWindow";
inline constexpr const wchar_t* MENU_CLASS = L"#32768";
inline const std::string PAGE = "http://127.0.0.1:47801/";
// The version call of the app group, as a field of a stand-in command.
inline const std::string CALL_FIELD = "http://ipc.localhost/plugin%253Aapp%257Cversion";

// This check's folder, which holds the program and the stand-in.
inline std::wstring folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

// Waits for a state; a bound only a fault reaches.
inline bool wait_for(const std::function<bool()>& condition) {
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > bound) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

struct Windows {
    DWORD pid;
    const wchar_t* window_class;
    std::vector<HWND> found;
};

// The top-level windows of the process of that class.
inline std::vector<HWND> windows_of(DWORD pid, const wchar_t* window_class) {
    Windows search{pid, window_class, {}};
    EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Windows*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(hwnd, &owner);
            wchar_t name[64] = {};
            GetClassNameW(hwnd, name, 64);
            if (owner == s->pid && wcscmp(name, s->window_class) == 0) s->found.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program, started with the arguments given (a command-line tail) and
// its stand-in's log in <folder>\\<log name>.
class Program {
public:
    explicit Program(const std::wstring& log_name, const std::wstring& arguments = L"")
        : log_file_(folder() + L"\\" + log_name), engine_(log_file_) {
        DeleteFileW(log_file_.c_str());
        SetEnvironmentVariableW(L"QUILLO_STAND_IN_LOG", log_file_.c_str());
        std::wstring exe = folder() + L"\\quillo.exe";
        std::wstring line = L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        if (CreateProcessW(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder().c_str(), &si,
                           &info_))
            CloseHandle(info_.hThread);
    }
    ~Program() {
        if (!info_.hProcess) return;
        if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
        CloseHandle(info_.hProcess);
    }
    bool started() const { return info_.hProcess != nullptr; }
    DWORD pid() const { return info_.dwProcessId; }
    const stand_in::Remote& engine() const { return engine_; }
    std::string log() const { return engine_.log(); }
    // Waits until the log holds the text, from the position on.
    bool logs(const std::string& text, std::size_t from = 0) const {
        return wait_for([&] {
            const std::string l = log();
            return l.size() > from && l.find(text, from) != std::string::npos;
        });
    }
    // Runs a command in the program's engine and returns what followed it,
    // once that holds the needle.
    std::string run(const std::string& command, const std::string& needle) const {
        const std::size_t from = log().size();
        EXPECT_TRUE(engine_.command(command)) << command;
        EXPECT_TRUE(logs(needle, from)) << command << "\n" << log().substr(from);
        return log().substr(from);
    }
    std::optional<DWORD> exit_code(DWORD wait_ms) const {
        if (WaitForSingleObject(info_.hProcess, wait_ms) != WAIT_OBJECT_0) return std::nullopt;
        DWORD code = 0;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }

private:
    std::wstring log_file_;
    stand_in::Remote engine_;
    PROCESS_INFORMATION info_{};
};

// Picks "Quit", the last item of the tray's menu, as a user would with the
// keyboard once the menu is open. False when the menu never opened.
inline bool quit_from_tray(const Program& program) {
    const auto tray = windows_of(program.pid(), TRAY_CLASS);
    if (tray.empty()) return false;
    PostMessageW(tray.front(), WM_TRAY_CALLBACK, 0, WM_RBUTTONUP);
    std::vector<HWND> menus;
    if (!wait_for([&] {
            menus = windows_of(program.pid(), MENU_CLASS);
            std::erase_if(menus, [](HWND m) { return !IsWindowVisible(m); });
            return !menus.empty();
        }))
        return false;
    PostMessageW(menus.front(), WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menus.front(), WM_KEYDOWN, VK_RETURN, 0);
    return true;
}

}  // namespace quillo_program
