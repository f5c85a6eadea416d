// The declared window record and the update component's settings.
#include "config/app_config.h"
#include "config/permissions.h"
#include "config/settings.h"

namespace config {

// Assigns every field of the record explicitly, optional ones to nullopt; the label, page and
// title come from named constants.
platform::WindowDefinition main_window_definition() {
    platform::WindowDefinition w;
    w.label = std::string(MAIN_WINDOW_LABEL);
    w.create = false;
    // An App page whose path is MAIN_WINDOW_PAGE, with the third member left unset.
    w.url = platform::WindowPage{platform::WindowPage::Kind::App, std::string(MAIN_WINDOW_PAGE), std::nullopt};
    w.user_agent = std::nullopt;
    w.drag_drop_enabled = false;
    // Centred, with x and y left unset.
    w.center = true;
    w.x = std::nullopt;
    w.y = std::nullopt;
    // 1440 by 900 is also the size of the baseline benchmark's window; the window can shrink to
    // 1024 by 600 and has no maximum size.
    w.width = 1440;
    w.height = 900;
    w.min_width = 1024;
    w.min_height = 600;
    w.max_width = std::nullopt;
    w.max_height = std::nullopt;
    w.prevent_overflow = std::nullopt;
    w.resizable = true;
    w.maximizable = true;
    w.minimizable = true;
    w.closable = true;
    w.title = std::string(MAIN_WINDOW_TITLE);
    w.fullscreen = false;
    w.focus = true;
    w.focusable = true;
    w.transparent = false;
    w.maximized = false;
    w.visible = true;
    w.decorations = true;
    w.always_on_bottom = false;
    w.always_on_top = false;
    w.visible_on_all_workspaces = false;
    w.content_protected = false;
    w.skip_taskbar = false;
    w.window_classname = std::nullopt;
    w.no_redirection_bitmap = false;
    w.theme = std::nullopt;
    w.title_bar_style = "visible";
    w.traffic_light_position = std::nullopt;
    w.hidden_title = false;
    w.accept_first_mouse = false;
    w.tabbing_identifier = std::nullopt;
    w.additional_browser_args = std::nullopt;
    w.shadow = true;
    w.window_effects = std::nullopt;
    w.incognito = false;
    w.parent = std::nullopt;
    w.proxy_url = std::nullopt;
    w.zoom_hotkeys_enabled = false;
    w.browser_extensions_enabled = false;
    w.use_https_scheme = false;
    w.devtools = std::nullopt;
    w.background_color = std::nullopt;
    w.background_throttling = std::nullopt;
    w.javascript_disabled = false;
    w.allow_link_preview = true;
    w.disable_input_accessory_view = false;
    w.data_directory = std::nullopt;
    w.data_store_identifier = std::nullopt;
    w.scroll_bar_style = "default";
    w.limit_navigations_to_app_bound_domains = false;
    w.activity_name = std::nullopt;
    w.created_by_activity_name = std::nullopt;
    w.requested_by_scene_identifier = std::nullopt;
    w.general_autofill_enabled = true;
    return w;
}

// ordered_json keeps insertion order, so endpoints is written before pubkey when serialised;
// endpoints is an array holding only UPDATE_ENDPOINT.
nlohmann::ordered_json updater_settings() {
    nlohmann::ordered_json s = nlohmann::ordered_json::object();
    s[std::string(UPDATER_ENDPOINTS_KEY)] = nlohmann::ordered_json::array({std::string(UPDATE_ENDPOINT)});
    s[std::string(UPDATER_PUBKEY_KEY)] = std::string(UPDATE_PUBLIC_KEY);
    return s;
}

}  // namespace config
