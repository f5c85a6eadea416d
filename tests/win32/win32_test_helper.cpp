// A second process for the Windows backend's tests.
//   first <identifier> <record file>   becomes the running instance and
//                                      appends every hand-off it receives to
//                                      the record file, one JSON line each
//   later <identifier> [args...]       runs the single-instance plug-in: it
//                                      hands its working directory and its
//                                      whole command line (mode words
//                                      included), as the program start-up
//                                      reads it, to the running instance
//                                      and ends with status 0
//   grab <accelerator>                 takes the shortcut; prints the answer
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/app.h"
#include "platform/handoff.h"
#include "platform/process.h"
#include "platform/shortcut.h"
#include "platform/single_instance.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;

int run_first(const std::string& id, const std::wstring& record) {
    auto names = instance_names(id);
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
    // Set for the rest of the process's life: the window is ready.
    if (!CreateEventW(nullptr, TRUE, TRUE, win32_test::first_ready_event(win32::wide(id)).c_str())) return 7;
    return native::loop_run();
}

// The later launch: the guard plug-in itself, started from the entry's own
// argc/argv as a program is.
int run_later(const std::string& id, int argc, char** argv) {
    return program_startup(
        [&id] {
            auto builder = app_builder_new();
            builder_add_plugin(builder, single_instance_plugin({}));
            Context context;
            context.config.identifier = id;
            (void)app_build(std::move(builder), std::move(context));
            // Reached only when no running instance held the mark.
            process_exit(4);
        },
        argc, argv);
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

int main(int argc, char** argv) {
    auto args = native::process_arguments(argc, argv);
    auto text = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    std::string mode = text(1);
    if (mode == "first" && args.size() >= 4) return run_first(text(2), win32::wide(text(3)));
    if (mode == "later" && args.size() >= 3) return run_later(text(2), argc, argv);
    if (mode == "grab" && args.size() >= 3) return run_grab(text(2));
    return 64;
}
