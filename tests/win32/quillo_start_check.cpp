// The real program under wine with the stand-in engine beside it
// (tests/win32/engine): it starts as a user's start would, builds its main
// window and the hidden quick-capture window on one environment and puts
// its icon in the notification area; its page calls reach the bridge over
// both transports and are judged by the document that made them; and a
// pick of "Quit" in the tray's menu ends it.
//
// The program (quillo.exe) and the stand-in are in this check's folder;
// the stand-in's log is a file of that folder, read here.
#include "tests/win32/quillo_program.h"
// (keep: after <windows.h>)
#include <shlobj.h>

#include <fstream>
#include <iterator>

namespace {

using namespace quillo_program;

// Quits through the tray and waits for the program's end with status 0.
void quit_and_wait(const Program& program) {
    ASSERT_TRUE(quit_from_tray(program)) << "the tray's menu never opened";
    auto code = program.exit_code(90000);
    ASSERT_TRUE(code) << "the program did not end after Quit";
    EXPECT_EQ(*code, 0u);
}

TEST(QuilloStart, BuildsBothWindowsAndTheTrayAnswersItsPagesAndQuitsFromTheTray) {
    Program program(L"quillo_start_check.log");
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

    // "Quit" in the tray's menu ends the program.
    quit_and_wait(program);
}

// The engine's answers can be held back, so that a check acts while the
// program waits for its first web view: the program waits (it makes no
// second environment meanwhile) and goes on once they come.
TEST(QuilloStart, WaitsForAHeldBackEngineAndGoesOnWhenItAnswers) {
    SetEnvironmentVariableW(L"QUILLO_STAND_IN_HOLD", L"on");
    Program program(L"quillo_held_check.log");
    SetEnvironmentVariableW(L"QUILLO_STAND_IN_HOLD", nullptr);
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.logs("holding environment 1")) << program.log();
    EXPECT_TRUE(program.engine().command("hold off"));
    ASSERT_TRUE(program.logs("view 2: loaded " + PAGE)) << program.log();
    const std::string log = program.log();
    EXPECT_EQ(stand_in::lines_with(log, ": created browser-folder=").size(), 1u) << log;
    EXPECT_NE(log.find("answering environment 1"), std::string::npos) << log;
    ASSERT_TRUE(wait_for([&] { return !windows_of(program.pid(), TRAY_CLASS).empty(); }));
    quit_and_wait(program);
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
        Program program(L"quillo_hidden_check.log", L"--hidden");
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.logs("view 2: loaded " + PAGE)) << program.log();
        ASSERT_TRUE(program.logs("view 1: loaded " + PAGE)) << program.log();
        ASSERT_TRUE(wait_for([&] { return !windows_of(program.pid(), TRAY_CLASS).empty(); }));
        for (HWND frame : windows_of(program.pid(), FRAME_CLASS)) EXPECT_FALSE(IsWindowVisible(frame));
        EXPECT_FALSE(foreground_is(program.pid())) << "the hidden start took the foreground";
        quit_and_wait(program);
        const auto written = file.read();
        ASSERT_TRUE(written);
        EXPECT_NE(written->find(saved.kept), std::string::npos) << *written;
    }
}

// A first run that nothing moves: the window's first showing is no move, so
// the record written at the quit has no earlier place.
TEST(QuilloStart, AQuitThroughTheTrayAfterAFirstRunWritesNoEarlierPlace) {
    StateFile file;
    Program program(L"quillo_first_run_check.log");
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.logs("view 1: loaded " + PAGE)) << program.log();
    ASSERT_TRUE(wait_for([&] {
        for (HWND f : windows_of(program.pid(), FRAME_CLASS))
            if (IsWindowVisible(f)) return true;
        return false;
    })) << "the main window was never shown";
    quit_and_wait(program);
    const auto written = file.read();
    ASSERT_TRUE(written) << "no window-state file was written";
    EXPECT_NE(written->find("\"prev_x\": 0,"), std::string::npos) << *written;
    EXPECT_NE(written->find("\"prev_y\": 0,"), std::string::npos) << *written;
}

}  // namespace
