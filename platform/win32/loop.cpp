// The event loop: the thread's message loop on the thread that called
// loop_init. Tasks from any thread are queued and a message to a
// message-only window wakes the loop; they run in the order posted.
#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/win32_backend.h"

namespace platform {
namespace {

constexpr UINT WM_QUILLO_TASKS = WM_APP + 1;
constexpr wchar_t LOOP_CLASS[] = L"QuilloLoopWindow";

std::atomic<DWORD> loop_thread_id{0};
std::atomic<bool> loop_gone{false};
std::atomic<bool> quit_requested{false};
std::atomic<int> exit_code{0};
HWND loop_window = nullptr;

std::mutex queue_mutex;
std::deque<std::function<void()>> queue;
bool wake_pending = false;  // guarded by queue_mutex

std::vector<win32::ThreadMessageHook> hooks;  // loop thread only

void run_tasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::lock_guard lock(queue_mutex);
            if (queue.empty()) {
                wake_pending = false;
                return;
            }
            task = std::move(queue.front());
            queue.pop_front();
        }
        if (task) task();
    }
}

LRESULT CALLBACK loop_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_QUILLO_TASKS) {
        run_tasks();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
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

void loop_add_hook(ThreadMessageHook hook) { hooks.push_back(std::move(hook)); }

}  // namespace win32

namespace native {

Status loop_init() {
    if (auto st = win32::register_class({.lpfnWndProc = loop_proc, .lpszClassName = LOOP_CLASS}); !st) return st;
    loop_window = CreateWindowExW(0, LOOP_CLASS, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, win32::module(), nullptr);
    if (!loop_window) return std::unexpected(win32::last_error());
    loop_thread_id.store(GetCurrentThreadId());
    return ok();
}

int loop_run() {
    if (!quit_requested.load()) {
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            bool handled = false;
            for (auto& hook : hooks)
                if (hook(msg)) {
                    handled = true;
                    break;
                }
            if (handled) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    loop_gone.store(true);
    // Tasks still queued when the loop ends are dropped unrun.
    std::lock_guard lock(queue_mutex);
    queue.clear();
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
    if (loop_gone.load() || !loop_window) return false;
    bool wake = false;
    {
        std::lock_guard lock(queue_mutex);
        queue.push_back(std::move(task));
        wake = !wake_pending;
        wake_pending = true;
    }
    if (wake && !PostMessageW(loop_window, WM_QUILLO_TASKS, 0, 0)) {
        std::lock_guard lock(queue_mutex);
        wake_pending = false;
        return false;
    }
    return true;
}

}  // namespace native
}  // namespace platform
