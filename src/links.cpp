/*
 * Decides, for every web view built with attach_link_handlers, whether a navigation stays inside
 * it or goes to the system. stays_in_app builds on is_app_url and the payment-host test.
 * navigation_filter cancels whatever stays_in_app rejects and passes it to open_external, which
 * acts only on http, https, mailto and tel. Each installed hook holds its own clone of the
 * application handle.
 */
#include "src/links.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "config/app_hosts.h"
#include "config/settings.h"
#include "platform/opener.h"
#include "platform/process.h"

namespace quillo {
namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool is_external_scheme(std::string_view scheme) {
    return is_web_scheme(scheme) || scheme == "mailto" || scheme == "tel";
}

// The payment provider's domain itself or any subdomain of it.
bool is_payment_host(std::string_view host) {
    if (host == config::PAYMENT_DOMAIN) return true;
    // The leading dot stops a host that only ends in the same text from matching: for example.com,
    // shop.example.com matches but notexample.com does not.
    const std::string suffix = fmt::format(".{}", config::PAYMENT_DOMAIN);
    return host.size() >= suffix.size() && host.ends_with(suffix);
}

}  // namespace

bool is_app_url(const platform::Url& url) {
    if (!is_web_scheme(url.scheme())) return false;
    auto host = platform::url_host(url);
    if (!host) return false;
    return std::ranges::find(config::APP_HOSTS, *host) != config::APP_HOSTS.end();
}

bool stays_in_app(const platform::Url& url) {
    const auto scheme = url.scheme();
    // mailto and tel are rejected before the non-web test, which would otherwise keep them inside.
    if (scheme == "tel" || scheme == "mailto") return false;
    // Any other non-web scheme loads inside the web view.
    if (!is_web_scheme(scheme)) return true;
    if (is_app_url(url)) return true;
    auto host = platform::url_host(url);
    // A web URL with no host is neither the application nor the payment provider.
    if (!host) return false;
    return is_payment_host(*host);
}

void open_external(const platform::AppHandle& app, const platform::Url& url) {
    if (!is_external_scheme(url.scheme())) return;
    const std::string& text = platform::url_to_string(url);
    auto opener = platform::state_get<platform::Opener>(app);
    // A missing opener is turned into an error, so both failures reach the same message.
    platform::Status opened =
        opener ? platform::open_url_external(*opener, text) : platform::Status(platform::fail(std::string(OPENER_MISSING_ERROR)));
    if (!opened)
        platform::stderr_print(fmt::format(fmt::runtime(LINKS_OPEN_FAILED_MESSAGE), text, opened.error().display()) + "\n");
}

bool navigation_filter(const platform::AppHandle& app, const platform::Url& target) {
    if (stays_in_app(target)) return true;
    open_external(app, target);
    return false;
}

platform::WindowBuilder attach_link_handlers(platform::WindowBuilder builder, const platform::AppHandle& app) {
    platform::window_builder_on_navigation(
        builder, [app = platform::app_handle_clone(app)](const platform::Url& target) { return navigation_filter(app, target); });
    platform::window_builder_on_new_window(
        builder, [app = platform::app_handle_clone(app)](const platform::Url& target, platform::NewWindowFeatures features) {
            return on_new_window_request(app, target, std::move(features));
        });
    platform::window_builder_on_download(
        builder, [app = platform::app_handle_clone(app)](platform::Window& webview, platform::DownloadEvent& event) {
            return on_download_event(app, webview, event);
        });
    return builder;
}

}  // namespace quillo
