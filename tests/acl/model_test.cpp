// The generic permission model on small fixtures: key order, resolving
// capabilities into grants, and resolve_grants' filters.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/acl.h"
#include "platform/url.h"

namespace {

using namespace platform;

// Exercises the generic access-control model on hand-built inputs rather than the built-in table.
// OrderedMap's byte ordering and manifest_from_commands' naming rule are checked directly;
// fixture() builds a two-group ManifestTable that resolve_capabilities turns into a table of
// allowed and denied grants plus global and per-command scopes. The Authority fixture gives
// CommandAuthority a hand-made GrantTable and probes resolve_grants, checking on each probe that
// allows() returns the same answer. page() calls value() on the parse result, so it serves only
// inputs known to parse.
Url page(std::string_view text) { return url_parse(text).value(); }

TEST(ByteOrder, KeysSortAsUnsignedBytes) {
    OrderedMap<int> map;
    // Ten keys of mixed byte classes, including the empty string and 0x7F, inserted out of order;
    // map[key] creates each entry.
    for (const char* key : {"\xC3\xA9t\xC3\xA9", "z", "Z", "a_b", "a-b", "ab", "a", "a|b", "\x7F", ""}) map[key] = 0;
    std::vector<std::string> keys;
    for (const auto& [k, v] : map) keys.push_back(k);
    // Bytes from 0x80 on sort after every ASCII byte; "-" < "_" < letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"", "Z", "a", "a-b", "a_b", "ab", "a|b", "z", "\x7F",
                                              "\xC3\xA9t\xC3\xA9"}));
    // contains takes a string_view, so the lookup needs no std::string.
    EXPECT_TRUE(map.contains(std::string_view("a|b")));
}

TEST(NamingRule, CommandsBecomeAllowAndDenyPermissions) {
    const std::string_view commands[] = {"set_title_bar_style", "show"};
    // The second argument becomes the default set's entries as given.
    auto m = manifest_from_commands(commands, {"allow-show"});
    ASSERT_TRUE(m.has_value());
    std::vector<std::string> ids;
    for (const auto& [id, p] : m->permissions) ids.push_back(id);
    // Underscores become hyphens and each command yields an allow and a deny; byte order puts both
    // allows before both denies.
    EXPECT_EQ(ids, (std::vector<std::string>{"allow-set-title-bar-style", "allow-show", "deny-set-title-bar-style",
                                             "deny-show"}));
    EXPECT_EQ(m->permissions.at("allow-set-title-bar-style").commands_allowed,
              std::vector<std::string>{"set_title_bar_style"});
    EXPECT_EQ(m->permissions.at("deny-show").commands_denied, std::vector<std::string>{"show"});
    EXPECT_EQ(m->default_set->permissions, std::vector<std::string>{"allow-show"});

    // Two commands that share a kebab form would give one identifier twice.
    const std::string_view clash[] = {"a_b", "a-b"};
    // "a_b" and "a-b" both map to "allow-a-b", so building fails with the duplicate message naming
    // that identifier.
    auto bad = manifest_from_commands(clash, {});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().text, fmt::format(DUPLICATE_PERMISSION_MESSAGE, "allow-a-b"));
}

// Two groups: "core:things" (commands a, b_c) under the "core" default set,
// and "tools" with a named set that loops back to its default set and two
// scoped permissions.
ManifestTable fixture() {
    ManifestTable t;
    const std::string_view things[] = {"a", "b_c"};
    // "core:things" gets commands a and b_c, with only "allow-a" in its default set.
    t["core:things"] = manifest_from_commands(things, {"allow-a"}).value();
    // "core" has no commands; its default set only refers to the default set of "core:things".
    t["core"] = manifest_from_commands({}, {"core:things:default"}).value();
    const std::string_view tools[] = {"x", "y"};
    // The default set lists "allow-x" and the named set "extras".
    PermissionManifest m = manifest_from_commands(tools, {"allow-x", "extras"}).value();
    // "extras" lists "default", which lists "extras" again, so resolution must cut this cycle.
    m.permission_sets["extras"] = PermissionSet{"extras", "", {"allow-x", "allow-y", "default", "allow-scope"}};
    // A permission with no commands and only an allow scope.
    Permission scope_only{.identifier = "allow-scope"};
    scope_only.scope_allow = nlohmann::json::parse(R"([{"path":"$HOME/*"}])").get<std::vector<nlohmann::json>>();
    m.permissions["allow-scope"] = scope_only;
    // Allows command y and carries a deny scope.
    Permission scoped_y{.identifier = "allow-y-scoped", .commands_allowed = {"y"}};
    scoped_y.scope_deny = nlohmann::json::parse(R"([{"path":"/etc/*"}])").get<std::vector<nlohmann::json>>();
    m.permissions["allow-y-scoped"] = scoped_y;
    t["tools"] = std::move(m);
    return t;
}

Capability capability(std::string id, std::vector<std::string> permissions, std::vector<std::string> windows) {
    Capability c;
    c.identifier = std::move(id);
    c.permissions = std::move(permissions);
    c.windows = std::move(windows);
    return c;
}

// Grant keys in the table's iteration order.
std::vector<std::string> keys_of(const OrderedMap<std::vector<ResolvedGrant>>& table) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : table) keys.push_back(k);
    return keys;
}

TEST(ResolveCapabilities, SetsExpandRecursivelyAndOnce) {
    const ManifestTable manifests = fixture();
    // Reaches "allow-x" three ways: the tools default set, "extras" inside it, and the direct
    // reference.
    std::vector<Capability> caps = {capability("one", {"core:default", "tools:default", "tools:allow-x"}, {"w"})};
    auto table = resolve_capabilities(caps, manifests);
    ASSERT_TRUE(table.has_value()) << table.error().text;
    // Keys are "plugin:<group>|<command>" with the "core:" prefix dropped, so "core:things" gives
    // "plugin:things|a"; b_c is absent because only "allow-a" is granted, and y comes in through
    // "extras".
    EXPECT_EQ(keys_of(table->allowed), (std::vector<std::string>{"plugin:things|a", "plugin:tools|x", "plugin:tools|y"}));
    // "allow-x" is reached three ways and "default" loops through "extras": one grant each.
    EXPECT_EQ(table->allowed.at("plugin:tools|x").size(), 1u);
    EXPECT_TRUE(table->denied.empty());
    // The command-less scoped permission scopes its whole group.
    ASSERT_TRUE(table->global_scopes.contains("tools"));
    EXPECT_EQ(nlohmann::json(table->global_scopes.at("tools").allow), nlohmann::json::parse(R"([{"path":"$HOME/*"}])"));
    // "allow-scope" names no command, so nothing goes to command_scopes.
    EXPECT_TRUE(table->command_scopes.empty());
}

TEST(ResolveCapabilities, GrantsFollowCapabilityThenContextOrder) {
    const ManifestTable manifests = fixture();
    Capability first = capability("first", {"core:things:allow-a"}, {"one"});
    // This capability keeps the default local flag, so it grants locally as well as for each
    // remote URL.
    first.remote_urls = {"https://a.example/*", "http://localhost:3000/*"};
    Capability second = capability("second", {"core:things:allow-a"}, {"two"});
    // With local off, this capability grants only for its remote URL.
    second.local = false;
    second.remote_urls = {"https://b.example/*"};
    std::vector<Capability> caps = {first, second};
    auto table = resolve_capabilities(caps, manifests);
    ASSERT_TRUE(table.has_value()) << table.error().text;
    const auto& grants = table->allowed.at("plugin:things|a");
    // The first capability gives a local grant plus two remote ones, the second one remote grant:
    // 4, in capability order, with each capability's local grant ahead of its URLs.
    ASSERT_EQ(grants.size(), 4u);
    EXPECT_TRUE(grants[0].context.is_local());
    EXPECT_EQ(grants[1].context.remote_pattern()->source, "https://a.example/*");
    EXPECT_EQ(grants[2].context.remote_pattern()->source, "http://localhost:3000/*");
    EXPECT_EQ(grants[3].context.remote_pattern()->source, "https://b.example/*");
    // Window patterns come from the capability's own windows list.
    EXPECT_EQ(grants[3].window_patterns.at(0).source, "two");
}

TEST(ResolveCapabilities, ScopedCommandPermissionGetsAScopeReference) {
    const ManifestTable manifests = fixture();
    std::vector<Capability> caps = {capability("one", {"tools:allow-y-scoped"}, {"w"})};
    auto table = resolve_capabilities(caps, manifests);
    ASSERT_TRUE(table.has_value()) << table.error().text;
    // The grant points into command_scopes through scope_ref instead of holding the scope itself.
    const auto& grant = table->allowed.at("plugin:tools|y").at(0);
    ASSERT_TRUE(grant.scope_ref.has_value());
    EXPECT_EQ(nlohmann::json(table->command_scopes.at(*grant.scope_ref).deny), nlohmann::json::parse(R"([{"path":"/etc/*"}])"));
    // The authority takes the resolved table by move, so table must not be used afterwards.
    CommandAuthority authority(manifests, std::move(*table));
    EXPECT_EQ(authority.scopes().size(), 1u);
}

TEST(ResolveCapabilities, FaultsAreErrors) {
    const ManifestTable manifests = fixture();
    struct Case {
        Capability capability;
        std::string error;
    };
    Capability bad_url = capability("u", {"core:things:allow-a"}, {"w"});
    // The unclosed bracket makes the URL pattern fail to compile.
    bad_url.remote_urls = {"https://[::1/*"};
    // The unclosed character class makes the label pattern fail to compile.
    Capability bad_label = capability("l", {"core:things:allow-a"}, {"main[0-"});
    // Unknown permissions cover a missing identifier, a missing group, an identifier without a
    // group prefix and the underscore spelling of "allow-a".
    const Case cases[] = {
        {capability("p", {"core:things:allow-zzz"}, {"w"}), fmt::format(UNKNOWN_PERMISSION_MESSAGE, "core:things:allow-zzz")},
        {capability("m", {"nothing:default"}, {"w"}), fmt::format(UNKNOWN_PERMISSION_MESSAGE, "nothing:default")},
        {capability("b", {"allow-a"}, {"w"}), fmt::format(UNKNOWN_PERMISSION_MESSAGE, "allow-a")},
        {capability("h", {"core:things:allow_a"}, {"w"}), fmt::format(UNKNOWN_PERMISSION_MESSAGE, "core:things:allow_a")},
        {bad_url, "invalid URL pattern https://[::1/*: "},
        {bad_label, "invalid label pattern main[0-: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capability.identifier);
        std::vector<Capability> caps = {c.capability};
        auto table = resolve_capabilities(caps, manifests);
        ASSERT_FALSE(table.has_value());
        // An expected text ending in ": " is only a prefix; the pattern compiler's own reason
        // follows it, so the start is compared and something must come after it.
        if (c.error.ends_with(": ")) {
            EXPECT_TRUE(table.error().text.starts_with(c.error)) << table.error().text;
            EXPECT_GT(table.error().text.size(), c.error.size());
        } else {
            EXPECT_EQ(table.error().text, c.error);
        }
    }
}

// An authority with a hand-made grant table, to show resolve_grants' rules.
class Authority : public ::testing::Test {
protected:
    // value() assumes the pattern compiles; both helpers are used only with valid patterns.
    static LabelPattern label(std::string_view p) { return compile_label_pattern(p).value(); }
    static GrantContext remote(std::string_view p) { return GrantContext::remote(compile_remote_pattern(p).value()); }

    void SetUp() override {
        GrantTable t;
        // close: a local grant for windows matching "cap*", and a remote grant for window "main"
        // or webviews matching "panel-?".
        t.allowed["plugin:w|close"] = {
            ResolvedGrant{GrantContext::local(), {label("cap*")}, {}, {}},
            ResolvedGrant{remote("https://app.example/*"), {label("main")}, {label("panel-?")}, {}},
        };
        // hide is allowed for window "main" from both contexts.
        t.allowed["plugin:w|hide"] = {ResolvedGrant{GrantContext::local(), {label("main")}, {}, {}},
                                      ResolvedGrant{remote("https://app.example/*"), {label("main")}, {}, {}}};
        // Local callers are refused "hide" whatever the allowed table says.
        t.denied["plugin:w|hide"] = {ResolvedGrant{GrantContext::local(), {label("other")}, {}, {}}};
        // An empty manifest table is enough because the grants are given directly.
        authority_ = std::make_unique<CommandAuthority>(ManifestTable{}, std::move(t));
    }

    // The per-call check's allows() decides as resolve_grants does, in every case.
    bool granted(std::string_view cmd, std::string_view window, std::string_view webview, const CallerOrigin& o) {
        // A value from resolve_grants means the call is granted; an empty result means refused.
        bool resolved = authority_->resolve_grants(cmd, window, webview, o).has_value();
        EXPECT_EQ(authority_->allows(cmd, window, webview, o), resolved) << cmd << " " << window << " " << webview;
        return resolved;
    }

    std::unique_ptr<CommandAuthority> authority_;
};

TEST_F(Authority, WindowGlobsMatchWholeCaseSensitiveLabels) {
    const CallerOrigin local = CallerOrigin::local();
    EXPECT_TRUE(granted("plugin:w|close", "capture", "capture", local));
    // "*" may match nothing, so "cap" passes, while the case change and the leading "x" fail
    // because the whole label must match.
    EXPECT_TRUE(granted("plugin:w|close", "cap", "cap", local));
    EXPECT_FALSE(granted("plugin:w|close", "Capture", "Capture", local));
    EXPECT_FALSE(granted("plugin:w|close", "xcapture", "xcapture", local));
}

TEST_F(Authority, WebViewPatternOrWindowPatternGrants) {
    const CallerOrigin app = CallerOrigin::remote(page("https://app.example/notes?id=1#top"));
    EXPECT_TRUE(granted("plugin:w|close", "main", "main", app));
    // "?" matches exactly one character: "panel-1" passes and "panel-12" fails; "tools" matches
    // neither window "main" nor a webview pattern.
    EXPECT_TRUE(granted("plugin:w|close", "tools", "panel-1", app));
    EXPECT_FALSE(granted("plugin:w|close", "tools", "panel-12", app));
    EXPECT_FALSE(granted("plugin:w|close", "tools", "tools", app));
    // The remote grant alone matches a remote caller.
    auto grants = authority_->resolve_grants("plugin:w|close", "capture", "panel-1", app);
    ASSERT_TRUE(grants.has_value());
    ASSERT_EQ(grants->size(), 1u);
    EXPECT_FALSE((*grants)[0].context.is_local());
    EXPECT_FALSE(granted("plugin:w|close", "main", "main", CallerOrigin::remote(page("https://evil.example/"))));
    EXPECT_FALSE(granted("plugin:w|close", "main", "main", CallerOrigin::remote(page("http://app.example/"))));
}

TEST_F(Authority, DeniedEntryOfTheCallersContextRefusesFirst) {
    // The deny names window "other" but refuses every local caller.
    EXPECT_FALSE(granted("plugin:w|hide", "main", "main", CallerOrigin::local()));
    // A remote caller does not match the Local deny and keeps its grant.
    EXPECT_TRUE(granted("plugin:w|hide", "main", "main", CallerOrigin::remote(page("https://app.example/"))));
    // A command with no allowed entry is refused.
    EXPECT_FALSE(granted("plugin:w|missing", "main", "main", CallerOrigin::local()));
}

}  // namespace
