// The headless web view environment: the runtime test and the user's locale
// from the start options, modal task dialogs and file drops.
#include "platform/sim/web_view_sim.h"

#include <algorithm>

#include "platform/process.h"
#include "platform/sim/world.h"

namespace platform::sim {

namespace {

using detail::world;

// Link carries the clicked href; Close leaves href empty.
struct DialogAction {
    enum class Kind { Link, Close } kind;
    std::string href;
};

// Guarded by world().mutex; changes are announced on world().changed.
struct Dialogs {
    // requested and handled act as tickets: each act takes the next number and the dialog loop
    // adds one to handled per action it finishes, so with two actions queued, tickets 1 and 2 are
    // both done when handled reaches 2.
    std::vector<TaskDialog> shown;
    bool open = false;
    std::vector<DialogAction> actions;
    std::size_t requested = 0, handled = 0;
};

Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

// Each new process starts with no dialogs shown, none open and both counters at zero.
const bool reset_per_process = (on_process_start([] {
                                    std::lock_guard lock(world().mutex);
                                    dialogs() = Dialogs{};
                                }),
                                true);

// False for a dialog with hyperlinks off; otherwise true when some run of its content has this
// href.
bool has_link(const TaskDialog& dialog, const std::string& href) {
    if (!dialog.hyperlinks) return false;
    auto runs = task_dialog_runs(dialog.content);
    return std::ranges::any_of(runs, [&](const DialogRun& r) { return r.href == href; });
}

// Queues an action for the open dialog and waits until the UI thread has
// handled it.
bool act(DialogAction action) {
    auto& w = world();
    auto& d = dialogs();
    std::unique_lock lock(w.mutex);
    // Nothing is queued without an open dialog.
    if (!d.open) return false;
    d.actions.push_back(std::move(action));
    auto ticket = ++d.requested;
    w.changed.notify_all();
    // The wait also ends when the process stops running; the second test then returns false unless
    // this ticket was handled.
    return w.changed.wait_for(lock, std::chrono::seconds(5),
                              [&] { return d.handled >= ticket || !w.process_running; }) &&
           d.handled >= ticket;
}

void emit(const std::shared_ptr<native::WindowHandle>& h, WindowEvent::Kind kind, int x, int y,
          const std::vector<std::string>& paths) {
    // Without an event handler nothing is delivered.
    if (!h->callbacks.on_event) return;
    WindowEvent e{kind};
    e.x = x;
    e.y = y;
    e.paths = paths;
    h->callbacks.on_event(e);
}

}  // namespace

std::vector<TaskDialog> dialogs_shown() {
    std::lock_guard lock(world().mutex);
    return dialogs().shown;
}

bool dialog_open() {
    std::lock_guard lock(world().mutex);
    return dialogs().open;
}

bool wait_dialog_open(std::chrono::milliseconds timeout) {
    auto& w = world();
    std::unique_lock lock(w.mutex);
    return w.changed.wait_for(lock, timeout, [&] { return dialogs().open || !w.process_running; }) &&
           dialogs().open;
}

bool click_dialog_link(const std::string& href) {
    {
        std::lock_guard lock(world().mutex);
        auto& d = dialogs();
        // The open dialog is always the last one shown, since it is pushed before open is set; act
        // takes the lock again and checks open once more.
        if (!d.open || !has_link(d.shown.back(), href)) return false;
    }
    return act({DialogAction::Kind::Link, href});
}

bool close_dialog(DialogClose how) {
    {
        std::lock_guard lock(world().mutex);
        auto& d = dialogs();
        // Button always closes; Cancel is refused when the dialog does not allow cancellation.
        if (!d.open || (how == DialogClose::Cancel && !d.shown.back().allow_cancellation)) return false;
    }
    return act({DialogAction::Kind::Close, {}});
}

bool drag_files(const std::string& label, const std::vector<std::string>& paths, int x, int y, bool drop) {
    // Runs on the UI thread; the result falls back to false when on_ui_thread yields none.
    auto done = detail::on_ui_thread<bool>([=] {
        std::shared_ptr<native::WindowHandle> h;
        {
            std::lock_guard lock(world().mutex);
            h = detail::find_window(label);
            if (!h) return false;
            // With drop events off the page takes the files: a drop records the paths, and
            // dragging away records nothing but still returns true.
            if (!h->info.web_view.drop_events) {
                if (drop) h->info.page_drops.push_back(paths);
                return true;
            }
        }
        using Kind = WindowEvent::Kind;
        // Enter carries the paths, Over carries none, then Drop carries them again or Leave goes
        // at (0, 0).
        emit(h, Kind::DragEnter, x, y, paths);
        emit(h, Kind::DragOver, x, y, {});
        if (drop) emit(h, Kind::DragDrop, x, y, paths);
        else emit(h, Kind::DragLeave, 0, 0, {});
        return true;
    });
    return done.value_or(false);
}

}  // namespace platform::sim

namespace platform::native {

using sim::detail::world;

bool web_view_runtime_available() {
    std::lock_guard lock(world().mutex);
    return world().options.web_view_runtime_installed;
}

std::optional<std::string> user_interface_locale() {
    std::lock_guard lock(world().mutex);
    return world().options.ui_locale;
}

// Blocks the calling thread until a Close action arrives, taking actions in queue order; link
// actions run on_link with the lock released so the handler can use the world, and a kill marks
// the dialog closed and throws the process's end.
Status task_dialog_show(const TaskDialog& dialog, const std::function<void(const std::string& href)>& on_link) {
    auto& w = world();
    auto& d = sim::dialogs();
    std::unique_lock lock(w.mutex);
    d.shown.push_back(dialog);
    d.open = true;
    w.changed.notify_all();
    for (;;) {
        w.changed.wait(lock, [&] { return w.kill_requested || !d.actions.empty(); });
        if (w.kill_requested) {
            d.open = false;
            throw platform::detail::ProcessEnded{w.kill_code};
        }
        auto action = std::move(d.actions.front());
        d.actions.erase(d.actions.begin());
        if (action.kind == sim::DialogAction::Kind::Close) {
            d.open = false;
            ++d.handled;
            w.changed.notify_all();
            return ok();
        }
        lock.unlock();
        on_link(action.href);
        lock.lock();
        ++d.handled;
        w.changed.notify_all();
    }
}

}  // namespace platform::native
