// The grant table resolved from the two capabilities, and what it grants
// to which window and page.
#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "acl_fixture.h"

namespace {

using acl_test::parse;
using platform::CallerOrigin;
using platform::CommandAuthority;
using platform::ResolvedGrant;

// Holds the built-in authority in a function-local static, so every test in this file reads the
// same object and the shared_ptr keeps it alive for the whole run.
const CommandAuthority& authority() {
    static const auto built = acl_test::built_in_authority();
    EXPECT_NE(built, nullptr);
    return *built;
}

// Maps each grant key to its list of resolved grants, iterated in key order.
const auto& allowed() { return authority().grants().allowed; }

// Compares as unsigned bytes over the common prefix, and the shorter string wins a tie. For
// example, "set_as_window_menu" sorts before "set_as_windows_menu_for_nsapp" because '_' (0x5F) is
// below 's' (0x73), and "remove" sorts before "remove_at" as its prefix.
bool bytewise_less(const std::string& a, const std::string& b) {
    int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
    return c < 0 || (c == 0 && a.size() < b.size());
}

// Reduces label patterns to their source texts so they can be compared with plain string vectors.
std::vector<std::string> labels(const std::vector<platform::LabelPattern>& patterns) {
    std::vector<std::string> out;
    for (const auto& p : patterns) out.push_back(p.source);
    return out;
}

// The commands a manifest's default set allows, as grant keys, computed from
// the manifests.
std::set<std::string> default_set_keys(const std::string& manifest_key) {
    // at() throws out_of_range for an unknown manifest key or an unknown permission id. The
    // default set is dereferenced without a check, so the manifest must have one.
    const auto& m = authority().manifests().at(manifest_key);
    // A std::set drops a command that two default-set permissions both allow, and it sorts the
    // keys.
    std::set<std::string> keys;
    for (const std::string& id : m.default_set->permissions)
        for (const std::string& command : m.permissions.at(id).commands_allowed)
            keys.insert(platform::command_key(manifest_key, command));
    return keys;
}

// The nine core groups, in the same order as the per_group counts of the test that uses them.
const char* const CORE_GROUPS[] = {"core:app",     "core:event",   "core:image", "core:menu", "core:path",
                                   "core:resources", "core:tray", "core:webview", "core:window"};

TEST(GrantTable, NinetyThreeKeysInByteOrder) {
    std::vector<std::string> keys;
    for (const auto& [key, grants] : allowed()) keys.push_back(key);
    ASSERT_EQ(keys.size(), 93u);
    EXPECT_EQ(keys.front(), "plugin:app|bundle_type");
    EXPECT_EQ(keys.back(), "plugin:window|title");
    // adjacent_find with "not less than" finds the first pair that is not strictly increasing, so
    // a duplicate key fails as well as a misordered one.
    EXPECT_TRUE(std::ranges::adjacent_find(keys, [](auto& a, auto& b) { return !bytewise_less(a, b); }) == keys.end());
    auto hide = std::ranges::find(keys, "plugin:window|hide");
    ASSERT_NE(hide, keys.end());
    // The capture window's key sits between two keys of the main window, which shows that both
    // capabilities merge into one ordered table.
    EXPECT_EQ(*(hide - 1), "plugin:window|get_all_windows");
    EXPECT_EQ(*(hide + 1), "plugin:window|inner_position");

    const auto& grants = authority().grants();
    // The built-in capabilities produce only allow grants, with no denials and no scopes at all.
    EXPECT_TRUE(grants.denied.empty());
    EXPECT_TRUE(grants.command_scopes.empty());
    EXPECT_TRUE(grants.global_scopes.empty());
    EXPECT_FALSE(grants.has_app_manifest);
    EXPECT_TRUE(authority().scopes().empty());
}

TEST(GrantTable, KeysAreTheCoreDefaultSetsPlusHide) {
    // Default-set sizes in CORE_GROUPS order. Their sum, 92, plus "hide" gives the 93 keys checked
    // elsewhere.
    const std::size_t per_group[] = {8, 4, 5, 22, 8, 1, 12, 4, 28};
    std::set<std::string> expected{"plugin:window|hide"};
    for (std::size_t i = 0; i < std::size(CORE_GROUPS); ++i) {
        auto keys = default_set_keys(CORE_GROUPS[i]);
        EXPECT_EQ(keys.size(), per_group[i]) << CORE_GROUPS[i];
        expected.insert(keys.begin(), keys.end());
    }
    std::set<std::string> actual;
    for (const auto& [key, grants] : allowed()) actual.insert(key);
    EXPECT_EQ(actual, expected);
    // The key formed from the configured version command must be among the granted keys.
    EXPECT_TRUE(allowed().contains(fmt::format("plugin:app|{}", config::FRAMEWORK_VERSION_COMMAND)));
}

// Checks that every key except "hide" has exactly one grant, from a local page only, for the
// window label "main", with no webview patterns and no scope.
TEST(GrantTable, MainGetsOneLocalGrantPerKey) {
    int main_keys = 0;
    for (const auto& [key, grants] : allowed()) {
        if (key == "plugin:window|hide") continue;
        SCOPED_TRACE(key);
        ++main_keys;
        ASSERT_EQ(grants.size(), 1u);
        EXPECT_TRUE(grants[0].context.is_local());
        EXPECT_EQ(labels(grants[0].window_patterns), std::vector<std::string>{"main"});
        EXPECT_TRUE(grants[0].webview_patterns.empty());
        EXPECT_FALSE(grants[0].scope_ref.has_value());
    }
    // 92 is the 93 keys less "hide", so a key skipped by mistake shows up here.
    EXPECT_EQ(main_keys, 92);
}

// Checks that "hide" has a local grant followed by the three remote grants, in the order of the
// capture capability's remote URLs, all for the "capture" window.
TEST(GrantTable, HideHasFourCaptureGrantsInOrder) {
    const auto& grants = allowed().at("plugin:window|hide");
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(grants[0].context.is_local());
    const std::string remotes[] = {acl_test::frontend_pattern(), acl_test::account_pattern(),
                                   acl_test::dev_pattern()};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* remote = grants[i + 1].context.remote_pattern();
        ASSERT_NE(remote, nullptr);
        EXPECT_EQ(remote->source, remotes[i]);
    }
    for (const ResolvedGrant& g : grants) {
        EXPECT_EQ(labels(g.window_patterns), std::vector<std::string>{"capture"});
        EXPECT_TRUE(g.webview_patterns.empty());
        EXPECT_FALSE(g.scope_ref.has_value());
    }
}

// A page address on the same host as `origin` but one port further.
std::string other_port_of(std::string_view origin) {
    platform::Url url = parse(origin);
    unsigned port = url.port().value_or(url.scheme() == "https" ? 443 : 80);
    return fmt::format("{}://{}:{}/", url.scheme(), url.hostname(), port + 1);
}

// One expected outcome. A page of nullopt is turned into a local origin, and any other page into a
// remote origin parsed from it.
struct Call {
    const char* command;
    std::string window;
    std::optional<std::string> page;  // none: a local page
    bool granted;
};

// Runs each call through resolve_grants and allows, passing the window label as the webview label
// too. The calls cover capture from its three origins, a scheme or port that differs from an
// origin, main only from local pages, near-miss keys and labels differing in case or suffix.
TEST(ResolveGrants, WindowsAndOrigins) {
    const std::string front = parse(config::FRONTEND_ORIGIN).origin();
    const std::string account = "https://" + std::string(config::ACCOUNT_HOST);
    const std::string dev = parse(config::DEV_ORIGIN).origin();
    const Call calls[] = {
        // The quick-capture window may hide itself, from its local page and the three origins.
        {"plugin:window|hide", "capture", std::nullopt, true},
        {"plugin:window|hide", "capture", front + "/capture", true},
        {"plugin:window|hide", "capture", account + "/login?next=%2F#top", true},
        {"plugin:window|hide", "capture", dev + "/capture", true},
        {"plugin:window|hide", "capture", "http://" + std::string(config::ACCOUNT_HOST) + "/", false},
        {"plugin:window|hide", "capture", other_port_of(config::DEV_ORIGIN), false},
        {"plugin:window|hide", "capture", "https://example.com/", false},
        {"plugin:window|hide", "main", std::nullopt, false},
        {"plugin:window|hide", "main", front + "/", false},
        // and nothing else.
        {"plugin:window|inner_size", "capture", std::nullopt, false},
        {"plugin:window|title", "capture", std::nullopt, false},
        {"plugin:event|listen", "capture", std::nullopt, false},
        // The main window has the core default sets for its local pages only.
        {"plugin:window|inner_size", "main", std::nullopt, true},
        {"plugin:app|version", "main", std::nullopt, true},
        {"plugin:event|listen", "main", std::nullopt, true},
        {"plugin:image|rgba", "main", std::nullopt, true},
        {"plugin:resources|close", "main", std::nullopt, true},
        {"plugin:menu|popup", "main", std::nullopt, true},
        {"plugin:tray|set_tooltip", "main", std::nullopt, true},
        {"plugin:webview|webview_size", "main", std::nullopt, true},
        {"plugin:app|version", "main", account + "/", false},
        {"plugin:app|version", "main", dev + "/", false},
        {"plugin:menu|popup", "main", "https://checkout." + std::string(config::PAYMENT_DOMAIN) + "/", false},
        // Commands outside the default sets, and texts that are not exact keys.
        {"plugin:app|exit", "main", std::nullopt, false},
        {"plugin:window|start_dragging", "main", std::nullopt, false},
        {"plugin:webview|create_webview", "main", std::nullopt, false},
        {"plugin:window|inner-size", "main", std::nullopt, false},
        {"plugin:Window|inner_size", "main", std::nullopt, false},
        {"plugin:core:window|inner_size", "main", std::nullopt, false},
        {"version", "main", std::nullopt, false},
        // Labels are whole and case-sensitive.
        {"plugin:window|hide", "Capture", std::nullopt, false},
        {"plugin:window|inner_size", "main2", std::nullopt, false},
    };
    for (const Call& c : calls) {
        // The page text falls back to "a local page" only for the trace message.
        SCOPED_TRACE(fmt::format("{} in {} from {}", c.command, c.window, c.page.value_or("a local page")));
        CallerOrigin origin = c.page ? CallerOrigin::remote(parse(*c.page)) : CallerOrigin::local();
        auto grants = authority().resolve_grants(c.command, c.window, c.window, origin);
        EXPECT_EQ(grants.has_value(), c.granted);
        // Both entry points must agree on every call.
        EXPECT_EQ(authority().allows(c.command, c.window, c.window, origin), c.granted);
        if (grants) {
            // A granted result always holds at least one grant.
            EXPECT_FALSE(grants->empty());
        }
    }
}

// Checks that only grants whose context matches the caller's origin are returned. From the account
// page, just the account pattern's grant comes back, and from a local page just the local one.
TEST(ResolveGrants, ReturnsOnlyTheMatchingGrant) {
    auto grants = authority().resolve_grants("plugin:window|hide", "capture", "capture",
                                             CallerOrigin::remote(parse("https://" + std::string(config::ACCOUNT_HOST) + "/a")));
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 1u);
    ASSERT_NE((*grants)[0].context.remote_pattern(), nullptr);
    EXPECT_EQ((*grants)[0].context.remote_pattern()->source, acl_test::account_pattern());

    auto local = authority().resolve_grants("plugin:window|hide", "capture", "capture", CallerOrigin::local());
    ASSERT_TRUE(local.has_value());
    ASSERT_EQ(local->size(), 1u);
    EXPECT_TRUE((*local)[0].context.is_local());
}

// Every command of every group whose key the table does not hold is refused
// everywhere; in particular every command of the five plugin groups.
TEST(ResolveGrants, PluginGroupsAreRefusedEverywhere) {
    // The frontend and dev origins as full hrefs, plus the account host's root, stand for remote
    // callers.
    const std::string pages[] = {parse(config::FRONTEND_ORIGIN).href(), acl_test::parse(config::DEV_ORIGIN).href(),
                                 "https://" + std::string(config::ACCOUNT_HOST) + "/"};
    int refused = 0;
    for (const char* group : {"autostart", "global-shortcut", "opener", "updater", "window-state"}) {
        // Commands are gathered from commands_allowed, so each command counts once and deny
        // permissions add nothing.
        for (const auto& [id, permission] : authority().manifests().at(group).permissions) {
            for (const std::string& command : permission.commands_allowed) {
                std::string key = platform::command_key(group, command);
                EXPECT_FALSE(allowed().contains(key)) << key;
                for (const char* window : {"main", "capture", "settings"}) {
                    EXPECT_FALSE(authority().resolve_grants(key, window, window, CallerOrigin::local())) << key;
                    for (const std::string& page : pages)
                        EXPECT_FALSE(authority().resolve_grants(key, window, window, CallerOrigin::remote(parse(page))))
                            << key << " " << window << " " << page;
                    // Counted once per command and window, not per page.
                    ++refused;
                }
            }
        }
    }
    // The command counts are autostart 3, global-shortcut 5, opener 3, updater 4 and window-state
    // 3, which makes 18 commands across three windows, or 54 checks.
    EXPECT_EQ(refused, (3 + 5 + 3 + 4 + 3) * 3);
    EXPECT_FALSE(authority().resolve_grants("plugin:opener|open_url", "main", "main", CallerOrigin::local()));
}

// Checks that no granted key reaches a window other than main or capture, an empty label, or a
// remote page loaded in main.
TEST(ResolveGrants, AnotherWindowAndARemotePageInMainGetNothing) {
    const CallerOrigin account = CallerOrigin::remote(parse("https://" + std::string(config::ACCOUNT_HOST) + "/"));
    const CallerOrigin front = CallerOrigin::remote(parse(config::FRONTEND_ORIGIN));
    for (const auto& [key, grants] : allowed()) {
        SCOPED_TRACE(key);
        EXPECT_FALSE(authority().resolve_grants(key, "settings", "settings", CallerOrigin::local()));
        EXPECT_FALSE(authority().resolve_grants(key, "", "", CallerOrigin::local()));
        EXPECT_FALSE(authority().resolve_grants(key, "main", "main", account));
        EXPECT_FALSE(authority().resolve_grants(key, "main", "main", front));
    }
}

TEST(BuildCommandAuthority, UnknownCapabilityIsAnError) {
    // A copy of the built-in configuration, so the shared context stays unchanged.
    platform::AppConfiguration cfg = acl_test::built_in_configuration();
    // "settings" names no known capability, so building must fail with the formatted message that
    // carries that name.
    cfg.capabilities.push_back("settings");
    auto authority = config::build_command_authority(cfg);
    ASSERT_FALSE(authority.has_value());
    EXPECT_EQ(authority.error().text, fmt::format(config::UNKNOWN_CAPABILITY_MESSAGE, "settings"));
}

// Checks that the built capabilities are "default" with no remote URLs, then "capture" with the
// three remote patterns in that order. Both allow local pages, list no webviews and set no
// platform limit.
TEST(BuildCommandAuthority, CapabilitiesFollowTheConfiguredOrigins) {
    auto caps = config::build_capabilities(acl_test::built_in_configuration());
    ASSERT_TRUE(caps.has_value());
    ASSERT_EQ(caps->size(), 2u);
    EXPECT_EQ((*caps)[0].identifier, "default");
    EXPECT_TRUE((*caps)[0].remote_urls.empty());
    EXPECT_EQ((*caps)[1].identifier, "capture");
    EXPECT_EQ((*caps)[1].remote_urls,
              (std::vector<std::string>{acl_test::frontend_pattern(), acl_test::account_pattern(),
                                        acl_test::dev_pattern()}));
    for (const auto& c : *caps) {
        EXPECT_TRUE(c.local);
        EXPECT_TRUE(c.webviews.empty());
        EXPECT_FALSE(c.platforms.has_value());
    }
}

}  // namespace
