// The resources group and the per-web-view table of native objects.
#include "platform/commands/resources.h"

#include "platform/commands/groups.h"

namespace platform::commands {

// Set under the same lock that announce reads it under, so a callback is never seen half assigned.
void ResourceTable::set_on_new_page(NewPage on_new_page) {
    std::lock_guard lock(mutex_);
    on_new_page_ = std::move(on_new_page);
}

// The callback is copied under the lock and run after releasing it; std::mutex is not recursive,
// so a callback that calls back into the table would deadlock if run while locked.
void ResourceTable::announce(const std::shared_ptr<bridge::WebViewBridge>& webview, bool made) {
    if (!made) return;
    NewPage on_new_page;
    {
        std::lock_guard lock(mutex_);
        on_new_page = on_new_page_;
    }
    if (on_new_page) on_new_page(webview);
}

// Tables are keyed by raw pointer. A dead web view's address can be reused by a new one, but the
// dead entry has an expired weak pointer and is swept before the lookup, so a new web view never
// inherits an old table.
ResourceTable::PerWebView* ResourceTable::table_of(const std::shared_ptr<bridge::WebViewBridge>& webview, bool make) {
    // The objects here only release native handles: none calls back into
    // the table while it is locked.
    std::erase_if(tables_, [](const auto& entry) { return entry.second.webview.expired(); });
    auto it = tables_.find(webview.get());
    if (it != tables_.end()) return &it->second;
    if (!make) return nullptr;
    PerWebView fresh;
    fresh.webview = webview;
    // pages_ only grows, so a table made after release_page gets a number no earlier page had;
    // add_any with a page number relies on this.
    fresh.page = ++pages_;
    return &tables_.emplace(webview.get(), std::move(fresh)).first->second;
}

std::uint32_t ResourceTable::add_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                                     std::shared_ptr<void> object) {
    std::uint32_t id = 0;
    bool made = false;
    {
        std::lock_guard lock(mutex_);
        // Asked before the table is made, so announce runs only for the call that created it.
        made = !table_of(webview, false);
        PerWebView* table = table_of(webview, true);
        id = table->next_id++;
        table->objects.emplace(id, Entry{type, std::move(object)});
    }
    announce(webview, made);
    return id;
}

// Never makes a table and so never announces. It refuses the object when the table was released or
// remade since page_of, so a worker's result never lands in a later page.
std::optional<std::uint32_t> ResourceTable::add_any(const std::shared_ptr<bridge::WebViewBridge>& webview,
                                                   std::type_index type, std::shared_ptr<void> object,
                                                   std::uint64_t page) {
    std::uint32_t id = 0;
    {
        std::lock_guard lock(mutex_);
        PerWebView* table = table_of(webview, false);
        if (!table || table->page != page) return std::nullopt;
        id = table->next_id++;
        table->objects.emplace(id, Entry{type, std::move(object)});
    }
    return id;
}

std::uint64_t ResourceTable::page_of(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::uint64_t page = 0;
    bool made = false;
    {
        std::lock_guard lock(mutex_);
        made = !table_of(webview, false);
        page = table_of(webview, true)->page;
    }
    announce(webview, made);
    return page;
}

void ResourceTable::release_page(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    // The objects are moved out under the lock but destroyed when this function returns, after the
    // lock is gone.
    std::map<std::uint32_t, Entry> released;  // let go of after the lock
    {
        std::lock_guard lock(mutex_);
        if (auto it = tables_.find(webview.get()); it != tables_.end()) {
            released = std::move(it->second.objects);
            tables_.erase(it);
        }
    }
}

// Matches by pointer alone; the type is not compared. When nothing matches, the object is added
// under a new id.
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
    // The object's last reference here is dropped only after unlocking.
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

// A web view with no table holds nothing; this never makes one.
std::size_t ResourceTable::held(const std::shared_ptr<bridge::WebViewBridge>& webview) {
    std::lock_guard lock(mutex_);
    PerWebView* table = table_of(webview, false);
    return table ? table->objects.size() : 0;
}

// The application's table releases each page's objects when the page ends.
ResourceTable& resources(const AppHandle& app) {
    // The static mutex makes the look-up-then-create step one step, so an application gets a
    // single table and a single callback.
    static std::mutex made;
    std::lock_guard lock(made);
    auto table = state_get<ResourceTable>(app);
    if (!table) {
        table = std::make_shared<ResourceTable>();
        // Weak references keep the stored callback and the page-end hook from holding the
        // application or the web view alive.
        std::weak_ptr<detail::AppObject> weak_app = app.shared();
        table->set_on_new_page([weak_app](const std::shared_ptr<bridge::WebViewBridge>& webview) {
            std::weak_ptr<bridge::WebViewBridge> weak_webview = webview;
            // announce fires once per new table, so each page that comes to hold an object gets
            // exactly one page-end hook.
            webview->at_page_end([weak_app, weak_webview] {
                AppHandle app(weak_app.lock());
                if (auto w = weak_webview.lock(); w && app) release_page(app, w);
            });
        });
        state_manage(app, table);
    }
    return *table;
}

// Trays, bars and listeners are released before the resource table lets go of the objects it
// holds.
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
    // A missing id, or one already closed, is answered as RESOURCE_NOT_FOUND.
    if (auto st = resources(call.app).close(call.webview, *id); !st) return answer_error(call, st.error());
    answer_value(call, nullptr);
}

}  // namespace platform::commands
