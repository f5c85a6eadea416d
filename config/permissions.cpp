/*
 * Declares the built-in command groups as constant name tables and builds from them the permission
 * manifests, the configured capabilities and the command authority. Each CommandGroup pairs a key
 * with its full command list, the commands its default set allows and further permission
 * identifiers that default set names. build_command_authority runs the chain in order:
 * build_manifests makes one manifest per group and adds the opener's URL-scoped permission;
 * build_capabilities turns each configured capability identifier into windows, remote URL patterns
 * and permissions; resolve_capabilities combines the two into grants. The first error from any
 * step is returned, and no later step runs.
 */
#include "config/permissions.h"

#include <array>
#include <string>

#include <fmt/format.h>

#include "config/settings.h"

namespace config {

namespace {

using Names = std::string_view;

// Plugin groups driven by the shell's own native code.
constexpr Names AUTOSTART[] = {"disable", "enable", "is_enabled"};
// The same three commands as AUTOSTART, so the group's default set allows each of them;
// build_manifests adds default entries in this array's order, not in the sorted order of the full
// list.
constexpr Names AUTOSTART_DEFAULT[] = {"enable", "disable", "is_enabled"};

// GROUPS gives this group neither default commands nor references, so build_manifests hands it an
// empty default set and none of these five commands is in it.
constexpr Names GLOBAL_SHORTCUT[] = {"is_registered", "register", "register_all", "unregister", "unregister_all"};

constexpr Names OPENER[] = {"open_path", "open_url", "reveal_item_in_dir"};
// Two of OPENER's three names: open_path is not in the default set.
constexpr Names OPENER_DEFAULT[] = {"open_url", "reveal_item_in_dir"};
// Names the permission that opener_default_urls builds; build_manifests adds that permission to
// the opener manifest, so the default set's reference has a permission of that identifier beside
// it.
constexpr Names OPENER_DEFAULT_MORE[] = {OPENER_DEFAULT_URLS};

constexpr Names UPDATER[] = {"check", "download", "download_and_install", "install"};
// All four updater commands, listed in a different order from UPDATER.
constexpr Names UPDATER_DEFAULT[] = {"check", "download", "install", "download_and_install"};

constexpr Names WINDOW_STATE[] = {"filename", "restore_state", "save_window_state"};
// Identical to WINDOW_STATE: every window-state command is in the default set.
constexpr Names WINDOW_STATE_DEFAULT[] = {"filename", "restore_state", "save_window_state"};

// The "core" group has no commands; its default set names the nine core
// groups' default sets.
constexpr Names CORE_DEFAULT_MORE[] = {"core:path:default", "core:event:default",     "core:window:default",
                                       "core:webview:default", "core:app:default",    "core:image:default",
                                       "core:resources:default", "core:menu:default", "core:tray:default"};

// Sixteen names, among them FRAMEWORK_VERSION_COMMAND, whose text comes from settings.h.
constexpr Names APP[] = {"app_hide",
                         "app_show",
                         "bundle_type",
                         "default_window_icon",
                         "exit",
                         "fetch_data_store_identifiers",
                         "identifier",
                         "name",
                         "register_listener",
                         "remove_data_store",
                         "remove_listener",
                         "set_app_theme",
                         "set_dock_visibility",
                         "supports_multiple_windows",
                         FRAMEWORK_VERSION_COMMAND,
                         "version"};
// Eight of APP's sixteen names: the identity queries, FRAMEWORK_VERSION_COMMAND and the listener
// pair. app_hide, app_show, default_window_icon, exit, fetch_data_store_identifiers,
// remove_data_store, set_app_theme and set_dock_visibility are left out.
constexpr Names APP_DEFAULT[] = {"version",       "name",
                                 FRAMEWORK_VERSION_COMMAND, "identifier",
                                 "bundle_type",   "register_listener",
                                 "remove_listener", "supports_multiple_windows"};

constexpr Names EVENT[] = {"emit", "emit_to", "listen", "unlisten"};
// The four event commands again in another order, so each one is a default.
constexpr Names EVENT_DEFAULT[] = {"listen", "unlisten", "emit", "emit_to"};

constexpr Names IMAGE[] = {"from_bytes", "from_path", "new", "rgba", "size"};
// All five image commands, the same set as IMAGE.
constexpr Names IMAGE_DEFAULT[] = {"new", "from_bytes", "from_path", "rgba", "size"};

// A single command; GROUPS passes this array both as the group's commands and as its default
// commands.
constexpr Names RESOURCES[] = {"close"};

constexpr Names MENU[] = {"append",
                          "create_default",
                          "get",
                          "insert",
                          "is_checked",
                          "is_enabled",
                          "items",
                          "new",
                          "popup",
                          "prepend",
                          "remove",
                          "remove_at",
                          "set_accelerator",
                          "set_as_app_menu",
                          "set_as_help_menu_for_nsapp",
                          "set_as_window_menu",
                          "set_as_windows_menu_for_nsapp",
                          "set_checked",
                          "set_enabled",
                          "set_icon",
                          "set_text",
                          "text"};
// The same 22 names as MENU in another order, so every menu command is a default.
constexpr Names MENU_DEFAULT[] = {"new",
                                  "append",
                                  "prepend",
                                  "insert",
                                  "remove",
                                  "remove_at",
                                  "items",
                                  "get",
                                  "popup",
                                  "create_default",
                                  "set_as_app_menu",
                                  "set_as_window_menu",
                                  "text",
                                  "set_text",
                                  "is_enabled",
                                  "set_enabled",
                                  "set_accelerator",
                                  "set_as_windows_menu_for_nsapp",
                                  "set_as_help_menu_for_nsapp",
                                  "is_checked",
                                  "set_checked",
                                  "set_icon"};

constexpr Names PATH[] = {"basename", "dirname", "extname", "is_absolute",
                          "join",     "normalize", "resolve", "resolve_directory"};
// All eight path commands, the same set as PATH.
constexpr Names PATH_DEFAULT[] = {"resolve_directory", "resolve", "normalize", "join",
                                  "dirname",           "extname", "basename",  "is_absolute"};

constexpr Names TRAY[] = {"get_by_id",
                          "new",
                          "remove_by_id",
                          "set_icon",
                          "set_icon_as_template",
                          "set_icon_with_as_template",
                          "set_menu",
                          "set_show_menu_on_left_click",
                          "set_temp_dir_path",
                          "set_title",
                          "set_tooltip",
                          "set_visible"};
// The same twelve names as TRAY, reordered, so the whole tray group is default.
constexpr Names TRAY_DEFAULT[] = {"new",
                                  "get_by_id",
                                  "remove_by_id",
                                  "set_icon",
                                  "set_menu",
                                  "set_tooltip",
                                  "set_title",
                                  "set_visible",
                                  "set_temp_dir_path",
                                  "set_icon_as_template",
                                  "set_icon_with_as_template",
                                  "set_show_menu_on_left_click"};

constexpr Names WEBVIEW[] = {"clear_all_browsing_data",
                             "create_webview",
                             "create_webview_window",
                             "get_all_webviews",
                             "internal_toggle_devtools",
                             "print",
                             "reparent",
                             "set_webview_auto_resize",
                             "set_webview_background_color",
                             "set_webview_focus",
                             "set_webview_position",
                             "set_webview_size",
                             "set_webview_zoom",
                             "webview_close",
                             "webview_hide",
                             "webview_position",
                             "webview_show",
                             "webview_size"};
// Four of WEBVIEW's eighteen commands: the three webview queries and internal_toggle_devtools.
// Creating, closing, moving, resizing and reparenting webviews stay out of the default set.
constexpr Names WEBVIEW_DEFAULT[] = {"get_all_webviews", "webview_position", "webview_size",
                                     "internal_toggle_devtools"};

// The full window command list. Each of WINDOW_DEFAULT's 28 names appears here, while actions such
// as close, create, destroy, show and the set_ commands appear only in this list.
constexpr Names WINDOW[] = {"activity_name",
                            "available_monitors",
                            "center",
                            "close",
                            "create",
                            "current_monitor",
                            "cursor_position",
                            "destroy",
                            "get_all_windows",
                            "hide",
                            "inner_position",
                            "inner_size",
                            "internal_toggle_maximize",
                            "is_always_on_top",
                            "is_closable",
                            "is_decorated",
                            "is_enabled",
                            "is_focused",
                            "is_fullscreen",
                            "is_maximizable",
                            "is_maximized",
                            "is_minimizable",
                            "is_minimized",
                            "is_resizable",
                            "is_visible",
                            "maximize",
                            "minimize",
                            "monitor_from_point",
                            "outer_position",
                            "outer_size",
                            "primary_monitor",
                            "request_user_attention",
                            "scale_factor",
                            "scene_identifier",
                            "set_always_on_bottom",
                            "set_always_on_top",
                            "set_background_color",
                            "set_badge_count",
                            "set_badge_label",
                            "set_closable",
                            "set_content_protected",
                            "set_cursor_grab",
                            "set_cursor_icon",
                            "set_cursor_position",
                            "set_cursor_visible",
                            "set_decorations",
                            "set_effects",
                            "set_enabled",
                            "set_focus",
                            "set_focusable",
                            "set_fullscreen",
                            "set_fullscreen_on_monitor",
                            "set_icon",
                            "set_ignore_cursor_events",
                            "set_max_size",
                            "set_maximizable",
                            "set_min_size",
                            "set_minimizable",
                            "set_overlay_icon",
                            "set_position",
                            "set_progress_bar",
                            "set_resizable",
                            "set_shadow",
                            "set_simple_fullscreen",
                            "set_size",
                            "set_size_constraints",
                            "set_skip_taskbar",
                            "set_theme",
                            "set_title",
                            "set_title_bar_style",
                            "set_visible_on_all_workspaces",
                            "show",
                            "start_dragging",
                            "start_resize_dragging",
                            "theme",
                            "title",
                            "toggle_maximize",
                            "unmaximize",
                            "unminimize"};
// The read-only queries, then the drag region's double-click command.
constexpr Names WINDOW_DEFAULT[] = {"get_all_windows",
                                    "scale_factor",
                                    "inner_position",
                                    "outer_position",
                                    "inner_size",
                                    "outer_size",
                                    "is_fullscreen",
                                    "is_minimized",
                                    "is_maximized",
                                    "is_focused",
                                    "is_decorated",
                                    "is_resizable",
                                    "is_maximizable",
                                    "is_minimizable",
                                    "is_closable",
                                    "is_visible",
                                    "is_enabled",
                                    "title",
                                    "current_monitor",
                                    "primary_monitor",
                                    "monitor_from_point",
                                    "available_monitors",
                                    "cursor_position",
                                    "theme",
                                    "is_always_on_top",
                                    "activity_name",
                                    "scene_identifier",
                                    "internal_toggle_maximize"};

// One entry per key, in ascending key order; build_manifests walks the array in this order and
// inserts each manifest with a hint at the table's end. The fields are key, command list, default
// commands and default references. core has no commands and only its nine references,
// core:resources uses RESOURCES for both lists, and global-shortcut has no defaults at all.
constexpr std::array GROUPS = {
    CommandGroup{"autostart", AUTOSTART, AUTOSTART_DEFAULT, {}},
    CommandGroup{"core", {}, {}, CORE_DEFAULT_MORE},
    CommandGroup{"core:app", APP, APP_DEFAULT, {}},
    CommandGroup{"core:event", EVENT, EVENT_DEFAULT, {}},
    CommandGroup{"core:image", IMAGE, IMAGE_DEFAULT, {}},
    CommandGroup{"core:menu", MENU, MENU_DEFAULT, {}},
    CommandGroup{"core:path", PATH, PATH_DEFAULT, {}},
    CommandGroup{"core:resources", RESOURCES, RESOURCES, {}},
    CommandGroup{"core:tray", TRAY, TRAY_DEFAULT, {}},
    CommandGroup{"core:webview", WEBVIEW, WEBVIEW_DEFAULT, {}},
    CommandGroup{"core:window", WINDOW, WINDOW_DEFAULT, {}},
    CommandGroup{"global-shortcut", GLOBAL_SHORTCUT, {}, {}},
    CommandGroup{"opener", OPENER, OPENER_DEFAULT, OPENER_DEFAULT_MORE},
    CommandGroup{"updater", UPDATER, UPDATER_DEFAULT, {}},
    CommandGroup{"window-state", WINDOW_STATE, WINDOW_STATE_DEFAULT, {}},
};

// Must equal the opener entry's key in GROUPS, because build_manifests compares each group key
// with it to attach the URL-scoped permission.
constexpr std::string_view OPENER_GROUP = "opener";

// Builds the permission named OPENER_DEFAULT_URLS. Its scope allows one JSON object per entry of
// OPENER_DEFAULT_URL_PATTERNS, each object mapping OPENER_SCOPE_KEY to the pattern text, so two
// patterns give two objects. No other field of the permission is set here.
platform::Permission opener_default_urls() {
    platform::Permission p;
    p.identifier = std::string(OPENER_DEFAULT_URLS);
    std::vector<nlohmann::json> scope;
    for (std::string_view pattern : OPENER_DEFAULT_URL_PATTERNS)
        scope.push_back(nlohmann::json{{std::string(OPENER_SCOPE_KEY), std::string(pattern)}});
    p.scope_allow = std::move(scope);
    return p;
}

// The origin of a configured URL followed by "/*".
std::string any_path_of(const platform::Url& url) { return url.origin() + std::string(ANY_PATH_SUFFIX); }

}  // namespace

// A view of the static GROUPS array, so the span stays valid for the whole program.
std::span<const CommandGroup> command_groups() { return GROUPS; }

// Makes one manifest per group, keyed by the group's key. The default set holds each default
// command turned into its allow identifier, followed by each reference as given, and for opener
// the manifest also gains the scoped URL permission. Any failure returns at once, so the caller
// never gets a partial table.
platform::Result<platform::ManifestTable> build_manifests() {
    platform::ManifestTable table;
    for (const CommandGroup& group : GROUPS) {
        std::vector<std::string> default_set;
        // Commands become allow identifiers through platform::allow_identifier; references are
        // already permission identifiers and are copied unchanged.
        for (std::string_view command : group.default_commands) default_set.push_back(platform::allow_identifier(command));
        for (std::string_view reference : group.default_references) default_set.emplace_back(reference);
        // The group's full command list and its default set go to manifest_from_commands, and any
        // error it returns is passed up unchanged.
        auto manifest = platform::manifest_from_commands(group.commands, std::move(default_set));
        if (!manifest) return std::unexpected(manifest.error());
        if (group.key == OPENER_GROUP) {
            platform::Permission scoped = opener_default_urls();
            // emplace leaves the permissions unchanged and reports false when one with this
            // identifier already exists in the manifest; that ends the build with the
            // duplicate-permission message.
            if (!manifest->permissions.emplace(scoped.identifier, scoped).second)
                return platform::fail(fmt::format(platform::DUPLICATE_PERMISSION_MESSAGE, scoped.identifier));
        }
        // Keys arrive in GROUPS order, so each new key goes at the end of the table.
        table.emplace_hint(table.end(), std::string(group.key), std::move(*manifest));
    }
    return table;
}

std::vector<std::string> capture_remote_patterns(const platform::Url& frontend, std::string_view account_host,
                                                 const platform::Url& dev) {
    return {any_path_of(frontend), fmt::format("{}{}{}", ACCOUNT_SCHEME_PREFIX, account_host, ANY_PATH_SUFFIX),
            any_path_of(dev)};
}

// Makes one capability per identifier in cfg.capabilities, in that order. Only DEFAULT_CAPABILITY
// and CAPTURE_CAPABILITY are known; any other identifier fails the whole call with
// UNKNOWN_CAPABILITY_MESSAGE, and an empty list gives an empty vector.
platform::Result<std::vector<platform::Capability>> build_capabilities(const platform::AppConfiguration& cfg) {
    std::vector<platform::Capability> out;
    for (const std::string& id : cfg.capabilities) {
        platform::Capability c;
        c.identifier = id;
        if (id == DEFAULT_CAPABILITY) {
            // The default capability applies to the main window only and grants just the core
            // default set, which takes in the nine core groups' defaults through its references.
            c.windows = {std::string(MAIN_WINDOW_LABEL)};
            c.permissions = {std::string(CORE_DEFAULT_SET)};
        } else if (id == CAPTURE_CAPABILITY) {
            c.windows = {std::string(CAPTURE_WINDOW_LABEL)};
            // The capture capability covers the capture window and carries remote URL patterns
            // built from the configuration's front-end and development URLs, so cfg must have both
            // URLs set before this runs.
            c.remote_urls = capture_remote_patterns(cfg.frontend_url, ACCOUNT_HOST, cfg.dev_url);
            c.permissions = {std::string(CAPTURE_PERMISSION)};
        } else {
            return platform::fail(fmt::format(UNKNOWN_CAPABILITY_MESSAGE, id));
        }
        out.push_back(std::move(c));
    }
    return out;
}

// Builds the manifests, then the capabilities, then resolves the capabilities against the
// manifests into grants; each step's error is returned unchanged and stops the chain. The result
// holds the manifests and grants behind a shared pointer to const, so holders can share it but not
// change it.
platform::Result<std::shared_ptr<const platform::CommandAuthority>> build_command_authority(
    const platform::AppConfiguration& cfg) {
    auto manifests = build_manifests();
    if (!manifests) return std::unexpected(manifests.error());
    auto capabilities = build_capabilities(cfg);
    if (!capabilities) return std::unexpected(capabilities.error());
    auto grants = platform::resolve_capabilities(*capabilities, *manifests);
    if (!grants) return std::unexpected(grants.error());
    return std::make_shared<const platform::CommandAuthority>(std::move(*manifests), std::move(*grants));
}

}  // namespace config
