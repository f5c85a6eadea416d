// The window-state store: the table of records read at the application's
// build, the restore of each new window, the tracking of its moves and
// resizes and the write of the file at the orderly exit.
//
// Lock order: the restore guard before the record table. apply_saved_state
// holds both; the event handler only tries the guard and releases it at
// once before it takes the table, so the two never wait on each other in
// opposite orders. Every hook runs on the UI thread.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "platform/fs.h"
#include "platform/window.h"
#include "platform/window_state.h"

namespace platform {

namespace {

constexpr std::string_view WINDOW_STATE_PLUGIN = "window-state";
constexpr std::string_view WINDOW_STATE_TOO_LONG = "the window-state text is longer than the file's bound";

// Held while a saved record is applied. A window operation of the restore
// may report its move or resize at once, on the same thread: the handler
// then finds the guard held and ignores it, which a plain mutex could not
// be asked by its owner.
class RestoreGuard {
public:
    void lock() {
        while (held_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
    }
    void unlock() { held_.store(false, std::memory_order_release); }
    // Taken and released again at once; false while it is held.
    bool is_free() {
        if (held_.exchange(true, std::memory_order_acquire)) return false;
        unlock();
        return true;
    }

private:
    std::atomic<bool> held_{false};
};

struct RecordTable {
    std::mutex mutex;
    WindowStateTable records;
};

struct WindowStateStore {
    WindowStateSettings settings;
    std::string file_name = std::string(WINDOW_STATE_FILE_NAME);
    RestoreGuard restore_guard;
    RecordTable record_table;
    // Windows whose events the store follows (UI thread only).
    std::vector<std::weak_ptr<detail::WindowObject>> watched;
};

bool has(std::uint32_t flags, std::uint32_t flag) { return (flags & flag) != 0; }

void read_window_state_file(const AppHandle& app, WindowStateStore& store) {
    auto dir = app_config_dir(app);
    if (!dir) return;
    auto text = read_file_to_string(path_join(*dir, store.file_name), WINDOW_STATE_FILE_LIMIT);
    if (!text) return;
    auto table = window_state_parse(*text);
    if (!table) return;  // the store reports nothing; an empty table it is
    store.record_table.records = std::move(*table);
}

Status apply_saved_state(Window& window, std::uint32_t flags, WindowStateStore& store) {
    std::lock_guard guard(store.restore_guard);
    std::lock_guard lock(store.record_table.mutex);
    auto& records = store.record_table.records;
    auto it = records.find(window.label());
    if (it != records.end() && it->second != WindowStateRecord{}) {
        const WindowStateRecord r = it->second;
        if (has(flags, STATE_DECORATIONS))
            if (auto st = window_set_decorations(window, r.decorated); !st) return st;
        if (has(flags, STATE_POSITION)) {
            auto monitors = available_monitors(window.app());
            if (!monitors) return std::unexpected(monitors.error());
            bool meets = std::any_of(monitors->begin(), monitors->end(), [&](const Monitor& m) {
                return monitor_intersects(m, r.x, r.y, r.width, r.height);
            });
            if (meets) {
                PhysicalPosition at = r.maximized ? PhysicalPosition{r.prev_x, r.prev_y} : PhysicalPosition{r.x, r.y};
                if (auto st = window_set_outer_position(window, at); !st) return st;
            }
        }
        if (has(flags, STATE_SIZE))
            if (auto st = window_set_inner_size(window, {r.width, r.height}); !st) return st;
        if (has(flags, STATE_MAXIMIZED) && r.maximized)
            if (auto st = window_maximize(window); !st) return st;
        if (has(flags, STATE_FULLSCREEN))
            if (auto st = window_set_fullscreen(window, r.fullscreen); !st) return st;
        if (has(flags, STATE_VISIBLE) && r.visible) {
            if (auto st = window_show(window); !st) return st;
            if (auto st = window_set_focus(window); !st) return st;
        }
        return ok();
    }
    // No record, or one that counts as none: take the window's current state.
    WindowStateRecord r;
    if (has(flags, STATE_SIZE)) {
        auto size = window_inner_size(window);
        if (!size) return std::unexpected(size.error());
        r.width = size->width;
        r.height = size->height;
    }
    if (has(flags, STATE_POSITION)) {
        auto position = window_outer_position(window);
        if (!position) return std::unexpected(position.error());
        r.x = position->x;
        r.y = position->y;
    }
    auto take = [&window](bool& field, Result<bool> (*query)(const Window&)) -> Status {
        auto answer = query(window);
        if (!answer) return std::unexpected(answer.error());
        field = *answer;
        return ok();
    };
    if (has(flags, STATE_MAXIMIZED))
        if (auto st = take(r.maximized, window_is_maximized); !st) return st;
    if (has(flags, STATE_VISIBLE))
        if (auto st = take(r.visible, window_is_visible); !st) return st;
    if (has(flags, STATE_DECORATIONS))
        if (auto st = take(r.decorated, window_is_decorated); !st) return st;
    if (has(flags, STATE_FULLSCREEN))
        if (auto st = take(r.fullscreen, window_is_fullscreen); !st) return st;
    records.insert_or_assign(window.label(), r);
    if (has(flags, STATE_VISIBLE)) {
        (void)window_show(window);
        (void)window_set_focus(window);
    }
    return ok();
}

void watch_window(Window& window, WindowStateStore& store) {
    const auto& deny = store.settings.denylist;
    if (std::find(deny.begin(), deny.end(), window.label()) != deny.end()) return;
    (void)apply_saved_state(window, store.settings.flags, store);  // keeps what was applied before an error
    {
        std::lock_guard lock(store.record_table.mutex);
        store.record_table.records.try_emplace(window.label(), WindowStateRecord{});
    }
    store.watched.push_back(window.shared());
}

bool is_watched(const Window& window, WindowStateStore& store) {
    std::erase_if(store.watched, [](const auto& w) { return w.expired(); });
    return std::any_of(store.watched.begin(), store.watched.end(), [&](const auto& w) {
        return !w.owner_before(window.shared()) && !window.shared().owner_before(w);
    });
}

// A failing query counts as "no".
bool answer_or_no(const Result<bool>& answer) { return answer.value_or(false); }

Status refresh_record(const Window& window, WindowStateRecord& r, std::uint32_t flags) {
    bool maximized = false, minimized = false;
    if (has(flags, STATE_MAXIMIZED | STATE_POSITION | STATE_SIZE)) {
        auto answer = window_is_maximized(window);
        if (!answer) return std::unexpected(answer.error());
        maximized = *answer;
    }
    if (has(flags, STATE_POSITION | STATE_SIZE)) {
        auto answer = window_is_minimized(window);
        if (!answer) return std::unexpected(answer.error());
        minimized = *answer;
    }
    if (has(flags, STATE_MAXIMIZED)) r.maximized = maximized;
    if (has(flags, STATE_FULLSCREEN)) {
        auto answer = window_is_fullscreen(window);
        if (!answer) return std::unexpected(answer.error());
        r.fullscreen = *answer;
    }
    if (has(flags, STATE_DECORATIONS)) {
        auto answer = window_is_decorated(window);
        if (!answer) return std::unexpected(answer.error());
        r.decorated = *answer;
    }
    if (has(flags, STATE_VISIBLE)) {
        auto answer = window_is_visible(window);
        if (!answer) return std::unexpected(answer.error());
        r.visible = *answer;
    }
    const bool normal = !maximized && !minimized;
    if (has(flags, STATE_SIZE) && normal) {
        auto size = window_inner_size(window);
        if (!size) return std::unexpected(size.error());
        if (size->width > 0 && size->height > 0) {
            r.width = size->width;
            r.height = size->height;
        }
    }
    if (has(flags, STATE_POSITION) && normal) {
        auto position = window_outer_position(window);
        if (!position) return std::unexpected(position.error());
        r.x = position->x;
        r.y = position->y;
    }
    return ok();
}

void on_tracked_window_event(Window& window, const WindowEvent& event, WindowStateStore& store) {
    const std::uint32_t flags = store.settings.flags;
    auto with_record = [&](auto change) {
        std::lock_guard lock(store.record_table.mutex);
        auto it = store.record_table.records.find(window.label());
        if (it != store.record_table.records.end()) change(it->second);
    };
    switch (event.kind) {
        case WindowEvent::Kind::Resized:
            if (!has(flags, STATE_SIZE) || !store.restore_guard.is_free()) return;
            if (answer_or_no(window_is_minimized(window)) || answer_or_no(window_is_maximized(window))) return;
            with_record([&](WindowStateRecord& r) {
                r.width = event.width;
                r.height = event.height;
            });
            return;
        case WindowEvent::Kind::Moved:
            if (!has(flags, STATE_POSITION) || !store.restore_guard.is_free()) return;
            if (answer_or_no(window_is_minimized(window))) return;
            with_record([&](WindowStateRecord& r) {
                r.prev_x = r.x;
                r.prev_y = r.y;
                r.x = event.x;
                r.y = event.y;
            });
            return;
        case WindowEvent::Kind::CloseRequested:
            with_record([&](WindowStateRecord& r) { (void)refresh_record(window, r, flags); });
            return;
        default:
            return;
    }
}

Status write_window_state_file(const AppHandle& app, std::uint32_t flags, WindowStateStore& store) {
    auto dir = app_config_dir(app);
    if (!dir) return std::unexpected(dir.error());
    const std::string path = path_join(*dir, store.file_name);
    std::lock_guard lock(store.record_table.mutex);
    for (auto& [label, record] : store.record_table.records)
        if (auto window = window_get_by_label(app, label))
            if (auto st = refresh_record(*window, record, flags); !st) return st;
    // Only what the next start reads back is written: a longer text keeps
    // the earlier file, whose records are then all still there.
    std::string text = window_state_print(store.record_table.records);
    if (text.size() > WINDOW_STATE_FILE_LIMIT) return fail(std::string(WINDOW_STATE_TOO_LONG));
    if (auto st = create_dir_all(*dir); !st) return st;
    // Never truncated in place: the file holds the earlier or the new text.
    return replace_file(path, text);
}

void save_on_exit(const AppHandle& app, WindowStateStore& store) {
    (void)write_window_state_file(app, store.settings.flags, store);
}

}  // namespace

WindowStateSettings window_state_builder() { return WindowStateSettings{}; }

Plugin window_state_plugin(WindowStateSettings settings) {
    auto store = std::make_shared<WindowStateStore>();
    store->settings = std::move(settings);
    Plugin p;
    p.name = std::string(WINDOW_STATE_PLUGIN);
    p.settings = store->settings;
    p.init = [store](AppHandle& app) {
        read_window_state_file(app, *store);
        state_manage(app, store);
        return ok();
    };
    p.on_window_created = [store](Window& window) { watch_window(window, *store); };
    p.on_window_event = [store](Window& window, const WindowEvent& event) {
        if (is_watched(window, *store)) on_tracked_window_event(window, event, *store);
    };
    p.on_exit = [store](AppHandle& app, int) { save_on_exit(app, *store); };
    return p;
}

bool monitor_intersects(const Monitor& monitor, std::int32_t x, std::int32_t y, std::uint32_t width,
                        std::uint32_t height) {
    // Signed 32-bit sums that wrap as the platform's integers do.
    auto add = [](std::int32_t a, std::uint32_t b) { return std::int32_t(std::uint32_t(a) + b); };
    const std::int32_t left = monitor.x, top = monitor.y;
    const std::int32_t right = add(left, monitor.width), bottom = add(top, monitor.height);
    auto inside = [&](std::int32_t cx, std::int32_t cy) { return left <= cx && cx < right && top <= cy && cy < bottom; };
    const std::int32_t x2 = add(x, width), y2 = add(y, height);
    return inside(x, y) || inside(x2, y) || inside(x, y2) || inside(x2, y2);
}

}  // namespace platform
