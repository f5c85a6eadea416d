// The application context: everything the framework needs to know about one
// particular program, made once at start-up and consumed by app_build.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/semver.h"
#include "platform/url.h"

namespace platform {

class CommandAuthority;  // platform/acl.h

// RGBA pixels, four bytes a pixel, rows top to bottom.
struct Image {
    std::vector<std::uint8_t> rgba;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where a window's page comes from: a page path of the application resolved
// against the front end, or a full URL.
struct WindowPage {
    enum class Kind { App, External } kind = Kind::App;
    std::string path = "index.html";  // Kind::App
    std::optional<Url> url;           // Kind::External
};

// Keeps a window inside its monitor's work area, with an optional margin.
struct PreventOverflowMargin {
    std::uint32_t width = 0, height = 0;
};
using PreventOverflow = std::variant<bool, PreventOverflowMargin>;

struct WindowPosition {
    double x = 0, y = 0;
};

// Window effects behind a transparent window (names of the system's effects).
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<std::array<std::uint8_t, 4>> color;
};

enum class BackgroundThrottling { Disabled, Suspend, Throttle };

// A declared window record. Every field goes unchanged to the window builder.
struct WindowDefinition {
    std::string label = "main";
    bool create = true;
    WindowPage url;
    std::optional<std::string> user_agent;
    bool drag_drop_enabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800, height = 600;
    std::optional<double> min_width, min_height, max_width, max_height;
    std::optional<PreventOverflow> prevent_overflow;
    bool resizable = true, maximizable = true, minimizable = true, closable = true;
    std::string title = "";
    bool fullscreen = false, focus = true, focusable = true, transparent = false, maximized = false;
    bool visible = true, decorations = true, always_on_bottom = false, always_on_top = false;
    bool visible_on_all_workspaces = false, content_protected = false, skip_taskbar = false;
    std::optional<std::string> window_classname;
    bool no_redirection_bitmap = false;
    std::optional<std::string> theme;  // "light" | "dark"
    std::string title_bar_style = "visible";  // "visible" (plain), "transparent", "overlay"
    std::optional<WindowPosition> traffic_light_position;
    bool hidden_title = false, accept_first_mouse = false;
    std::optional<std::string> tabbing_identifier, additional_browser_args;
    bool shadow = true;
    std::optional<WindowEffects> window_effects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<Url> proxy_url;
    bool zoom_hotkeys_enabled = false, browser_extensions_enabled = false, use_https_scheme = false;
    std::optional<bool> devtools;
    std::optional<std::array<std::uint8_t, 4>> background_color;
    bool javascript_disabled = false, allow_link_preview = true, disable_input_accessory_view = false;
    std::optional<std::string> data_directory;
    std::optional<std::array<std::uint8_t, 16>> data_store_identifier;
    std::optional<BackgroundThrottling> background_throttling;
    std::string scroll_bar_style = "default";  // "default" | "fluentOverlay"
    bool limit_navigations_to_app_bound_domains = false;
    std::optional<std::string> activity_name, created_by_activity_name, requested_by_scene_identifier;
    bool general_autofill_enabled = true;
};

struct AppConfiguration {
    std::string product_name;
    std::string version;
    std::string identifier;
    std::vector<WindowDefinition> windows;
    std::vector<std::string> capabilities;
    Url dev_url;
    Url frontend_url;
    std::vector<std::string> bundle_icons;
    nlohmann::ordered_json plugins = nlohmann::ordered_json::object();  // plugin name -> settings
};

struct PackageInfo {
    std::string name;
    Version version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Page assets compiled into a program, by path.
using AssetTable = std::map<std::string, std::vector<std::uint8_t>>;

struct Context {
    AppConfiguration config;
    AssetTable assets;
    std::optional<Image> default_window_icon;
    std::optional<Image> app_icon;
    std::optional<Image> tray_icon;
    PackageInfo package_info;
    std::shared_ptr<const CommandAuthority> authority;
    std::vector<std::string> plugin_page_scripts;
    // The web view runtime's download page, offered when no runtime is installed.
    std::string runtime_download_page;
};

}  // namespace platform
