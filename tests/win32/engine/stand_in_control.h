// Driving the stand-in engine (tests/win32/engine) from a test: the
// commands it takes and the log it writes.
//
// The stand-in is built as the engine's loader library (WebView2Loader.dll)
// into a folder of its own, beside the programs that load it. In the
// program's own process a test calls command() and log() below; another
// process sets QUILLO_STAND_IN_LOG for the program it starts, reads that
// file and sends commands through Remote, to the control window the log
// names ("control <handle>").
//
// Commands (fields are separated by single spaces; every field is read
// with %XX escapes, so a space is %20 and a percent sign %25; "@KEY@" in a
// header value, a body or a message stands for the per-run key the page's
// injected scripts carry; <view> is the view's number, from 1 in the order
// the views were made, or "last"; <source> is "page" for the view's page
// or the address of a frame document loaded in it):
//
//   runtime view=<1|4|22> controller=<1-4> settings=<1-9>
//       the interface versions of the objects made from then on (also
//       read from QUILLO_STAND_IN_RUNTIME when the engine starts)
//   fail <method> [count]
//       the next count calls (1; 0 ends it) of GetDeferral, put_Response,
//       CreateWebResourceResponse or a request body's Read fail
//   header <name>: <value>     a header of the next request
//   request <view> <source> <method> <uri> [body]
//       a document of the view fetches the address (with its Origin
//       header, unless given); the log says whether the program answered it
//       ("answered <status> ..."), or it "reached the network"
//   message <view> <source> <text>       the document posts a string
//   message-json <view> <source> <json>  the document posts another value
//   navigate <view> <uri>      the page navigates (a link, a script)
//   frame <view> <uri>         a sub-frame of the page navigates
//   new-window <view> <uri>    the page asks for a window
//   download <view> <uri> <file-name>    the page starts a download,
//       proposed in QUILLO_STAND_IN_DOWNLOADS (the temporary folder)
//
// Every command is logged as "command ..." before it runs, and each event
// ends with a line saying what came of it ("view 1: navigation ...:
// cancelled", "view 1: loaded ...", "view 1: request ...: answered 200 ...").
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace stand_in {

inline constexpr ULONG_PTR REMOTE_COMMAND = 0x51534531;
inline constexpr std::string_view KEY_PLACEHOLDER = "@KEY@";
inline constexpr const wchar_t* LIBRARY = L"WebView2Loader.dll";
inline constexpr const char* COMMAND_FUNCTION = "stand_in_command";
inline constexpr const char* LOG_FUNCTION = "stand_in_log";

using CommandFn = int (*)(const char*);
using LogFn = int (*)(char*, int);

// ---- in the program's process ---------------------------------------------------

// Runs a command: at once when called from another thread than the engine's
// (the call waits for it), from the loop when called on the engine's thread
// (runtime, fail and header take effect at once there too).
// False when the stand-in is not loaded or did not take the command.
inline bool command(const std::string& text) {
    HMODULE engine = GetModuleHandleW(LIBRARY);
    auto fn = engine ? reinterpret_cast<CommandFn>(reinterpret_cast<void*>(GetProcAddress(engine, COMMAND_FUNCTION)))
                     : nullptr;
    return fn && fn(text.c_str()) != 0;
}

// Everything logged so far.
inline std::string log() {
    HMODULE engine = GetModuleHandleW(LIBRARY);
    auto fn = engine ? reinterpret_cast<LogFn>(reinterpret_cast<void*>(GetProcAddress(engine, LOG_FUNCTION))) : nullptr;
    if (!fn) return {};
    std::string text;
    for (;;) {
        const int n = fn(nullptr, 0);
        text.resize(std::size_t(n));
        if (fn(text.data(), n) == n) return text;
    }
}

// ---- reading a log ---------------------------------------------------------------

// The lines of the log that contain the needle, in order.
inline std::vector<std::string> lines_with(const std::string& log, std::string_view needle) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        if (line.find(needle) != std::string::npos) out.push_back(std::move(line));
        at = end + 1;
    }
    return out;
}

// The log from its line that contains the mark on (all of it without one):
// what happened after a command the test sent.
inline std::string since(const std::string& log, std::string_view mark) {
    const std::size_t at = log.rfind(mark);
    return at == std::string::npos ? log : log.substr(at);
}

// ---- from another process ------------------------------------------------------------

// The stand-in in a program this test started with QUILLO_STAND_IN_LOG set
// to the log file.
class Remote {
public:
    explicit Remote(std::wstring log_file) : log_file_(std::move(log_file)) {}

    std::string log() const {
        HANDLE file = CreateFileW(log_file_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        std::string text;
        char chunk[4096];
        DWORD read = 0;
        while (ReadFile(file, chunk, sizeof chunk, &read, nullptr) && read > 0) text.append(chunk, read);
        CloseHandle(file);
        return text;
    }

    // The control window the log names, or null before the engine started.
    HWND control() const {
        const auto lines = lines_with(log(), "control ");
        if (lines.empty()) return nullptr;
        return reinterpret_cast<HWND>(std::uintptr_t(std::strtoull(lines.front().c_str() + 8, nullptr, 10)));
    }

    // Runs a command in the program's engine thread; false when it is not
    // running or did not take the command.
    bool command(const std::string& text) const {
        HWND window = control();
        if (!window) return false;
        COPYDATASTRUCT data{REMOTE_COMMAND, DWORD(text.size()), const_cast<char*>(text.data())};
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 60000,
                                 &result))
            return false;
        return result != 0;
    }

private:
    std::wstring log_file_;
};

}  // namespace stand_in
