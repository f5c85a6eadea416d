// The resources group and the per-web-view table of native objects.
#include "platform/commands/resources.h"

#include "platform/commands/groups.h"

namespace platform::commands {

ResourceTable::PerWebView* ResourceTable::table_of(const std::shared_ptr<bridge::WebViewBridge>& webview, bool make) {
    // The objects here only release native handles: none calls back into
    // the table while it is locked.
    std::erase_if(tables_, [](const auto& entry) { return entry.second.webview.expired(); });
    auto it = tables_.find(webview.get());
    if (it != tables_.end()) return &it->second;
    if (!make) return nullptr;
    PerWebView fresh;
    fresh.webview = webview;
    fresh.page = ++pages_;
    return &tables_.emplace(webview.get(), std::move(fresh)).first->second;
}

std::uint32_t ResourceTable::add_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                                     std::shared_ptr<void> object) {
    std::lock_guard lock(mutex_);
    PerWebView* table = table_of(webview, true);
    const std::uint32_t id = table->next_id++;
    table->objects.emplace(id, Entry{type, std::move(object)});
    return id;
}

std::optional<std::uint32_t> ResourceTable::add_any(const std::shared_ptr<bridge::WebViewBridge>& webview,
                                                   std::type_index type, std::shared_ptr<void> object,
                                                   std::uint64_t page) {
    std::lock_guard lock(mutex_);
    PerWebView* table = table_of(webview, true);
    if (table->page != page) return std::nullopt;
    const std::uint32_t id = table->next_id++;
    table->objects.emplace(id, Entry{type, std::move(object)});
    return id;
}

std::uint64_t ResourceTable::page_of(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::lock_guard lock(mutex_);
    return table_of(webview, true)->page;
}

void ResourceTable::release_page(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::map<std::uint32_t, Entry> released;  // let go of after the lock
    {
        std::lock_guard lock(mutex_);
        if (auto it = tables_.find(webview.get()); it != tables_.end()) {
            released = std::move(it->second.objects);
            tables_.erase(it);
        }
    }
}

std::uint32_t ResourceTable::id_for_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                                        std::shared_ptr<void> object) {
    {
        std::lock_guard lock(mutex_);
        if (PerWebView* table = table_of(webview, false))
            for (const auto& [id, entry] : table->objects)
                if (entry.second == object) return id;
    }
    return add_any(webview, type, std::move(object));
}

Result<ResourceTable::Entry> ResourceTable::get_any(const std::shared_ptr<bridge::WebViewBridge>& webview,
                                                    std::uint32_t id) {
    std::lock_guard lock(mutex_);
    PerWebView* table = table_of(webview, false);
    if (table)
        if (auto it = table->objects.find(id); it != table->objects.end()) return it->second;
    return fail(fmt::format(fmt::runtime(RESOURCE_NOT_FOUND), id));
}

Status ResourceTable::close(const std::shared_ptr<bridge::WebViewBridge>& webview, std::uint32_t id) {
    std::shared_ptr<void> released;  // let go of after the lock
    {
        std::lock_guard lock(mutex_);
        PerWebView* table = table_of(webview, false);
        if (table)
            if (auto it = table->objects.find(id); it != table->objects.end()) {
                released = std::move(it->second.second);
                table->objects.erase(it);
            }
    }
    if (!released) return fail(fmt::format(fmt::runtime(RESOURCE_NOT_FOUND), id));
    return ok();
}

std::size_t ResourceTable::held(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::lock_guard lock(mutex_);
    PerWebView* table = table_of(webview, false);
    return table ? table->objects.size() : 0;
}

ResourceTable& resources(const AppHandle& app) { return *state_of<ResourceTable>(app); }

void release_page(const AppHandle& app, const std::shared_ptr<bridge::WebViewBridge>& webview) {
    if (!app || !webview) return;
    release_page_trays(app, webview);
    release_page_bars(app, webview);
    release_page_listeners(app, webview);
    resources(app).release_page(webview);
}

void resources_close(CommandCall& call) {
    auto id = u32_arg(call, "rid");
    if (!id) return answer_error(call, id.error());
    if (auto st = resources(call.app).close(call.webview, *id); !st) return answer_error(call, st.error());
    answer_value(call, nullptr);
}

}  // namespace platform::commands
