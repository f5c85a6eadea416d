// Native objects that pages hold by numeric id. Each web view has its own
// ids: an id means nothing in another web view. Closing an id, a new page
// in the web view, or the web view going away, releases the page's hold on
// the object.
#pragma once

#include <fmt/format.h>

#include <functional>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <typeindex>

#include "platform/app.h"
#include "platform/bridge.h"
#include "platform/error.h"

namespace platform::commands {

inline constexpr std::string_view RESOURCE_NOT_FOUND = "resource id {} not found";
inline constexpr std::string_view RESOURCE_WRONG_KIND = "resource id {} is not {}";

class ResourceTable {
public:
    // `on_new_page` runs once for each page that comes to hold an object,
    // with its web view, outside the table's lock: it arranges the release
    // of what that page made.
    using NewPage = std::function<void(const std::shared_ptr<bridge::WebViewBridge>&)>;
    void set_on_new_page(NewPage on_new_page);

    template <class T>
    std::uint32_t add(const std::shared_ptr<bridge::WebViewBridge>& webview, std::shared_ptr<T> object) {
        return add_any(webview, std::type_index(typeid(T)), std::move(object));
    }
    // The object under the id in this web view; `what` names the kind
    // expected, for the failure.
    template <class T>
    Result<std::shared_ptr<T>> get(const std::shared_ptr<bridge::WebViewBridge>& webview, std::uint32_t id,
                                   std::string_view what) {
        auto found = get_any(webview, id);
        if (!found) return std::unexpected(found.error());
        if (found->first != std::type_index(typeid(T)))
            return fail(fmt::format(fmt::runtime(RESOURCE_WRONG_KIND), id, what));
        return std::static_pointer_cast<T>(found->second);
    }
    // The object's id in this web view; a new id when it has none there.
    template <class T>
    std::uint32_t id_for(const std::shared_ptr<bridge::WebViewBridge>& webview, std::shared_ptr<T> object) {
        return id_for_any(webview, std::type_index(typeid(T)), std::move(object));
    }
    // The page now in the web view, for an object that a worker finishes.
    std::uint64_t page_of(const std::shared_ptr<bridge::WebViewBridge>& webview);
    // Adds the object when that page is still the web view's; none when the
    // web view has had another page since.
    template <class T>
    std::optional<std::uint32_t> add_for_page(const std::shared_ptr<bridge::WebViewBridge>& webview, std::uint64_t page,
                                              std::shared_ptr<T> object) {
        return add_any(webview, std::type_index(typeid(T)), std::move(object), page);
    }
    Status close(const std::shared_ptr<bridge::WebViewBridge>& webview, std::uint32_t id);
    // Lets go of everything the web view's page held: its ids fail from
    // now on, and the next page starts a fresh table.
    void release_page(const std::shared_ptr<bridge::WebViewBridge>& webview);
    // How many objects the web view holds.
    std::size_t held(const std::shared_ptr<bridge::WebViewBridge>& webview);

private:
    using Entry = std::pair<std::type_index, std::shared_ptr<void>>;
    struct PerWebView {
        std::weak_ptr<bridge::WebViewBridge> webview;
        std::uint64_t page = 0;
        std::uint32_t next_id = 1;
        std::map<std::uint32_t, Entry> objects;
    };
    std::uint32_t add_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                          std::shared_ptr<void> object);
    std::optional<std::uint32_t> add_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                                         std::shared_ptr<void> object, std::uint64_t page);
    std::uint32_t id_for_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::type_index type,
                             std::shared_ptr<void> object);
    Result<Entry> get_any(const std::shared_ptr<bridge::WebViewBridge>& webview, std::uint32_t id);
    // The web view's own table (made on first use); tables of web views that
    // are gone are released first. Under mutex_.
    PerWebView* table_of(const std::shared_ptr<bridge::WebViewBridge>& webview, bool make);
    // Runs on_new_page_ for a web view whose page has just got its table.
    void announce(const std::shared_ptr<bridge::WebViewBridge>& webview, bool made);
    NewPage on_new_page_;

    std::mutex mutex_;
    std::uint64_t pages_ = 0;  // numbers every page's table
    std::map<const bridge::WebViewBridge*, PerWebView> tables_;
};

// The application's table.
ResourceTable& resources(const AppHandle& app);

}  // namespace platform::commands
