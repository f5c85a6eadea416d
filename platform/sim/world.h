// The sim's model of the desktop and the process. Private to platform/sim.
#pragma once

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/native.h"
#include "platform/sim/sim.h"

namespace platform::native {

struct WindowHandle {
    WebViewCallbacks callbacks;
    sim::WindowInfo info;
    bool destroyed = false;
    std::shared_ptr<MenuHandle> menu;  // the menu bar
    // The bounds a maximized window returns to.
    std::int32_t normal_x = 0, normal_y = 0;
    double normal_width = 0, normal_height = 0;
};

struct MenuHandle;

struct MenuItemHandle {
    MenuItemSpec spec;
    std::shared_ptr<MenuHandle> submenu;
    std::optional<Image> icon;
    std::function<void()> on_activate;
};

struct MenuHandle {
    std::vector<std::shared_ptr<MenuItemHandle>> items;
};

struct TrayHandle {
    TraySpec spec;
    std::shared_ptr<MenuHandle> menu;  // a menu made at run time, in place of spec.menu
    std::optional<std::string> title, icon_folder;
    bool visible = true;
    bool removed = false;
};

}  // namespace platform::native

namespace platform::sim::detail {

struct World {
    // Guards every field; never held while program code (a task or a
    // callback) runs.
    std::mutex mutex;
    std::condition_variable changed;

    // The event loop.
    std::deque<std::function<void()>> queue;
    bool loop_running = false;
    bool loop_busy = false;
    bool loop_ended = false;
    bool quit_requested = false;
    int quit_code = 0;
    bool kill_requested = false;  // the process is ending: unwind the loop
    int kill_code = 0;

    // The process.
    StartOptions options;
    std::thread process_thread;
    bool process_running = false;
    std::optional<int> exit_code;
    std::string stderr_text;
    std::vector<Spawned> spawned;
    ProgramMain program_main;
    std::chrono::milliseconds clock{0};  // time spent waiting on the sim's clock

    // The desktop.
    std::vector<std::shared_ptr<native::WindowHandle>> windows;  // open, creation order
    std::vector<std::shared_ptr<native::TrayHandle>> trays;
    struct Popup {
        std::weak_ptr<native::WindowHandle> window;
        std::shared_ptr<native::MenuHandle> menu;
        PhysicalPosition at;
    };
    std::optional<Popup> popup;  // the pop-up menu on screen
};

// The calling thread's process: the main one (sim::start) unless the thread
// belongs to a process started beside it (platform/sim/launch.h).
World& world();

// The body of a process's main thread: runs the program and records its end.
void process_body(ProgramMain program_main, std::vector<std::string> argv_text);
// Hooks of the processes started beside the main one (launch.cpp).
void wait_while_loop_held();
void on_spawn(const std::string& program, const std::vector<std::string>& args);

// Faults survive the reset of a new process; stop clears them.
struct Faults {
    std::mutex mutex;
    std::map<std::string, std::string> window_build;  // label -> text
    std::optional<std::string> tray_build;
    std::map<std::string, std::string> menu_item;  // id -> text
};
Faults& faults();

// Runs fn on the program's UI thread and waits for its answer; none when the
// loop is not running or ends first.
template <class R>
std::optional<R> on_ui_thread(std::function<R()> fn);

bool post(std::function<void()> task);

// The open window with the label (UI thread or under world().mutex).
std::shared_ptr<native::WindowHandle> find_window(const std::string& label);

// Focus bookkeeping (UI thread): gives the window the focus, taking it from
// the one that had it; events for both are posted to the loop.
void give_focus(const std::shared_ptr<native::WindowHandle>& w);
void drop_focus(const std::shared_ptr<native::WindowHandle>& w);

// Centres the window on the primary monitor (under world().mutex).
void place_centered(WindowInfo& info);

}  // namespace platform::sim::detail

#include <future>

namespace platform::sim::detail {

template <class R>
std::optional<R> on_ui_thread(std::function<R()> fn) {
    auto promise = std::make_shared<std::promise<R>>();
    auto future = promise->get_future();
    // Only the task owns the promise: a task that is dropped unrun, or that
    // ends the process without answering, breaks it instead of leaving this
    // wait hanging.
    if (!post([promise = std::move(promise), fn = std::move(fn)] { promise->set_value(fn()); })) return std::nullopt;
    try {
        return future.get();
    } catch (const std::future_error&) {
        return std::nullopt;
    }
}

// Runs fn on the window of the label on the UI thread; none when there is no
// such window or the loop does not run the task.
template <class R>
std::optional<R> with_window(const std::string& label,
                             std::function<R(const std::shared_ptr<native::WindowHandle>&)> fn) {
    auto answer = on_ui_thread<std::optional<R>>([label, fn]() -> std::optional<R> {
        std::shared_ptr<native::WindowHandle> w;
        {
            std::lock_guard lock(world().mutex);
            w = find_window(label);
        }
        if (!w) return std::nullopt;
        return fn(w);
    });
    return answer ? *answer : std::nullopt;
}

}  // namespace platform::sim::detail
