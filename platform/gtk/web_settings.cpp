// The web view environment on WebKitGTK: the web context of a user data
// folder made with the interface language and proxy, the settings of each
// new web view mapped to the engine's own, and touchpad pinches kept from
// the page while pinch zoom is off.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <set>

#include "platform/gtk/gtk_backend.h"
#include "platform/gtk/web_context.h"
#include "platform/gtk/web_settings.h"

namespace platform::gtk {
namespace {

constexpr std::string_view DARK_THEME = "dark";
constexpr const char* PINCH_OFF_KEY = "platform-pinch-zoom-off";

std::set<WebKitWebContext*>& configured() {
    static std::set<WebKitWebContext*> table;  // loop thread only
    return table;
}

void apply_environment(WebKitWebContext* context, const WebViewEnvironment& environment) {
    if (environment.language) {
        const char* languages[] = {environment.language->c_str(), nullptr};
        webkit_web_context_set_preferred_languages(context, languages);
    }
#if WEBKIT_CHECK_VERSION(2, 32, 0)
    if (environment.proxy) {
        const char* scheme = environment.proxy->kind == ProxyEndpoint::Kind::Http ? "http://" : "socks5://";
        std::string uri = scheme + environment.proxy->host + ":" + environment.proxy->port;
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(uri.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                               WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
    }
#endif
}

// A touchpad pinch scales the page unless pinch zoom is off.
gboolean on_pinch(GtkWidget* widget, GdkEvent* event, gpointer) {
    return event->type == GDK_TOUCHPAD_PINCH && g_object_get_data(G_OBJECT(widget), PINCH_OFF_KEY);
}

gboolean on_context_menu_off(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;  // no menu
}

Status apply_setting(WebKitWebView* view, WebKitSettings* settings, const WebViewSetting& setting) {
    using Id = WebViewSettingId;
    const bool on = setting.enabled.value_or(false);
    switch (setting.id) {
    case Id::StatusBar:
    case Id::ZoomControl:
    case Id::BrowserAcceleratorKeys:
    case Id::GeneralAutofill:
    case Id::NonClientRegionSupport:
        // The engine has none of these: it shows no status bar, binds no
        // zoom keys (Ctrl with plus, minus, zero or the wheel reach the page
        // and zoom nothing), has no accelerator keys of its own, offers no
        // autofill and knows no non-client regions.
        return ok();
    case Id::DefaultContextMenus:
        if (!on) g_signal_connect(view, "context-menu", G_CALLBACK(on_context_menu_off), nullptr);
        return ok();
    case Id::PinchZoom:
        g_object_set_data(G_OBJECT(view), PINCH_OFF_KEY, on ? nullptr : GINT_TO_POINTER(1));
        return ok();
    case Id::DevTools:
        webkit_settings_set_enable_developer_extras(settings, on);
        return ok();
    case Id::Script:
        webkit_settings_set_enable_javascript(settings, on);
        return ok();
    case Id::SwipeNavigation:
        webkit_settings_set_enable_back_forward_navigation_gestures(settings, on);
        return ok();
    case Id::PreferredColorScheme:
        // The engine follows the toolkit's theme variant, one for the program
        // as the profile's scheme is one for both windows.
        if (setting.theme)
            g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme",
                         gboolean(*setting.theme == DARK_THEME), nullptr);
        return ok();
    }
    return ok();
}

}  // namespace

Result<WebKitWebContext*> web_environment(const WebViewEnvironment& environment) {
    auto context = web_context_for(environment.user_data_folder.value_or(""));
    if (!context) return context;
    if (configured().insert(*context).second) apply_environment(*context, environment);
    return context;
}

Status web_view_apply(WebKitWebView* view, const WebViewOptions& options) {
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    // Media may start without a user gesture while autoplay is on.
    webkit_settings_set_media_playback_requires_user_gesture(settings, !options.autoplay);
    g_signal_connect(view, "event", G_CALLBACK(on_pinch), nullptr);
    return apply_web_view_settings(options.settings,
                                   [&](const WebViewSetting& s) { return apply_setting(view, settings, s); });
}

}  // namespace platform::gtk
