// The real program under wine with the stand-in engine beside it
// (tests/win32/engine): it starts as a user's start would, builds its main
// window and the hidden quick-capture window on one environment and puts
// its icon in the notification area; its page calls reach the bridge over
// both transports and are judged by the document that made them; and a
// pick of "Quit" in the tray's menu ends it.
//
// The program (quillo.exe) and the stand-in are in this check's folder;
// the stand-in's log is a file of that folder, read here.
#include <windows.h>
// (keep: after <windows.h>)
#include <shlobj.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/win32/engine/stand_in_control.h"

namespace {

constexpr UINT WM_TRAY_CALLBACK = WM_APP + 2;  // the tray's callback message (platform/win32/tray.cpp)
constexpr const wchar_t* TRAY_CLASS = L"QuilloTrayWindow";
constexpr const wchar_t* FRAME_CLASS = L"QuilloWindow";
constexpr const wchar_t* MENU_CLASS = L"#32768";
const std::string PAGE = "http://127.0.0.1:47801/";
const std::string CALL_FIELD = "http://ipc.localhost/plugin%253Aapp%257Cversion";

std::wstring folder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), DWORD(path.size())));
    return path.substr(0, path.find_last_of(L'\\'));
}

// Waits for a state; a bound only a fault reaches.
bool wait_for(const std::function<bool()>& condition) {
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
std::vector<HWND> windows_of(DWORD pid, const wchar_t* window_class) {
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

class Program {
public:
    // The command-line tail after the program's path.
    explicit Program(const std::wstring& arguments = L"")
        : log_file_(folder() + L"\\quillo_start_check.log"), engine_(log_file_) {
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

// Picks "Quit Quillo", the last item of the tray's menu, and waits for the end.
void quit_from_tray(const Program& program) {
    const auto tray = windows_of(program.pid(), TRAY_CLASS);
    ASSERT_FALSE(tray.empty()) << "the program has no tray window";
    PostMessageW(tray.front(), WM_TRAY_CALLBACK, 0, WM_RBUTTONUP);
    std::vector<HWND> menus;
    ASSERT_TRUE(wait_for([&] {
        menus = windows_of(program.pid(), MENU_CLASS);
        std::erase_if(menus, [](HWND m) { return !IsWindowVisible(m); });
        return !menus.empty();
    })) << "the tray's menu never opened";
    PostMessageW(menus.front(), WM_KEYDOWN, VK_UP, 0);
    PostMessageW(menus.front(), WM_KEYDOWN, VK_RETURN, 0);
    auto code = program.exit_code(90000);
    ASSERT_TRUE(code) << "the program did not end after Quit";
    EXPECT_EQ(*code, 0u);
}

TEST(QuilloStart, BuildsBothWindowsAndTheTrayAnswersItsPagesAndQuitsFromTheTray) {
    Program program;
    ASSERT_TRUE(program.started()) << "quillo.exe could not be started (error " << GetLastError() << ")";

    // Both windows, on one environment of the profile folder, each loading
    // its page of the front end.
    ASSERT_TRUE(program.logs("view 2: loaded " + PAGE)) << program.log();
    ASSERT_TRUE(program.logs("view 1: loaded " + PAGE)) << program.log();
    const std::string log = program.log();
    const auto environments = stand_in::lines_with(log, ": created browser-folder=");
    ASSERT_EQ(environments.size(), 1u) << log;
    EXPECT_NE(environments[0].find("browser-folder=(null)"), std::string::npos) << environments[0];
    EXPECT_NE(environments[0].find(" folder=C:\\"), std::string::npos) << "the profile folder is given";
    EXPECT_NE(environments[0].find("\\app.torvane.desktop "), std::string::npos) << environments[0];
    EXPECT_EQ(stand_in::lines_with(log, ": created parent=").size(), 2u) << log;
    EXPECT_EQ(stand_in::lines_with(log, "title=Quick%20capture").size(), 1u) << log;
    // The quick-capture window is hidden: its page is told so.
    EXPECT_TRUE(program.logs("view 2: put_IsVisible 0")) << program.log();

    std::vector<HWND> tray, frames;
    ASSERT_TRUE(wait_for([&] { return !(tray = windows_of(program.pid(), TRAY_CLASS)).empty(); }))
        << "the tray's window was never made";
    frames = windows_of(program.pid(), FRAME_CLASS);
    EXPECT_EQ(frames.size(), 2u);
    EXPECT_TRUE(wait_for([&] {
        for (HWND f : windows_of(program.pid(), FRAME_CLASS))
            if (IsWindowVisible(f)) return true;
        return false;
    })) << "the main window was never shown";

    // A call of the front-end page over the IPC origin, with the run's key.
    for (const std::string& h : {std::string("Content-Type: application/json"), std::string("Shell-Callback: 11"),
                                 std::string("Shell-Error: 12"), std::string("Shell-Invoke-Key: @KEY@")})
        ASSERT_TRUE(program.engine().command("header " + h));
    std::string seen = program.run("request 1 page POST " + CALL_FIELD + " {}", "from " + PAGE + ": answered");
    EXPECT_NE(seen.find("answered 200"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Shell-Response:%20ok"), std::string::npos) << seen;

    // The same call from a frame of another site in that page is judged by
    // the frame's own address, not the page's.
    program.run("frame 1 https://widget.example/embed", "frame https://widget.example/embed: ");
    if (stand_in::lines_with(program.log(), "frame https://widget.example/embed: loaded").size() == 1) {
        for (const std::string& h : {std::string("Content-Type: application/json"), std::string("Shell-Callback: 13"),
                                     std::string("Shell-Error: 14"), std::string("Shell-Invoke-Key: @KEY@")})
            ASSERT_TRUE(program.engine().command("header " + h));
        seen = program.run("request 1 https://widget.example/embed POST " + CALL_FIELD + " {}", ": answered");
        EXPECT_NE(seen.find("Shell-Response:%20error"), std::string::npos) << seen;
        EXPECT_NE(seen.find("not%20allowed%20by%20ACL"), std::string::npos) << seen;
    }

    // Over web messages: the answer is a script in the page.
    const std::string envelope =
        "{\"cmd\":\"plugin:app|version\",\"callback\":21,\"error\":22,\"payload\":{},"
        "\"options\":{\"customProtocolIpcBlocked\":true},\"__SHELL_INVOKE_KEY__\":\"@KEY@\"}";
    seen = program.run("message 1 page " + envelope, "ExecuteScript");
    EXPECT_NE(seen.find("runCallback(21"), std::string::npos) << seen;

    quit_from_tray(program);
}

// The window-state file of the program's configuration folder, put in place
// for a run and the one found there put back afterwards.
class StateFile {
public:
    StateFile() {
        PWSTR roaming = nullptr;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming))) {
            folder_ = std::wstring(roaming) + L"\\app.torvane.desktop";
            CoTaskMemFree(roaming);
        }
        path_ = folder_ + L"\\.window-state.json";
        kept_ = read();
        DeleteFileW(path_.c_str());
    }
    ~StateFile() {
        DeleteFileW(path_.c_str());
        if (kept_) write(*kept_);
    }
    std::optional<std::string> read() const {
        std::ifstream in(path_.c_str(), std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void write(const std::string& text) const {
        CreateDirectoryW(folder_.c_str(), nullptr);
        std::ofstream(path_.c_str(), std::ios::binary) << text;
    }

private:
    std::wstring folder_, path_;
    std::optional<std::string> kept_;
};

bool foreground_is(DWORD pid) {
    DWORD owner = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &owner);
    return owner == pid;
}

// A launch-at-login start with a saved maximized or full-screen main window:
// the window gets its saved state without being shown or activated, and the
// state is written back at the quit.
TEST(QuilloStart, AHiddenStartStaysHiddenAndInactiveWhateverTheSavedState) {
    struct Saved {
        const char* fields;  // the record's two flags
        const char* kept;    // what the file holds again after the quit
    };
    for (const Saved& saved : {Saved{"\"maximized\": true, \"fullscreen\": false", "\"maximized\": true"},
                               Saved{"\"maximized\": false, \"fullscreen\": true", "\"fullscreen\": true"}}) {
        SCOPED_TRACE(saved.fields);
        StateFile file;
        file.write(std::string("{\"main\": {\"width\": 1200, \"height\": 700, \"x\": 40, \"y\": 30, "
                               "\"prev_x\": 20, \"prev_y\": 10, ") +
                   saved.fields + ", \"visible\": true, \"decorated\": true}}");
        Program program(L"--hidden");
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.logs("view 2: loaded " + PAGE)) << program.log();
        ASSERT_TRUE(program.logs("view 1: loaded " + PAGE)) << program.log();
        ASSERT_TRUE(wait_for([&] { return !windows_of(program.pid(), TRAY_CLASS).empty(); }));
        for (HWND frame : windows_of(program.pid(), FRAME_CLASS)) EXPECT_FALSE(IsWindowVisible(frame));
        EXPECT_FALSE(foreground_is(program.pid())) << "the hidden start took the foreground";
        quit_from_tray(program);
        const auto written = file.read();
        ASSERT_TRUE(written);
        EXPECT_NE(written->find(saved.kept), std::string::npos) << *written;
    }
}

// A first run that nothing moves: the window's first showing is no move, so
// the record written at the quit has no earlier place.
TEST(QuilloStart, AQuitThroughTheTrayAfterAFirstRunWritesNoEarlierPlace) {
    StateFile file;
    Program program;
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.logs("view 1: loaded " + PAGE)) << program.log();
    ASSERT_TRUE(wait_for([&] {
        for (HWND f : windows_of(program.pid(), FRAME_CLASS))
            if (IsWindowVisible(f)) return true;
        return false;
    })) << "the main window was never shown";
    quit_from_tray(program);
    const auto written = file.read();
    ASSERT_TRUE(written) << "no window-state file was written";
    EXPECT_NE(written->find("\"prev_x\": 0,"), std::string::npos) << *written;
    EXPECT_NE(written->find("\"prev_y\": 0,"), std::string::npos) << *written;
}

}  // namespace
