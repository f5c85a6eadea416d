// The command groups and the grant table against their lists written out in
// full: every command name, every default set in its stored order and every
// grant key. Nothing here is computed from the tables under test, so a
// renamed, dropped or reordered entry shows as a difference.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acl_fixture.h"

namespace {

using Names = std::vector<std::string>;

// One group's manifest as the program should build it. Each command listed here must have its own
// allow- and deny- permission, and default_set holds permission ids, or for "core" the default
// sets of other groups.
struct GroupAsWritten {
    const char* key;
    // Snake-case command names, which the checks below compare in the exact order the manifest's
    // permissions yield them.
    Names commands;     // in the manifest's order
    Names default_set;  // in the set's stored order
};

// The groups must appear here in the manifest table's iteration order, because the first check
// compares the key lists in order. That order is bytewise: "core" comes before "core:app" because
// it is a prefix of it. "core" allows no command of its own, and "global-shortcut" has an empty
// but present default set.
const GroupAsWritten GROUPS[] = {
    {"autostart", {"disable", "enable", "is_enabled"}, {"allow-enable", "allow-disable", "allow-is-enabled"}},
    {"core",
     {},
     {"core:path:default", "core:event:default", "core:window:default", "core:webview:default", "core:app:default",
      "core:image:default", "core:resources:default", "core:menu:default", "core:tray:default"}},
    {"core:app",
     {"app_hide", "app_show", "bundle_type", "default_window_icon", "exit", "fetch_data_store_identifiers",
      "identifier", "name", "register_listener", "remove_data_store", "remove_listener", "set_app_theme",
      "set_dock_visibility", "supports_multiple_windows", "toolkit_version", "version"},
     {"allow-version", "allow-name", "allow-toolkit-version", "allow-identifier", "allow-bundle-type",
      "allow-register-listener", "allow-remove-listener", "allow-supports-multiple-windows"}},
    {"core:event",
     {"emit", "emit_to", "listen", "unlisten"},
     {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
    {"core:image",
     {"from_bytes", "from_path", "new", "rgba", "size"},
     {"allow-new", "allow-from-bytes", "allow-from-path", "allow-rgba", "allow-size"}},
    {"core:menu",
     {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
      "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp", "set_as_window_menu",
      "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text", "text"},
     {"allow-new", "allow-append", "allow-prepend", "allow-insert", "allow-remove", "allow-remove-at", "allow-items",
      "allow-get", "allow-popup", "allow-create-default", "allow-set-as-app-menu", "allow-set-as-window-menu",
      "allow-text", "allow-set-text", "allow-is-enabled", "allow-set-enabled", "allow-set-accelerator",
      "allow-set-as-windows-menu-for-nsapp", "allow-set-as-help-menu-for-nsapp", "allow-is-checked",
      "allow-set-checked", "allow-set-icon"}},
    {"core:path",
     {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory"},
     {"allow-resolve-directory", "allow-resolve", "allow-normalize", "allow-join", "allow-dirname", "allow-extname",
      "allow-basename", "allow-is-absolute"}},
    {"core:resources", {"close"}, {"allow-close"}},
    {"core:tray",
     {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template", "set_menu",
      "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"},
     {"allow-new", "allow-get-by-id", "allow-remove-by-id", "allow-set-icon", "allow-set-menu", "allow-set-tooltip",
      "allow-set-title", "allow-set-visible", "allow-set-temp-dir-path", "allow-set-icon-as-template",
      "allow-set-icon-with-as-template", "allow-set-show-menu-on-left-click"}},
    {"core:webview",
     {"clear_all_browsing_data", "create_webview", "create_webview_window", "get_all_webviews",
      "internal_toggle_devtools", "print", "reparent", "set_webview_auto_resize", "set_webview_background_color",
      "set_webview_focus", "set_webview_position", "set_webview_size", "set_webview_zoom", "webview_close",
      "webview_hide", "webview_position", "webview_show", "webview_size"},
     {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
    {"core:window",
     {"activity_name",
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
      "unminimize"},
     {"allow-get-all-windows",
      "allow-scale-factor",
      "allow-inner-position",
      "allow-outer-position",
      "allow-inner-size",
      "allow-outer-size",
      "allow-is-fullscreen",
      "allow-is-minimized",
      "allow-is-maximized",
      "allow-is-focused",
      "allow-is-decorated",
      "allow-is-resizable",
      "allow-is-maximizable",
      "allow-is-minimizable",
      "allow-is-closable",
      "allow-is-visible",
      "allow-is-enabled",
      "allow-title",
      "allow-current-monitor",
      "allow-primary-monitor",
      "allow-monitor-from-point",
      "allow-available-monitors",
      "allow-cursor-position",
      "allow-theme",
      "allow-is-always-on-top",
      "allow-activity-name",
      "allow-scene-identifier",
      "allow-internal-toggle-maximize"}},
    {"global-shortcut", {"is_registered", "register", "register_all", "unregister", "unregister_all"}, {}},
    {"opener",
     {"open_path", "open_url", "reveal_item_in_dir"},
     {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}},
    {"updater",
     {"check", "download", "download_and_install", "install"},
     {"allow-check", "allow-download", "allow-install", "allow-download-and-install"}},
    {"window-state",
     {"filename", "restore_state", "save_window_state"},
     {"allow-filename", "allow-restore-state", "allow-save-window-state"}},
};

// Makes a permission id suffix from a command name, for example "remove_at" becomes "remove-at",
// which gives "allow-remove-at" and "deny-remove-at". The argument is taken by value, so the
// caller's string keeps its underscores.
std::string kebab(std::string command) {
    for (char& c : command)
        if (c == '_') c = '-';
    return command;
}

// Checks that the manifests from build_manifests match GROUPS group by group: the set of keys and
// their order, the allowed and denied commands, the allow and deny pair for each command, and the
// stored order of each default set.
TEST(CommandLists, EveryGroupsCommandsAndDefaultSetAsWritten) {
    auto built = config::build_manifests();
    // When building fails, the error text is printed and the rest of the test stops, since every
    // later step reads the table.
    ASSERT_TRUE(built) << built.error().text;
    const platform::ManifestTable& manifests = *built;

    Names keys, written_keys;
    for (const auto& [key, manifest] : manifests) keys.push_back(key);
    for (const GroupAsWritten& g : GROUPS) written_keys.push_back(g.key);
    // Comparing ordered lists catches a missing group, an extra group and two swapped groups
    // alike.
    EXPECT_EQ(keys, written_keys);

    for (const GroupAsWritten& g : GROUPS) {
        // Each failure below is tagged with the group key, so a mismatch names the group it came
        // from.
        SCOPED_TRACE(g.key);
        auto it = manifests.find(g.key);
        // ASSERT inside the loop ends the whole test on a missing group, which keeps it from
        // dereferencing end().
        ASSERT_NE(it, manifests.end());
        const platform::PermissionManifest& m = it->second;
        // The commands the manifest allows and denies, in its order.
        Names allowed, denied;
        // Concatenates the lists of every permission in the manifest's order. Both totals can
        // equal g.commands only if each command is allowed once and denied once, and any other
        // permission, such as a default-set entry, lists no commands.
        for (const auto& [id, p] : m.permissions) {
            allowed.insert(allowed.end(), p.commands_allowed.begin(), p.commands_allowed.end());
            denied.insert(denied.end(), p.commands_denied.begin(), p.commands_denied.end());
        }
        EXPECT_EQ(allowed, g.commands);
        // The denied list must match the same command list: each command has exactly one deny
        // permission.
        EXPECT_EQ(denied, g.commands);
        for (const std::string& command : g.commands) {
            // Looks up the pair by id. For example, the command "is_enabled" is found under
            // "allow-is-enabled" and "deny-is-enabled".
            auto allow = m.permissions.find("allow-" + kebab(command));
            auto deny = m.permissions.find("deny-" + kebab(command));
            ASSERT_NE(allow, m.permissions.end()) << command;
            ASSERT_NE(deny, m.permissions.end()) << command;
            // The pair lists the command in its snake-case form, and only that command, so an id
            // and its command cannot drift apart.
            EXPECT_EQ(allow->second.commands_allowed, Names{command});
            EXPECT_EQ(deny->second.commands_denied, Names{command});
        }
        // Every group needs a default set, even one whose list is empty. An absent set fails here
        // instead of comparing as empty.
        ASSERT_TRUE(m.default_set.has_value());
        // The comparison is ordered, so a default set with the right members in a different stored
        // order still fails.
        EXPECT_EQ(m.default_set->permissions, g.default_set);
    }
}

// The 93 expected keys, in bytewise order. Each key is "plugin:", the group name without its
// "core:" prefix, "|" and the snake-case command. The keys cover the commands allowed by the nine
// core default sets (8+4+5+22+8+1+12+4+28) plus "plugin:window|hide", which lies outside the
// core:window default set.
const Names GRANT_KEYS = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|toolkit_version",
    "plugin:app|version",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|theme",
    "plugin:window|title",
};

// Checks the keys of the resolved grant table in their iteration order against the written list.
TEST(CommandLists, TheGrantKeysAsWritten) {
    const auto authority = acl_test::built_in_authority();
    // Stops before the dereference below if no authority was built.
    ASSERT_NE(authority, nullptr);
    Names keys;
    // Only the keys are compared here. Which windows and origins each key grants is left to the
    // grant tests.
    for (const auto& [key, grants] : authority->grants().allowed) keys.push_back(key);
    EXPECT_EQ(keys, GRANT_KEYS);
}

}  // namespace
