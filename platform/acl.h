// The permission model for calls from pages to native commands: permission
// manifests per command group, capabilities written in their terms, the grant
// table the capabilities resolve into, and the CommandAuthority that answers
// "may this page in this window call this command?".
//
// Every ordered table here is keyed by text in ascending byte order. The
// standard string comparison already compares as unsigned bytes
// (char_traits<char>::lt is defined on unsigned char), so ByteOrder is the
// transparent std::less<> that also takes string_view keys for lookups.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/error.h"
#include "platform/glob.h"
#include "platform/url.h"
#include "platform/url_pattern.h"

namespace platform {

using ByteOrder = std::less<>;

// Messages of the model's failures; every one is fatal where the built-in
// tables are made.
inline constexpr std::string_view DUPLICATE_PERMISSION_MESSAGE = "duplicate permission {}";
inline constexpr std::string_view UNKNOWN_PERMISSION_MESSAGE = "unknown permission {}";
inline constexpr std::string_view INVALID_URL_PATTERN_MESSAGE = "invalid URL pattern {}: {}";
inline constexpr std::string_view INVALID_LABEL_PATTERN_MESSAGE = "invalid label pattern {}: {}";

template <class T>
using OrderedMap = std::map<std::string, T, ByteOrder>;

enum class TargetPlatform { Linux, MacOS, Windows, Android, IOS };

// One named permission of a command group.
struct Permission {
    std::string identifier;  // equal to its key in the manifest
    std::optional<std::string> description;
    std::vector<std::string> commands_allowed;
    std::vector<std::string> commands_denied;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    std::optional<std::vector<TargetPlatform>> platforms;
    std::optional<std::uint64_t> version;  // positive when present

    bool operator==(const Permission&) const = default;
};

// A named list of permission references. A bare identifier names a permission
// (or set) of the same manifest; "<manifest key>:<identifier>" names one of
// another manifest ("core:window:default").
struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> permissions;

    bool operator==(const PermissionSet&) const = default;
};

// The permissions of one command group.
struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    OrderedMap<Permission> permissions;
    OrderedMap<PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

// Manifests keyed by group name ("core", "core:window", "opener" ...).
using ManifestTable = OrderedMap<PermissionManifest>;

// The identifier of a manifest's default set, also the last part of a
// reference to it ("core:window:default").
inline constexpr std::string_view DEFAULT_SET_IDENTIFIER = "default";

// The naming rule: every command C of a group has the permission "allow-"
// + kebab(C), allowing C alone, and "deny-" + kebab(C), denying C alone,
// where kebab(C) is C with every "_" replaced by "-".
inline constexpr std::string_view ALLOW_PREFIX = "allow-";
inline constexpr std::string_view DENY_PREFIX = "deny-";
std::string kebab_case(std::string_view command);
std::string allow_identifier(std::string_view command);
std::string deny_identifier(std::string_view command);
Permission allow_permission(std::string_view command);
Permission deny_permission(std::string_view command);

// A manifest made by the naming rule from a group's commands (in any order)
// with a default set of the given references, in their order. A command
// named twice is an error.
Result<PermissionManifest> manifest_from_commands(std::span<const std::string_view> commands,
                                                  std::vector<std::string> default_set);

// Which pages a capability applies to, in which windows, with which
// permissions.
struct Capability {
    std::string identifier;
    std::string description;
    bool local = true;                      // applies to local pages
    std::vector<std::string> remote_urls;   // URL pattern texts of remote pages, in order
    std::vector<std::string> windows;       // window label patterns
    std::vector<std::string> webviews;      // web-view label patterns
    std::vector<std::string> permissions;   // "<manifest key>:<identifier>" references
    std::optional<std::vector<TargetPlatform>> platforms;
};

// A remote URL pattern: its source text and its compiled form.
struct RemotePattern {
    std::string source;
    UrlPattern compiled;

    bool matches(const Url& page) const { return compiled.test(page); }
};

// A window or web-view label pattern: its source text and its compiled form.
struct LabelPattern {
    std::string source;
    Glob compiled;

    bool matches(std::string_view label) const { return compiled.matches(label); }
};

// Compiles a remote URL pattern text: parsed as a constructor string without
// a base URL, a missing or empty search or hash becomes "*", and a pathname
// that is missing, empty or "/" becomes "*".
Result<RemotePattern> compile_remote_pattern(std::string_view source);
// Compiles a shell-style wildcard label pattern, matched against whole labels.
Result<LabelPattern> compile_label_pattern(std::string_view source);

// The origin condition of a grant: the calling page is a local page, or its
// address matches a remote URL pattern.
struct GrantContext {
    struct Local {
        bool operator==(const Local&) const = default;
    };
    std::variant<Local, RemotePattern> value;

    static GrantContext local() { return {Local{}}; }
    static GrantContext remote(RemotePattern pattern) { return {std::move(pattern)}; }
    bool is_local() const { return std::holds_alternative<Local>(value); }
    const RemotePattern* remote_pattern() const { return std::get_if<RemotePattern>(&value); }
};

// One capability's grant of one command in one origin context.
struct ResolvedGrant {
    GrantContext context;
    std::vector<LabelPattern> window_patterns;
    std::vector<LabelPattern> webview_patterns;
    std::optional<std::uint64_t> scope_ref;  // key into GrantTable::command_scopes
};

// Scope values (JSON) that a command or a whole group receives.
struct ResolvedScope {
    std::vector<nlohmann::json> allow;
    std::vector<nlohmann::json> deny;

    bool operator==(const ResolvedScope&) const = default;
};

// Command key: "plugin:" + group name (manifest key without "core:") + "|" + command.
std::string command_key(std::string_view manifest_key, std::string_view command);

// The grants compiled from the capabilities.
struct GrantTable {
    OrderedMap<std::vector<ResolvedGrant>> allowed;
    OrderedMap<std::vector<ResolvedGrant>> denied;
    std::map<std::uint64_t, ResolvedScope> command_scopes;
    OrderedMap<ResolvedScope> global_scopes;  // by manifest key
    bool has_app_manifest = false;            // the application declares commands of its own
};

// Resolves capabilities (in the order given) against the manifests: each
// capability's contexts (Local first, then one per remote URL in order), its
// permissions expanded recursively through sets into commands, one grant per
// command and context. Patterns are compiled on the way; an unknown
// reference or a pattern that does not compile is an error.
Result<GrantTable> resolve_capabilities(std::span<const Capability> capabilities, const ManifestTable& manifests);

// Who is calling: a local page, or a remote page with its address.
struct CallerOrigin {
    std::optional<Url> remote_page;  // none: a local page

    static CallerOrigin local() { return {}; }
    static CallerOrigin remote(Url page) { return {std::move(page)}; }
    bool is_local() const { return !remote_page.has_value(); }
};

// The checking state built from the manifests and the grant table; read-only
// after construction and safe to share between threads.
class CommandAuthority {
public:
    CommandAuthority(ManifestTable manifests, GrantTable grants);

    const ManifestTable& manifests() const { return manifests_; }
    const GrantTable& grants() const { return grants_; }
    // The command scopes by scope key, derived from the grant table.
    const std::map<std::uint64_t, ResolvedScope>& scopes() const { return scopes_; }

    // The grants of `command` that apply to a caller in the given window and
    // web view. A denied entry whose context matches the caller refuses the
    // call; otherwise the allowed entry is filtered by context and by window
    // or web-view label. None when nothing matches.
    std::optional<std::vector<ResolvedGrant>> resolve_grants(std::string_view command, std::string_view window_label,
                                                             std::string_view webview_label,
                                                             const CallerOrigin& origin) const;
    // Whether resolve_grants would find any grant: the same rules, without
    // copying the grants (the per-call check needs only the answer).
    bool allows(std::string_view command, std::string_view window_label, std::string_view webview_label,
                const CallerOrigin& origin) const;

private:
    // Calls `take` with each matching grant, under the lock, until it returns
    // false; false when a denied entry refuses the caller.
    template <class Take>
    bool each_grant(std::string_view command, std::string_view window_label, std::string_view webview_label,
                    const CallerOrigin& origin, Take take) const;

    ManifestTable manifests_;
    GrantTable grants_;
    std::map<std::uint64_t, ResolvedScope> scopes_;
    mutable std::mutex mutex_;
};

}  // namespace platform
