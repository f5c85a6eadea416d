// The event loop: the GTK main loop on the thread that called loop_init.
// Tasks from any thread are queued as idle sources of the default main
// context, which wakes the loop; they run in the order posted.
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "platform/gtk/gtk_backend.h"
#include "platform/native.h"

namespace platform {
namespace {

std::atomic<std::thread::id> loop_thread{};
std::atomic<bool> loop_gone{false};
std::atomic<bool> quit_requested{false};
std::atomic<int> exit_code{0};

gboolean run_task(gpointer data) {
    auto& task = *static_cast<std::function<void()>*>(data);
    if (task) task();
    return G_SOURCE_REMOVE;
}

void drop_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

namespace gtk {

bool on_loop_thread() { return loop_thread.load() == std::this_thread::get_id(); }

void on_loop(std::function<void()> task) {
    if (on_loop_thread()) {
        task();
        return;
    }
    (void)native::loop_post(std::move(task));
}

Error take_error(GError* error) {
    Error e{error && error->message ? error->message : std::string(UNKNOWN_ERROR)};
    if (error) g_error_free(error);
    return e;
}

}  // namespace gtk

namespace native {

Status loop_init() {
    // No argument vector: GTK must not take the program's own arguments.
    if (!gtk_init_check(nullptr, nullptr)) return fail(std::string(gtk::NO_DISPLAY));
    loop_thread.store(std::this_thread::get_id());
    return ok();
}

int loop_run() {
    if (!quit_requested.load()) gtk_main();
    loop_gone.store(true);
    return exit_code.load();
}

void loop_quit(int code) {
    if (!gtk::on_loop_thread()) {
        (void)loop_post([code] { loop_quit(code); });
        return;
    }
    exit_code.store(code);
    quit_requested.store(true);
    if (gtk_main_level() > 0) gtk_main_quit();
}

bool loop_post(std::function<void()> task) {
    if (loop_gone.load()) return false;
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new std::function<void()>(std::move(task)), drop_task);
    return true;
}

}  // namespace native
}  // namespace platform
