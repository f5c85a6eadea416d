// The app group: what a page may read of the application (version, name,
// identifier, package kind, the framework's version, multiple windows) and
// the listeners it registers for application events.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "platform/commands/groups.h"
#include "platform/updater.h"

namespace platform::commands {

namespace {

constexpr std::string_view LISTENER_NOT_FOUND = "no listener {} of the event `{}`";
constexpr std::string_view UNKNOWN_PACKAGE = "unknown";
constexpr std::string_view UNKNOWN_APP_EVENT = "unknown application event `{}`: this desktop has none";
// The names of the application events this desktop sends.
constexpr std::array<std::string_view, 0> APP_EVENTS = {};

// The channels pages registered, by web view and event.
struct AppListeners {
    struct Entry {
        std::weak_ptr<bridge::WebViewBridge> webview;
        std::string event;
        std::unique_ptr<bridge::Channel> channel;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
};

std::shared_ptr<AppListeners> listeners(const AppHandle& app) { return state_of<AppListeners>(app); }

}  // namespace

void app_version(CommandCall& call) { answer_value(call, package_version(call.app)); }

void app_name(CommandCall& call) {
    const Context& context = app_context(call.app);
    answer_value(call, context.config.product_name.empty() ? context.package_info.name : context.config.product_name);
}

void app_identifier(CommandCall& call) { answer_value(call, app_context(call.app).config.identifier); }

// The kind of package the program was installed from; null when unknown.
void app_bundle_type(CommandCall& call) {
    std::string kind = bundle_type_value(bundle_type_marker());
    answer_value(call, kind == UNKNOWN_PACKAGE ? Json() : Json(kind));
}

void app_framework_version(CommandCall& call) { answer_value(call, FRAMEWORK_VERSION); }

void app_supports_multiple_windows(CommandCall& call) { answer_value(call, true); }

// The application events a page may listen to on this desktop: none (the
// application's events of other systems, such as being reopened from a
// dock, do not happen here). An unknown event is refused rather than kept
// as a channel nothing would ever send to.
void app_register_listener(CommandCall& call) {
    auto event = string_arg(call, "event");
    if (!event) return answer_error(call, event.error());
    auto handler = required_arg(call, "handler");
    if (!handler) return answer_error(call, handler.error());
    if (std::ranges::find(APP_EVENTS, *event) == APP_EVENTS.end())
        return answer_error(call, Error{fmt::format(fmt::runtime(UNKNOWN_APP_EVENT), *event)});
    auto channel = bridge::channel_from_arg(call.webview, *handler);
    if (!channel) return answer_error(call, invalid_arg(call, "handler", channel.error().text));
    auto table = listeners(call.app);
    {
        std::lock_guard lock(table->mutex);
        std::erase_if(table->entries, [](const AppListeners::Entry& e) { return e.webview.expired(); });
        table->entries.push_back({call.webview, *event, std::move(*channel)});
    }
    answer_value(call, nullptr);
}

// Drops the page's listener; its channel tells the page it ended.
void app_remove_listener(CommandCall& call) {
    auto event = string_arg(call, "event");
    if (!event) return answer_error(call, event.error());
    auto id = u32_arg(call, "channelId");
    if (!id) return answer_error(call, id.error());
    std::unique_ptr<bridge::Channel> removed;
    auto table = listeners(call.app);
    {
        std::lock_guard lock(table->mutex);
        auto it = std::ranges::find_if(table->entries, [&](const AppListeners::Entry& e) {
            return e.webview.lock() == call.webview && e.event == *event && e.channel->id() == *id;
        });
        if (it != table->entries.end()) {
            removed = std::move(it->channel);
            table->entries.erase(it);
        }
    }
    if (!removed) return answer_error(call, Error{fmt::format(fmt::runtime(LISTENER_NOT_FOUND), *id, *event)});
    removed.reset();
    answer_value(call, nullptr);
}

void release_page_listeners(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::vector<AppListeners::Entry> ended;  // their channels end after the lock
    auto table = listeners(app);
    std::lock_guard lock(table->mutex);
    for (auto it = table->entries.begin(); it != table->entries.end();) {
        auto owner = it->webview.lock();
        if (owner && owner != webview) {
            ++it;
            continue;
        }
        ended.push_back(std::move(*it));
        it = table->entries.erase(it);
    }
}

}  // namespace platform::commands
