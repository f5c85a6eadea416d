// The event loop: the thread's message loop on the thread that called
// loop_init. Tasks from any thread are queued and a message to a
// message-only window wakes the loop; they run in the order posted. The
// queue and the loop's end share one lock: a task is either queued before
// the end, and then run or destroyed by it, or refused.
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace platform {
namespace {

constexpr UINT WM_QUILLO_TASKS = WM_APP + 1;
// Wakes the loop for work that only the loop itself runs (loop_defer); a
// loop nested in a handler dispatches it to no effect.
constexpr UINT WM_QUILLO_DEFERRED = WM_APP + 3;
constexpr wchar_t LOOP_CLASS[] = L"QuilloLoopWindow";

using Task = std::function<void()>;

std::atomic<DWORD> loop_thread_id{0};
std::atomic<bool> quit_requested{false};
std::atomic<int> exit_code{0};
HWND loop_window = nullptr;  // guarded by queue_mutex (written by loop_init only)

std::mutex queue_mutex;
std::deque<Task> queue;     // guarded by queue_mutex
bool wake_pending = false;  // guarded by queue_mutex
bool loop_ended = false;    // guarded by queue_mutex
// A wake-up the system refused (a full message queue): the loop looks at
// the queue after each message until it is empty again.
std::atomic<bool> wake_lost{false};

std::deque<Task> deferred;  // loop thread only

// Runs the tasks queued when it was woken, one at a time and in order (a
// loop nested in a task goes on with the same queue); tasks posted meanwhile
// wait for the next wake-up, so that a stream of posts never holds up the
// loop's other messages.
void run_tasks() {
    std::size_t budget = 0;
    {
        std::lock_guard lock(queue_mutex);
        budget = queue.size();
    }
    for (; budget > 0; --budget) {
        Task task;
        {
            std::lock_guard lock(queue_mutex);
            if (queue.empty()) break;
            task = std::move(queue.front());
            queue.pop_front();
        }
        if (task) task();
    }
    HWND window = nullptr;
    {
        std::lock_guard lock(queue_mutex);
        if (queue.empty()) {
            wake_pending = false;
            wake_lost.store(false);
            return;
        }
        window = loop_window;
    }
    if (!PostMessageW(window, WM_QUILLO_TASKS, 0, 0)) wake_lost.store(true);
}

void run_deferred() {
    while (!deferred.empty()) {
        Task task = std::move(deferred.front());
        deferred.pop_front();
        if (task) task();
    }
}

LRESULT CALLBACK loop_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_QUILLO_TASKS) {
        run_tasks();
        return 0;
    }
    if (msg == WM_QUILLO_DEFERRED) return 0;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Ends the queue: later posts are refused, and what is still queued is
// destroyed unrun (outside the lock: a task's destruction may post again),
// which wakes whoever waits for its answer with an error.
void end_queue() {
    std::deque<Task> left;
    {
        std::lock_guard lock(queue_mutex);
        loop_ended = true;
        left.swap(queue);
    }
    left.clear();
    deferred.clear();
}

}  // namespace

namespace win32 {

bool on_loop_thread() { return loop_thread_id.load() == GetCurrentThreadId(); }

void on_loop(std::function<void()> task) {
    if (on_loop_thread()) {
        task();
        return;
    }
    (void)native::loop_post(std::move(task));
}

void loop_defer(std::function<void()> task) {
    deferred.push_back(std::move(task));
    // On the loop thread, which alone writes the window.
    if (loop_window) PostMessageW(loop_window, WM_QUILLO_DEFERRED, 0, 0);
}

}  // namespace win32

namespace native {

// A loop made again after one has ended starts afresh (test programs run
// more than one).
Status loop_init() {
    if (auto st = win32::register_class({.lpfnWndProc = loop_proc, .lpszClassName = LOOP_CLASS}); !st) return st;
    HWND window = CreateWindowExW(0, LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::module(), nullptr);
    if (!window) return std::unexpected(win32::last_error());
    HWND previous = nullptr;
    {
        std::lock_guard lock(queue_mutex);
        previous = std::exchange(loop_window, window);
        loop_ended = false;
        wake_pending = false;
    }
    if (previous) DestroyWindow(previous);
    // A quit of an earlier loop on this thread that was never taken out.
    MSG quit;
    while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    quit_requested.store(false);
    loop_thread_id.store(GetCurrentThreadId());
    return ok();
}

int loop_run() {
    if (!quit_requested.load()) {
        MSG msg;
        // Deferred work runs here, between two messages of this loop: never
        // inside a handler or a loop nested in one.
        run_deferred();
        // A quit ends the loop after the message that asked for it: the
        // system hands out WM_QUIT only once no other message is queued.
        while (!quit_requested.load() && GetMessageW(&msg, nullptr, 0, 0) > 0) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
            if (wake_lost.load()) run_tasks();
            run_deferred();
        }
    }
    end_queue();
    return exit_code.load();
}

void loop_quit(int code) {
    if (!win32::on_loop_thread()) {
        (void)loop_post([code] { loop_quit(code); });
        return;
    }
    exit_code.store(code);
    quit_requested.store(true);
    PostQuitMessage(code);
}

bool loop_post(std::function<void()> task) {
    bool wake = false;
    HWND window = nullptr;
    {
        std::lock_guard lock(queue_mutex);
        // Refused: the task is destroyed on return, outside the lock.
        if (!loop_window || loop_ended) return false;
        window = loop_window;
        queue.push_back(std::move(task));
        wake = !wake_pending;
        wake_pending = true;
    }
    // Queued before the end: the loop runs it, or its end destroys it. A
    // refused wake-up leaves it to the loop's next message.
    if (wake && !PostMessageW(window, WM_QUILLO_TASKS, 0, 0)) wake_lost.store(true);
    return true;
}

}  // namespace native
}  // namespace platform
