// A second process for the Windows backend's tests.
//   first <identifier> <record file>   becomes the running instance and
//                                      appends every hand-off it receives to
//                                      the record file, one JSON line each
//   later <identifier> [args...]       hands its working directory and its
//                                      arguments to the running instance
//                                      and ends with status 0
//   grab <accelerator>                 takes the shortcut; prints the answer
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/handoff.h"
#include "platform/shortcut.h"
#include "platform/single_instance.h"
#include "platform/text.h"
#include "tests/win32/win32_test_support.h"
// (keep: after <windows.h>)
#include <shellapi.h>

namespace {

using namespace platform;

std::vector<std::wstring> arguments() {
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::vector<std::wstring> out(argv, argv + argc);
    LocalFree(argv);
    return out;
}

int run_first(const std::string& id, const std::wstring& record) {
    auto names = win32_test::names_for(id);
    auto mark = native::instance_mark_create(names.mutex);
    if (mark.already_exists) return 3;
    if (!native::loop_init()) return 5;
    auto on_message = [record](std::uint64_t kind, const std::uint8_t* data, std::size_t size) -> std::uintptr_t {
        auto handoff = handoff_decode(kind, data, size);
        if (!handoff) return 1;
        nlohmann::json line = {{"kind", kind}, {"cwd", handoff->working_dir}, {"args", handoff->args}};
        std::ofstream out(record.c_str(), std::ios::app | std::ios::binary);
        out << line.dump() << "\n";
        out.flush();
        return 1;
    };
    auto receiver = native::instance_receiver_create(names.klass, names.window, on_message);
    if (!receiver) return 6;
    return native::loop_run();
}

// The later launch's part of the guard over the backend's objects.
int run_later(const std::string& id) {
    auto names = win32_test::names_for(id);
    auto mark = native::instance_mark_create(names.mutex);
    if (!mark.already_exists) return 4;
    std::shared_ptr<native::InstancePeer> peer;
    for (int look = 0; look < INSTANCE_WINDOW_SEARCH_ATTEMPTS && !peer; ++look) {
        peer = native::instance_receiver_find(names.klass, names.window);
        if (!peer) native::instance_pause(INSTANCE_WINDOW_SEARCH_INTERVAL);
    }
    if (!peer) return 0;
    native::instance_allow_foreground(*peer);
    std::wstring dir(32768, L'\0');
    dir.resize(GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()));
    std::vector<std::u16string> args;
    for (const auto& a : arguments()) args.emplace_back(a.begin(), a.end());
    // Helper's own mode words are not part of what it hands over.
    args.erase(args.begin() + 1, args.begin() + 3);
    auto payload = handoff_encode(std::u16string(dir.begin(), dir.end()), args);
    (void)native::instance_send(*peer, HANDOFF_KIND_NUL_LIST, payload, HANDOFF_SEND_TIMEOUT);
    return 0;
}

int run_grab(const std::string& accelerator) {
    if (!native::loop_init()) return 5;
    auto shortcut = shortcut_parse(accelerator);
    if (!shortcut) return 7;
    auto grabbed = native::shortcut_grab(*shortcut);
    std::printf("%s\n", grabbed ? "ok" : grabbed.error().text.c_str());
    std::fflush(stdout);
    return grabbed ? 0 : 2;
}

}  // namespace

int main() {
    auto args = arguments();
    auto text = [&](std::size_t i) { return i < args.size() ? win32::narrow(args[i]) : std::string(); };
    std::string mode = text(1);
    if (mode == "first" && args.size() >= 4) return run_first(text(2), args[3]);
    if (mode == "later" && args.size() >= 3) return run_later(text(2));
    if (mode == "grab" && args.size() >= 3) return run_grab(text(2));
    return 64;
}
