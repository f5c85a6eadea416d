// The fifteen built-in permission manifests, checked on the built table.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acl_fixture.h"

namespace {

using platform::ManifestTable;
using platform::Permission;
using platform::PermissionManifest;

// Builds the permission manifest table once through config::build_manifests and checks its fixed
// shape: which group keys exist and in what order, how many permissions and default-set entries
// each group holds, and the naming rule that ties each command to one allow and one deny
// permission. Every test reads the same lazily built table through manifests(), so a build failure
// is reported once and then shows up as failed lookups in each test. keys_of and bytewise_less
// turn a map's iteration into a vector and check it against byte order. The FIGURES and POSITIONS
// tables drive the per-group checks, each under a SCOPED_TRACE naming the group.
const ManifestTable& manifests() {
    // The function-local static runs the lambda only on the first call, so every test shares one
    // built table, and C++ makes that first initialisation thread-safe.
    static const ManifestTable table = [] {
        auto built = config::build_manifests();
        // The ternary reads error() only when the build failed, so a successful build streams an
        // empty string.
        EXPECT_TRUE(built.has_value()) << (built ? "" : built.error().text);
        // A failed build falls back to an empty table, so each test then fails on its own lookups
        // instead of reading a value that is not there.
        return built.value_or(ManifestTable{});
    }();
    return table;
}

// Collects keys in the map's own iteration order, which lets a test compare that order with a
// literal list; it works for any map whose elements destructure into a key and a value.
std::vector<std::string> keys_of(const auto& map) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : map) keys.push_back(key);
    return keys;
}

// memcmp compares bytes as unsigned char, so this orders by unsigned byte value; when one string
// is a prefix of the other the shorter sorts first, e.g. "allow-emit" before "allow-emit-to".
bool bytewise_less(const std::string& a, const std::string& b) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
}

// Derived from the command name by the same helper that names permissions, so the tests never
// hard-code this identifier's text.
const std::string FRAMEWORK_VERSION_ALLOW = platform::allow_identifier(config::FRAMEWORK_VERSION_COMMAND);

TEST(Manifests, FifteenKeysInByteOrderWith367Permissions) {
    // The expected keys are in byte order: "core" precedes "core:app" as its prefix, and
    // "global-shortcut" follows every "core:" key because 'g' sorts after 'c'.
    EXPECT_EQ(keys_of(manifests()),
              (std::vector<std::string>{"autostart", "core", "core:app", "core:event", "core:image", "core:menu",
                                        "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                                        "global-shortcut", "opener", "updater", "window-state"}));
    std::size_t total = 0;
    for (const auto& [key, m] : manifests()) total += m.permissions.size();
    // 367 is the sum of the permissions column in FIGURES: 6+0+32+8+10+44+16+2+24+36+158+10+7+8+6.
    EXPECT_EQ(total, 367u);
}

// Per group: permission count, default-set length, first and last entry.
struct GroupFigures {
    const char* key;
    // Size of the group's permission map; "core" has 0 because its default set only points at
    // other groups' default sets.
    std::size_t permissions;
    // Length of the default set; when it is 0 the ends are not compared, so first_default and
    // last_default stay empty.
    std::size_t default_entries;
    std::string first_default;
    std::string last_default;
};

// Apart from "core" and "opener", each count is even because every command gives an allow and a
// deny, e.g. 158 in "core:window" is 79 commands, which matches positions 79 and 80 in POSITIONS;
// "opener" has 7, three pairs plus its scoped permission.
const GroupFigures FIGURES[] = {
    {"autostart", 6, 3, "allow-enable", "allow-is-enabled"},
    {"core", 0, 9, "core:path:default", "core:tray:default"},
    {"core:app", 32, 8, "allow-version", "allow-supports-multiple-windows"},
    {"core:event", 8, 4, "allow-listen", "allow-emit-to"},
    {"core:image", 10, 5, "allow-new", "allow-size"},
    {"core:menu", 44, 22, "allow-new", "allow-set-icon"},
    {"core:path", 16, 8, "allow-resolve-directory", "allow-is-absolute"},
    {"core:resources", 2, 1, "allow-close", "allow-close"},
    {"core:tray", 24, 12, "allow-new", "allow-set-show-menu-on-left-click"},
    {"core:webview", 36, 4, "allow-get-all-webviews", "allow-internal-toggle-devtools"},
    {"core:window", 158, 28, "allow-get-all-windows", "allow-internal-toggle-maximize"},
    {"global-shortcut", 10, 0, "", ""},
    {"opener", 7, 3, "allow-open-url", "allow-default-urls"},
    {"updater", 8, 4, "allow-check", "allow-download-and-install"},
    {"window-state", 6, 3, "allow-filename", "allow-save-window-state"},
};

TEST(Manifests, EachGroupsCountsAndDefaultSetEnds) {
    for (const GroupFigures& f : FIGURES) {
        SCOPED_TRACE(f.key);
        auto it = manifests().find(f.key);
        // An ASSERT failure leaves the whole test, so groups later in FIGURES go unchecked after
        // the first missing key.
        ASSERT_NE(it, manifests().end());
        const PermissionManifest& m = it->second;
        EXPECT_EQ(m.permissions.size(), f.permissions);
        // Fatal because the next line dereferences the optional.
        ASSERT_TRUE(m.default_set.has_value());
        const auto& set = *m.default_set;
        EXPECT_EQ(set.identifier, "default");
        EXPECT_EQ(set.description, "");
        // ASSERT so front() and back() are never read on a set of the wrong length;
        // "global-shortcut" has length 0 and the guard below skips its ends.
        ASSERT_EQ(set.permissions.size(), f.default_entries);
        if (f.default_entries > 0) {
            EXPECT_EQ(set.permissions.front(), f.first_default);
            EXPECT_EQ(set.permissions.back(), f.last_default);
        }
        EXPECT_TRUE(m.permission_sets.empty());
        EXPECT_FALSE(m.global_scope_schema.has_value());
    }
}

// Every manifest: keys in byte order, allow before deny, each command with
// exactly one allow and one mirrored deny permission of the naming rule.
TEST(Manifests, NamingRuleHoldsInEveryGroup) {
    for (const auto& [key, m] : manifests()) {
        SCOPED_TRACE(key);
        auto ids = keys_of(m.permissions);
        // Checks the iteration against byte order directly, independent of whatever comparator the
        // map uses.
        EXPECT_TRUE(std::ranges::is_sorted(ids, bytewise_less));
        // Splits the identifiers at the first deny; all before it must be allow and all after it
        // deny, which byte order gives because "allow-" sorts before "deny-". A group without deny
        // permissions makes first_deny the end.
        auto first_deny = std::ranges::find_if(ids, [](const std::string& id) { return id.starts_with("deny-"); });
        EXPECT_TRUE(std::all_of(ids.begin(), first_deny, [](auto& id) { return id.starts_with("allow-"); }));
        EXPECT_TRUE(std::all_of(first_deny, ids.end(), [](auto& id) { return id.starts_with("deny-"); }));

        for (const auto& [id, p] : m.permissions) {
            SCOPED_TRACE(id);
            EXPECT_EQ(p.identifier, id);
            EXPECT_FALSE(p.description.has_value());
            EXPECT_FALSE(p.scope_deny.has_value());
            EXPECT_FALSE(p.platforms.has_value());
            EXPECT_FALSE(p.version.has_value());
            // No identifier keeps an underscore, even for commands whose names contain one.
            EXPECT_EQ(id.find('_'), std::string::npos);
            // The opener's scoped permission names no command, so it skips the one-command,
            // no-scope and mirror checks below.
            if (id == config::OPENER_DEFAULT_URLS) continue;
            EXPECT_FALSE(p.scope_allow.has_value());
            const bool allow = id.starts_with("allow-");
            // named is the list the prefix promises, allowed for "allow-" and denied for "deny-";
            // the other list must stay empty.
            const auto& named = allow ? p.commands_allowed : p.commands_denied;
            const auto& other = allow ? p.commands_denied : p.commands_allowed;
            ASSERT_EQ(named.size(), 1u);
            EXPECT_TRUE(other.empty());
            // With no hyphen in the command name, rebuilding the identifier from the command must
            // give back exactly id.
            EXPECT_EQ(named[0].find('-'), std::string::npos);
            EXPECT_EQ(id, allow ? platform::allow_identifier(named[0]) : platform::deny_identifier(named[0]));
            // The mirror permission exists and names the same command.
            auto mirror = m.permissions.find(allow ? platform::deny_identifier(named[0])
                                                   : platform::allow_identifier(named[0]));
            // Each allow has its deny and each deny its allow, so every command contributes
            // exactly two permissions.
            ASSERT_NE(mirror, m.permissions.end());
            EXPECT_EQ(allow ? mirror->second.commands_denied : mirror->second.commands_allowed, named);
        }
    }
}

// Every default-set entry names an allow permission of its own manifest, or
// (in "core") another manifest's default set.
TEST(Manifests, DefaultSetEntriesResolve) {
    for (const auto& [key, m] : manifests()) {
        SCOPED_TRACE(key);
        for (const std::string& ref : m.default_set->permissions) {
            // Only "core" refers to other groups: each entry must be "<group>:default" for a
            // "core:" key present in the table.
            if (key == "core") {
                ASSERT_TRUE(ref.ends_with(":default")) << ref;
                // Strips the suffix, e.g. "core:path:default" becomes "core:path".
                std::string target = ref.substr(0, ref.size() - std::strlen(":default"));
                EXPECT_TRUE(target.starts_with("core:"));
                EXPECT_TRUE(manifests().contains(target)) << ref;
                continue;
            }
            // In every other group an entry must be an allow permission of that same group, so no
            // deny ever sits in a default set.
            EXPECT_TRUE(ref.starts_with("allow-")) << ref;
            EXPECT_TRUE(m.permissions.contains(ref)) << ref;
        }
    }
    // The list keeps its stored order, not byte order: "core:path" comes before "core:event".
    EXPECT_EQ(manifests().at("core").default_set->permissions,
              (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                        "core:webview:default", "core:app:default", "core:image:default",
                                        "core:resources:default", "core:menu:default", "core:tray:default"}));
}

// Stated positions in the iteration of a manifest's permissions (1-based).
struct Position {
    const char* key;
    // Counts from 1, so the lookup steps nth - 1 places from begin.
    std::size_t nth;
    std::string identifier;
};

// In each pair-only group the last allow and first deny sit at the halfway point, e.g. 22 and 23
// of 44 in "core:menu"; in "opener" the scoped "allow-default-urls" sorts first.
const Position POSITIONS[] = {
    {"core:menu", 1, "allow-append"},
    {"core:menu", 22, "allow-text"},
    {"core:menu", 23, "deny-append"},
    {"core:menu", 44, "deny-text"},
    {"core:path", 1, "allow-basename"},
    {"core:path", 16, "deny-resolve-directory"},
    {"core:webview", 1, "allow-clear-all-browsing-data"},
    {"core:webview", 18, "allow-webview-size"},
    {"core:webview", 19, "deny-clear-all-browsing-data"},
    {"core:webview", 36, "deny-webview-size"},
    {"core:window", 1, "allow-activity-name"},
    {"core:window", 79, "allow-unminimize"},
    {"core:window", 80, "deny-activity-name"},
    {"core:window", 158, "deny-unminimize"},
    {"opener", 1, "allow-default-urls"},
};

TEST(Manifests, StatedIterationPositions) {
    for (const Position& p : POSITIONS) {
        SCOPED_TRACE(std::string(p.key) + " #" + std::to_string(p.nth));
        const auto& perms = manifests().at(p.key).permissions;
        // Keeps std::next from stepping past end.
        ASSERT_LE(p.nth, perms.size());
        // The cast gives std::next a signed distance.
        EXPECT_EQ(std::next(perms.begin(), static_cast<long>(p.nth - 1))->first, p.identifier);
    }
}

// Whole iterations where they are short: a shorter identifier sorts before a
// longer one that begins with it.
TEST(Manifests, ShortGroupsIterateInFull) {
    using V = std::vector<std::string>;
    // "allow-emit" precedes "allow-emit-to" because it is that identifier's prefix.
    EXPECT_EQ(keys_of(manifests().at("core:event").permissions),
              (V{"allow-emit", "allow-emit-to", "allow-listen", "allow-unlisten", "deny-emit", "deny-emit-to",
                 "deny-listen", "deny-unlisten"}));
    EXPECT_EQ(keys_of(manifests().at("autostart").permissions),
              (V{"allow-disable", "allow-enable", "allow-is-enabled", "deny-disable", "deny-enable",
                 "deny-is-enabled"}));
    // Four allows but three denies: "allow-default-urls" has no deny partner.
    EXPECT_EQ(keys_of(manifests().at("opener").permissions),
              (V{"allow-default-urls", "allow-open-path", "allow-open-url", "allow-reveal-item-in-dir",
                 "deny-open-path", "deny-open-url", "deny-reveal-item-in-dir"}));
    // Each "register" and "unregister" entry precedes its "-all" form, the shorter prefix first.
    EXPECT_EQ(keys_of(manifests().at("global-shortcut").permissions),
              (V{"allow-is-registered", "allow-register", "allow-register-all", "allow-unregister",
                 "allow-unregister-all", "deny-is-registered", "deny-register", "deny-register-all",
                 "deny-unregister", "deny-unregister-all"}));
    // Default sets keep their stored order, not byte order.
    EXPECT_EQ(manifests().at("autostart").default_set->permissions,
              (V{"allow-enable", "allow-disable", "allow-is-enabled"}));
    // "allow-download-and-install" sorts before "allow-install", yet the stored order puts it
    // last.
    EXPECT_EQ(manifests().at("updater").default_set->permissions,
              (V{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    // Index 2 of a set whose ends, per FIGURES, are "allow-version" and
    // "allow-supports-multiple-windows".
    EXPECT_EQ(manifests().at("core:app").default_set->permissions[2], FRAMEWORK_VERSION_ALLOW);
}

TEST(Manifests, AppGroupPlacesTheFrameworkVersionCommandByItsName) {
    const auto& perms = manifests().at("core:app").permissions;
    ASSERT_TRUE(perms.contains(FRAMEWORK_VERSION_ALLOW));
    ASSERT_TRUE(perms.contains(platform::deny_identifier(config::FRAMEWORK_VERSION_COMMAND)));
    auto ids = keys_of(perms);
    // Index of the identifier within the byte-ordered key list.
    auto allow_pos = std::ranges::find(ids, FRAMEWORK_VERSION_ALLOW) - ids.begin();
    // Among the 16 allow permissions it stands where its text sorts.
    std::vector<std::string> allows(ids.begin(), ids.begin() + 16);
    EXPECT_TRUE(std::ranges::is_sorted(allows, bytewise_less));
    // An index below 16 places it among the allows, and the sorted check above fixes where in
    // them.
    EXPECT_LT(allow_pos, 16);
}

TEST(Manifests, LookupsAreExactText) {
    const auto& window = manifests().at("core:window").permissions;
    const Permission& hide = window.at("allow-hide");
    EXPECT_EQ(hide.commands_allowed, std::vector<std::string>{"hide"});
    EXPECT_TRUE(hide.commands_denied.empty());
    const Permission& deny_hide = window.at("deny-hide");
    EXPECT_TRUE(deny_hide.commands_allowed.empty());
    EXPECT_EQ(deny_hide.commands_denied, std::vector<std::string>{"hide"});
    // Lookups fold neither underscores nor case, so these near-misses are absent although
    // "allow-hide" exists.
    EXPECT_FALSE(window.contains("allow-is_always_on_top"));
    EXPECT_FALSE(window.contains("Allow-hide"));
    EXPECT_FALSE(manifests().at("core:path").permissions.contains("allow-resolve_directory"));
    // The same identifier in two manifests is two permissions.
    EXPECT_TRUE(manifests().at("autostart").permissions.contains("allow-is-enabled"));
    // Also found in "core:menu", independent of the "autostart" entry.
    EXPECT_TRUE(manifests().at("core:menu").permissions.contains("allow-is-enabled"));
    // Exist but are in no default set.
    for (auto [key, id] : {std::pair{"core:window", "allow-toggle-maximize"}, {"core:window", "allow-start-dragging"},
                           {"core:window", "allow-hide"}, {"core:app", "allow-exit"}, {"core:app", "allow-app-hide"},
                           {"core:webview", "allow-create-webview-window"}, {"core:webview", "allow-print"}}) {
        const PermissionManifest& m = manifests().at(key);
        EXPECT_TRUE(m.permissions.contains(id)) << id;
        // The std::string conversion lets count compare against the set's string entries.
        EXPECT_EQ(std::ranges::count(m.default_set->permissions, std::string(id)), 0) << id;
    }
}

TEST(Manifests, OpenerCarriesTheOneScopedPermission) {
    const PermissionManifest& opener = manifests().at("opener");
    // Converts the constant so at() receives a std::string key.
    const Permission& p = opener.permissions.at(std::string(config::OPENER_DEFAULT_URLS));
    EXPECT_TRUE(p.commands_allowed.empty());
    EXPECT_TRUE(p.commands_denied.empty());
    ASSERT_TRUE(p.scope_allow.has_value());
    EXPECT_EQ(nlohmann::json(*p.scope_allow),
              nlohmann::json::parse(R"([{"url":"mailto:*"},{"url":"tel:*"},{"url":"http://*"},{"url":"https://*"}])"));
    EXPECT_FALSE(p.scope_deny.has_value());
    // It is the first key because "allow-default-urls" sorts before every other opener identifier.
    EXPECT_EQ(opener.permissions.begin()->first, config::OPENER_DEFAULT_URLS);
    EXPECT_EQ(opener.default_set->permissions.back(), config::OPENER_DEFAULT_URLS);
    // Nowhere else does a permission carry a scope.
    int scoped = 0;
    for (const auto& [key, m] : manifests())
        for (const auto& [id, perm] : m.permissions) scoped += perm.scope_allow.has_value();
    EXPECT_EQ(scoped, 1);
}

}  // namespace
