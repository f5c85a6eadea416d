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
//   loop-end                           ends an event loop while other
//                                      threads post to it: 0 when every task
//                                      posted was run or destroyed and every
//                                      waiter was answered
//   mark <file> <text>                 writes the text to the file (a
//                                      command the shell starts)
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <future>
#include <thread>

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

int run_loop_end() {
    if (!native::loop_init()) return 5;
    std::atomic<long> made{0}, gone{0}, ran{0};
    std::atomic<bool> waiter_lost{false};
    // Counts its end; its end posts again, as a task holding an object whose
    // clean-up goes to the loop does.
    struct Token {
        std::atomic<long>& gone;
        ~Token() {
            ++gone;
            (void)native::loop_post([] {});
        }
    };
    auto task = [&] {
        std::shared_ptr<Token> token(new Token{gone});
        ++made;
        return [token, &ran] {
            if (++ran == 3000) native::loop_quit(0);
        };
    };
    // The posters keep a little ahead of the loop, so that posts are in
    // flight at its end without a queue that grows without bound.
    auto pace = [&] {
        while (made - ran > 64 && ran < 3000) std::this_thread::yield();
    };
    std::vector<std::thread> posters;
    for (int i = 0; i < 3; ++i)
        posters.emplace_back([&] {
            do pace();
            while (native::loop_post(task()));
        });
    // A caller that waits for its task's answer, as the framework's calls from
    // other threads do: woken in every case, by the answer or by an error.
    posters.emplace_back([&] {
        for (;;) {
            auto answer = std::make_shared<std::promise<void>>();
            auto future = answer->get_future();
            // Only the task holds the promise: a task destroyed unrun breaks it.
            if (!native::loop_post([answer = std::move(answer), t = task()] {
                    t();
                    answer->set_value();
                }))
                return;
            if (future.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
                waiter_lost = true;
                return;
            }
        }
    });
    const int code = native::loop_run();
    for (auto& t : posters) t.join();
    if (code != 0) return 4;
    if (waiter_lost) return 2;
    return made == gone ? 0 : 1;
}

int run_mark(const std::wstring& file, const std::string& text) {
    std::ofstream out(file.c_str(), std::ios::binary);
    out << text;
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    auto args = native::process_arguments(argc, argv);
    auto text = [&](std::size_t i) { return i < args.size() ? args[i] : std::string(); };
    std::string mode = text(1);
    if (mode == "first" && args.size() >= 4) return run_first(text(2), win32::wide(text(3)));
    if (mode == "later" && args.size() >= 3) return run_later(text(2), argc, argv);
    if (mode == "grab" && args.size() >= 3) return run_grab(text(2));
    if (mode == "loop-end") return run_loop_end();
    if (mode == "mark" && args.size() >= 4) return run_mark(win32::wide(text(2)), text(3));
    return 64;
}
