// The stand-in engine's loader functions, its log, its message-loop tasks
// and the commands a test drives it with. The engine's thread is the one
// that first asked for the runtime or an environment: a message-only
// window made there runs the stand-in's tasks and commands from that
// thread's message loop, as the engine answers from it.
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sstream>

#include "tests/win32/engine/stand_in_control.h"
#include "tests/win32/engine/stand_in_engine.h"

namespace stand_in {

namespace {

constexpr wchar_t CONTROL_CLASS[] = L"QuilloStandInEngine";
constexpr UINT WM_STAND_IN_TASK = WM_APP + 40;
// Sent, not posted: SendMessageW blocks the caller until control_proc has run, so a string on the
// caller's stack is still alive while the command reads it.
constexpr UINT WM_STAND_IN_COMMAND = WM_APP + 41;  // lParam: the command's text, this process's
// Posted by stand_in_command from the engine thread itself. The string is allocated with new
// there, and control_proc takes ownership of it and deletes it after running the command.
constexpr UINT WM_STAND_IN_QUEUED_COMMAND = WM_APP + 42;  // lParam: a std::string to delete

// Guards log_text, because record can run on any thread (on_engine_thread calls it for
// wrong-thread calls) and stand_in_log reads the log from whichever thread the test uses.
std::mutex log_mutex;
std::string log_text;  // guarded by log_mutex

// Null until the first ensure_control; stand_in_command takes null to mean that no engine thread
// is known yet.
HWND control_window = nullptr;
// Thread id of the first caller of ensure_control; on_engine_thread and stand_in_command compare
// the current thread against it.
DWORD engine_thread = 0;
// Drained one entry per WM_STAND_IN_TASK in first-in, first-out order, so tasks run in the order
// post() was called.
std::deque<std::function<void()>> tasks;  // engine thread only
// Method name to the number of calls still to fail; std::less<> lets failing() look a name up with
// a string_view without building a std::string.
std::map<std::string, int, std::less<>> failures;
// Headers gathered by header commands, handed in full to the next request command and then
// emptied, so each set applies to one request only.
std::vector<std::pair<std::wstring, std::wstring>> next_headers;
// Counts environments made; each one takes the next number, starting at 1, for its log lines.
int environments_made = 0;

// Mirrors each log line to the file named by QUILLO_STAND_IN_LOG, when it is set and not empty.
// The file is opened in append mode with read and write sharing and closed again after every line,
// so another process can read it while the test runs. If the file cannot be opened, the line is
// dropped from the file only; the in-memory log still has it.
void append_to_file(const std::string& line) {
    const char* path = std::getenv("QUILLO_STAND_IN_LOG");
    if (!path || !*path) return;
    HANDLE file = CreateFileW(wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, line.data(), DWORD(line.size()), &written, nullptr);
    CloseHandle(file);
}

// Example: split("request 2 page x GET body text", 2) gives {"request", "2 page x GET body text"}.
// Runs of spaces between words are skipped, and leading spaces are dropped from the rest. Text
// that runs out early yields fewer fields, and blank text yields none, which callers treat as a
// bad command.
std::vector<std::string> split(const std::string& text, std::size_t fields) {
    // The first fields - 1 words, then the rest of the line.
    std::vector<std::string> out;
    std::size_t at = 0;
    // Loops until one field is left for the remainder; with fields == 1 the whole line, trimmed at
    // the front, is the single field.
    while (out.size() + 1 < fields) {
        while (at < text.size() && text[at] == ' ') ++at;
        if (at >= text.size()) return out;
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end;
    }
    while (at < text.size() && text[at] == ' ') ++at;
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

// Reads space-separated key=value pairs such as "view=22 controller=4 settings=9" into versions().
// Pairs without '=' and unknown keys are skipped, and atoi turns a non-numeric value into 0. Only
// objects made afterwards see the change, because each one reads versions() when it is
// constructed.
void set_versions(const std::string& text) {
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) {
        const auto eq = pair.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = pair.substr(0, eq);
        const int value = std::atoi(pair.c_str() + eq + 1);
        if (key == "view") versions().view = value;
        else if (key == "controller") versions().controller = value;
        else if (key == "settings") versions().settings = value;
    }
}

// Replaces every KEY_PLACEHOLDER in the text with the key that the view's scripts declare
// (page_key), so a test can write text carrying the page's key without knowing it. The search
// resumes after the inserted key, so a key that contains the placeholder cannot make the loop run
// forever. An empty key just removes the placeholder.
std::string with_key(const View& view, std::string text) {
    const std::string key = view.page_key();
    for (std::size_t at = 0; (at = text.find(KEY_PLACEHOLDER, at)) != std::string::npos;) {
        text.replace(at, KEY_PLACEHOLDER.size(), key);
        at += key.size();
    }
    return text;
}

// Runs one command on the engine thread. False for a command that names no
// view or is not understood.
bool run_command(const std::string& line) {
    // Every command is logged first, whether or not it succeeds. It is escaped so that spaces and
    // control bytes keep the log at one line per entry.
    record("command " + escaped(line));
    const auto words = split(line, 2);
    if (words.empty()) return false;
    const std::string& verb = words[0];
    const std::string rest = words.size() > 1 ? words[1] : "";
    // runtime, fail and header only change settings for later objects and name no view, so they
    // are handled before any view lookup.
    if (verb == "runtime") {
        set_versions(rest);
        return true;
    }
    if (verb == "fail") {
        const auto f = split(rest, 2);
        if (f.empty()) return false;
        // fail NAME [COUNT] makes the next COUNT calls of NAME fail, 1 when no count is given.
        // Repeating fail for the same name replaces the remaining count, and a count of 0 turns it
        // off.
        failures[f[0]] = f.size() > 1 ? std::atoi(f[1].c_str()) : 1;
        return true;
    }
    if (verb == "header") {
        // header NAME: VALUE. Both halves are percent-unescaped, and one space after the colon is
        // dropped, so "X-A: b" gives the pair (X-A, b).
        const auto colon = rest.find(':');
        if (colon == std::string::npos) return false;
        std::string value = rest.substr(colon + 1);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        next_headers.emplace_back(wide(unescaped(rest.substr(0, colon))), wide(unescaped(value)));
        return true;
    }
    // Field count per verb: request takes the view, three single words and the rest of the line;
    // navigate, frame and new-window take the view and a rest-of-line target; every other verb
    // takes the view, one word and the rest.
    const auto args = split(rest, verb == "request" ? 5 : verb == "navigate" || verb == "frame" || verb == "new-window" ? 2 : 3);
    if (args.empty()) return false;
    // The first field is either "last", for the most recently made view, or a 1-based number into
    // views(). A closed view is refused the same way as a missing one.
    View* view = args[0] == "last" ? (views().empty() ? nullptr : views().back()) : view_by_number(std::atoi(args[0].c_str()));
    if (!view || view->closed()) {
        record("no such view: " + args[0]);
        return false;
    }
    // Missing trailing fields read as empty. Each field is percent-unescaped, so %20 carries a
    // space inside a single word.
    auto field = [&](std::size_t i) { return i < args.size() ? unescaped(args[i]) : std::string(); };
    // A source field of "page" stands for the view's current source URI.
    auto source = [&](std::size_t i) { return field(i) == "page" ? view->source : wide(field(i)); };
    if (verb == "navigate") raise_navigation(*view, wide(field(1)), true);
    else if (verb == "frame") raise_frame_navigation(*view, wide(field(1)));
    else if (verb == "new-window") raise_new_window(*view, wide(field(1)));
    else if (verb == "download") raise_download(*view, wide(field(1)), wide(field(2)));
    else if (verb == "message") raise_web_message(*view, source(1), wide(with_key(*view, field(2))), true);
    else if (verb == "message-json") raise_web_message(*view, source(1), wide(with_key(*view, field(2))), false);
    else if (verb == "request") {
        // Takes the pending headers and leaves next_headers empty, then fills the placeholders in
        // each header value.
        auto headers = std::exchange(next_headers, {});
        for (auto& h : headers) h.second = wide(with_key(*view, narrow(h.second)));
        raise_request(*view, source(1), wide(field(2)), wide(field(3)), std::move(headers), with_key(*view, field(4)));
    } else {
        record("unknown command: " + verb);
        return false;
    }
    return true;
}

// Runs on the engine thread from its message loop; every task or command that must run there
// arrives as one of these messages. For a command, the return value is run_command's result as 1
// or 0.
LRESULT CALLBACK control_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case WM_STAND_IN_TASK: {
            if (tasks.empty()) return 0;
            // The task is moved out and popped before it runs, so a task that posts further tasks
            // does not disturb the queue it came from.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            if (task) task();
            return 0;
        }
        case WM_STAND_IN_COMMAND: return run_command(*reinterpret_cast<const std::string*>(lparam)) ? 1 : 0;
        case WM_STAND_IN_QUEUED_COMMAND: {
            // Owns the string allocated by stand_in_command and frees it whether or not the
            // command succeeds.
            std::unique_ptr<std::string> text(reinterpret_cast<std::string*>(lparam));
            return run_command(*text) ? 1 : 0;
        }
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
            // Only copy-data tagged REMOTE_COMMAND is treated as a command. The bytes are not
            // null-terminated, so the length comes from cbData.
            if (!data || data->dwData != REMOTE_COMMAND) return 0;
            return run_command(std::string(static_cast<const char*>(data->lpData), data->cbData)) ? 1 : 0;
        }
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

// The control window on the calling thread, which becomes the engine's.
void ensure_control() {
    // Only the first call, on whichever thread makes it, registers the class, creates the window
    // and fixes the engine thread.
    if (control_window) return;
    // Initial versions from QUILLO_STAND_IN_RUNTIME apply before any environment or view exists.
    if (const char* initial = std::getenv("QUILLO_STAND_IN_RUNTIME")) set_versions(initial);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = control_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = CONTROL_CLASS;
    RegisterClassExW(&wc);
    // HWND_MESSAGE makes a message-only window: it is never shown and only receives messages that
    // are sent or posted to it. Its title is the process id in decimal.
    control_window = CreateWindowExW(0, CONTROL_CLASS, std::to_wstring(GetCurrentProcessId()).c_str(), 0, 0, 0, 0, 0,
                                     HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr), nullptr);
    engine_thread = GetCurrentThreadId();
    // Another process finds the window through the log.
    record("control " + std::to_string(reinterpret_cast<std::uintptr_t>(control_window)));
}

// Copies a CoTaskMem string returned by an options getter and frees it. present tells a null
// result apart from an empty string, so the log can print (null).
std::wstring take(LPWSTR text, bool& present) {
    present = text != nullptr;
    std::wstring out = text ? text : L"";
    if (text) CoTaskMemFree(text);
    return out;
}

}  // namespace

// ---- shared helpers ----------------------------------------------------------------------

std::wstring wide(std::string_view text) {
    // UTF-8 never takes fewer bytes than UTF-16 takes code units, so a buffer of text.size() wide
    // characters holds the result, which is then cut to the converted length. A failed conversion
    // gives an empty string.
    if (text.empty()) return {};
    std::wstring out(text.size(), L'\0');
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), int(out.size()));
    out.resize(n > 0 ? std::size_t(n) : 0);
    return out;
}

std::string narrow(std::wstring_view text) {
    if (text.empty()) return {};
    // Works in two passes: the first asks for the UTF-8 length, the second writes into a buffer of
    // exactly that size.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? std::size_t(n) : 0, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Allocates with CoTaskMemAlloc, as COM out-strings require, so the receiver frees the copy with
// CoTaskMemFree. The terminator is written after the copied characters, and null comes back if the
// allocation fails.
LPWSTR task_string(std::wstring_view text) {
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
    if (!copy) return nullptr;
    std::memcpy(copy, text.data(), text.size() * sizeof(wchar_t));
    copy[text.size()] = L'\0';
    return copy;
}

// Percent-encodes spaces, control bytes, DEL and '%' itself with two uppercase hex digits, and
// leaves every other byte as it is, UTF-8 sequences included. Example: "a b%" becomes "a%20b%25".
// Because '%' is escaped too, unescaped reverses this exactly.
std::string escaped(std::string_view text) {
    static const char* HEX = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c <= 0x20 || c == '%' || c == 0x7F) {
            out += '%';
            out += HEX[c >> 4];
            out += HEX[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

std::string unescaped(std::string_view text) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' that is not followed by two hex digits is kept as a literal character, so "100%"
        // stays "100%". Both upper and lower case hex digits are accepted.
        if (text[i] == '%' && i + 2 < text.size() + 0 && digit(text[i + 1]) >= 0 && digit(text[i + 2]) >= 0) {
            out += char(digit(text[i + 1]) * 16 + digit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::wstring origin_of(std::wstring_view uri) {
    const auto colon = uri.find(L"://");
    if (colon == std::wstring_view::npos) return L"null";
    std::wstring scheme(uri.substr(0, colon));
    for (auto& c : scheme) c = wchar_t(towlower(c));
    if (scheme != L"http" && scheme != L"https") return L"null";
    const auto start = colon + 3;
    const auto end = uri.find_first_of(L"/?#", start);
    std::wstring authority(uri.substr(start, end == std::wstring_view::npos ? std::wstring_view::npos : end - start));
    for (auto& c : authority) c = wchar_t(towlower(c));
    if (auto at = authority.rfind(L'@'); at != std::wstring::npos) authority.erase(0, at + 1);
    const std::wstring default_port = scheme == L"http" ? L":80" : L":443";
    if (authority.size() > default_port.size() &&
        authority.compare(authority.size() - default_port.size(), default_port.size(), default_port) == 0)
        authority.resize(authority.size() - default_port.size());
    return scheme + L"://" + authority;
}

bool matches_pattern(std::wstring_view pattern, std::wstring_view uri) {
    // Greedy glob with one backtrack point, '*' only.
    std::size_t p = 0, u = 0, star = std::wstring_view::npos, mark = 0;
    while (u < uri.size()) {
        if (p < pattern.size() && pattern[p] == L'*') {
            star = p++;
            mark = u;
        } else if (p < pattern.size() && towlower(pattern[p]) == towlower(uri[u])) {
            ++p, ++u;
        } else if (star != std::wstring_view::npos) {
            p = star + 1;
            u = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == L'*') ++p;
    return p == pattern.size();
}

// The lock covers only the in-memory log; the line is appended to the file after the lock is
// released.
void record(const std::string& line) {
    {
        std::lock_guard lock(log_mutex);
        log_text += line;
        log_text += '\n';
    }
    append_to_file(line + "\n");
}

// Must run on the engine thread, because tasks has no lock. It also needs ensure_control to have
// run, since the message goes to control_window.
void post(std::function<void()> task) {
    tasks.push_back(std::move(task));
    PostMessageW(control_window, WM_STAND_IN_TASK, 0, 0);
}

// Wrong-thread calls are logged by method name, so a test can check that the program kept to the
// engine's thread. The callers then return RPC_E_WRONG_THREAD.
bool on_engine_thread(std::string_view method) {
    if (GetCurrentThreadId() == engine_thread) return true;
    record("called on another thread: " + std::string(method));
    return false;
}

// Uses up one of the calls set by a fail command. Example: after "fail Foo 2", the first two calls
// of failing("Foo") return true and the third returns false.
bool failing(std::string_view method) {
    auto it = failures.find(method);
    if (it == failures.end() || it->second <= 0) return false;
    --it->second;
    record("failing " + std::string(method));
    return true;
}

// Function-local statics are created on first use, so no other file's static initialisation order
// matters.
Versions& versions() {
    static Versions v;
    return v;
}

// Returns QUILLO_STAND_IN_DOWNLOADS when it is set and not empty; otherwise the temp folder, with
// its trailing backslash removed.
std::wstring download_folder() {
    if (const char* folder = std::getenv("QUILLO_STAND_IN_DOWNLOADS"); folder && *folder) return wide(folder);
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    std::wstring path(buffer, n);
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    return path;
}

std::vector<View*>& views() {
    static std::vector<View*> list;
    return list;
}

// Numbers are 1-based positions in views(): 1 is the first view made, and 0, negatives and numbers
// past the end give null.
View* view_by_number(int number) {
    if (number < 1 || std::size_t(number) > views().size()) return nullptr;
    return views()[std::size_t(number) - 1];
}

// Shared by every event registration; the first token is 1, so 0 is never handed out.
INT64 next_token() {
    static INT64 token = 0;
    return ++token;
}

}  // namespace stand_in

using namespace stand_in;

extern "C" {

// The program's first call may come here, so this also makes the control window and fixes the
// engine thread. The version is a fixed string in a CoTaskMem buffer that the caller frees.
__declspec(dllexport) HRESULT STDAPICALLTYPE GetAvailableCoreWebView2BrowserVersionString(PCWSTR, LPWSTR* version) {
    if (!version) return E_POINTER;
    ensure_control();
    record("runtime test");
    *version = task_string(L"120.0.2210.91");
    return S_OK;
}

__declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
    // Made before the thread check, so the first caller becomes the engine thread and passes the
    // check.
    ensure_control();
    if (!on_engine_thread("CreateCoreWebView2EnvironmentWithOptions")) return RPC_E_WRONG_THREAD;
    if (!handler) return E_POINTER;
    std::wstring arguments, language;
    bool has_arguments = false, has_language = false;
    if (options) {
        LPWSTR text = nullptr;
        options->get_AdditionalBrowserArguments(&text);
        arguments = take(text, has_arguments);
        text = nullptr;
        options->get_Language(&text);
        language = take(text, has_language);
    }
    // Numbers start at 1 and count every environment made in the process.
    const int number = ++environments_made;
    record("environment " + std::to_string(number) + ": created browser-folder=" +
           (browser_folder ? escaped(narrow(browser_folder)) : "(null)") +
           " folder=" + (user_data_folder ? escaped(narrow(user_data_folder)) : "(null)") +
           " arguments=" + (has_arguments ? escaped(narrow(arguments)) : "(null)") +
           " language=" + (has_language ? escaped(narrow(language)) : "(null)"));
    // The task holds the handler so it stays alive until the message loop runs it; the completion
    // arrives later from the loop, never inside this call.
    auto kept = Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::borrow(handler);
    post([kept, number] {
        auto environment = Ref<ICoreWebView2Environment>::adopt(make_environment(number));
        kept->Invoke(S_OK, environment.get());
    });
    return S_OK;
}

// Entry point for a test in this process. It returns 1 when the command ran and succeeded, or when
// it was queued, and 0 otherwise; a queued command's own failure shows only in the log.
__declspec(dllexport) int stand_in_command(const char* command) {
    if (!command) return 0;
    // Before the program has asked for the engine, its thread is unknown:
    // only the settings of later objects can be given, on the spot.
    if (!control_window) return run_command(command) ? 1 : 0;
    // The settings are the three verbs that run_command handles without a view.
    const std::string verb = split(command, 2).empty() ? "" : split(command, 2)[0];
    const bool setting = verb == "runtime" || verb == "fail" || verb == "header";
    if (GetCurrentThreadId() == engine_thread && !setting) {
        // An event from the loop, later: the caller is inside a handler or
        // a test step of the engine's thread. Settings raise nothing and
        // take effect at once.
        return PostMessageW(control_window, WM_STAND_IN_QUEUED_COMMAND, 0,
                            reinterpret_cast<LPARAM>(new std::string(command)))
                   ? 1
                   : 0;
    }
    if (GetCurrentThreadId() == engine_thread) return run_command(command) ? 1 : 0;
    std::string text = command;
    // From any other thread, the command is sent and this call blocks until the engine thread's
    // loop has run it. The text on this stack therefore stays valid, and the result is the
    // command's own.
    return int(SendMessageW(control_window, WM_STAND_IN_COMMAND, 0, reinterpret_cast<LPARAM>(&text)));
}

// Copies up to capacity bytes of the log, without a terminator, and returns the log's full length.
// A return larger than capacity means the copy was cut and the caller needs a bigger buffer; a
// null or non-positive buffer just asks for the length.
__declspec(dllexport) int stand_in_log(char* out, int capacity) {
    std::lock_guard lock(log_mutex);
    if (out && capacity > 0) {
        const std::size_t n = std::min<std::size_t>(log_text.size(), std::size_t(capacity));
        std::memcpy(out, log_text.data(), n);
    }
    return int(log_text.size());
}

}  // extern "C"
