// The global-shortcut service: the table of registered shortcuts over the
// backend's key grabs, with key repeat folded into one press.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "platform/shortcut.h"

namespace platform {

struct detail::ShortcutTable {
    struct Entry {
        Shortcut shortcut;
        bool held = false;
    };

    std::weak_ptr<detail::AppObject> app;  // the application owns the service
    ShortcutHandler handler;
    std::mutex mutex;  // guards table
    std::vector<Entry> table;

    Entry* find(const Shortcut& s) {
        auto it = std::ranges::find(table, s, &Entry::shortcut);
        return it == table.end() ? nullptr : &*it;
    }
};

namespace {

constexpr std::string_view SERVICE_NAME = "global-shortcut";
constexpr std::string_view SHORTCUT_APP_GONE = "the application is gone";

// Loop thread. A press while the keys are already down is the key repeat and
// is dropped; so is a release without a press.
void deliver(const std::shared_ptr<detail::ShortcutTable>& service, const Shortcut& shortcut, ShortcutEvent::State state) {
    {
        std::lock_guard lock(service->mutex);
        auto* entry = service->find(shortcut);
        if (!entry) return;
        bool pressed = state == ShortcutEvent::State::Pressed;
        if (entry->held == pressed) return;
        entry->held = pressed;
    }
    // The handler runs without the table lock, so it may register shortcuts
    // itself.
    AppHandle app(service->app.lock());
    if (app && service->handler) service->handler(app, shortcut, ShortcutEvent{state});
}

}  // namespace

Plugin global_shortcut_plugin(ShortcutHandler handler) {
    Plugin p;
    p.name = std::string(SERVICE_NAME);
    p.init = [handler = std::move(handler)](AppHandle& app) -> Status {
        auto service = std::make_shared<detail::ShortcutTable>();
        service->app = app.shared();
        service->handler = handler;
        std::weak_ptr<detail::ShortcutTable> weak = service;
        native::shortcut_listen([weak](const Shortcut& s, ShortcutEvent::State state) {
            if (auto service = weak.lock()) deliver(service, s, state);
        });
        state_manage(app, std::make_shared<GlobalShortcuts>(GlobalShortcuts{std::move(service)}));
        return ok();
    };
    return p;
}

Status shortcut_register(GlobalShortcuts& handle, const Shortcut& shortcut) {
    auto& service = *handle.table;
    AppHandle app(service.app.lock());
    if (!app) return fail(std::string(SHORTCUT_APP_GONE));
    return run_on_main_thread_wait(app, [&]() -> Status {
        {
            std::lock_guard lock(service.mutex);
            if (service.find(shortcut))
                return fail(fmt::format(fmt::runtime(SHORTCUT_DUPLICATE_ERROR), shortcut_to_string(shortcut)));
        }
        if (auto grabbed = native::shortcut_grab(shortcut); !grabbed) return grabbed;
        std::lock_guard lock(service.mutex);
        service.table.push_back({shortcut, false});
        return ok();
    });
}

}  // namespace platform
