/*
 * Turns capabilities into a grant table. For each capability the patterns are compiled first; then
 * an Expander walks its permission references depth-first through sets. Each permission it reaches
 * adds one grant per origin context under the keys of its allowed and denied commands, and sends
 * its scope either to a numbered command scope or to its group's global scope. The first error
 * ends the whole resolution.
 */
#include <set>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "platform/acl.h"

namespace platform {

namespace {

constexpr char REFERENCE_SEPARATOR = ':';

// One permission reached from a capability, with the manifest it belongs to.
struct Reached {
    std::string_view manifest_key;
    const Permission* permission;
};

class Expander {
public:
    explicit Expander(const ManifestTable& manifests) : manifests_(manifests) {}

    // Expands a reference into the permissions it stands for, in order. A
    // bare identifier is looked up in `current`; every permission or set is
    // taken once, so a cycle of sets ends.
    Status expand(std::string_view reference, std::string_view current, std::vector<Reached>& out) {
        std::string_view manifest_key = current;
        std::string_view identifier = reference;
        // The last colon splits the reference: "core:window:default" is manifest "core:window"
        // with identifier "default"; a reference without a colon stays in current.
        if (auto sep = reference.rfind(REFERENCE_SEPARATOR); sep != std::string_view::npos) {
            manifest_key = reference.substr(0, sep);
            identifier = reference.substr(sep + 1);
        }
        auto manifest = manifests_.find(manifest_key);
        if (manifest == manifests_.end())
            return fail(fmt::format(UNKNOWN_PERMISSION_MESSAGE, qualified(manifest_key, identifier)));
        // The mark is set before the identifier is known to exist; a reference reached a second
        // time in one capability adds nothing.
        if (!seen_.emplace(std::string(manifest_key), std::string(identifier)).second) return ok();

        const PermissionManifest& m = manifest->second;
        const PermissionSet* set = nullptr;
        // "default" means the default set when the manifest has one, and a set wins over a
        // permission of the same identifier.
        if (identifier == DEFAULT_SET_IDENTIFIER && m.default_set) set = &*m.default_set;
        else if (auto s = m.permission_sets.find(identifier); s != m.permission_sets.end()) set = &s->second;
        if (set) {
            // Members resolve against this manifest's own key, which, being a map key, outlives
            // the views kept in Reached.
            for (const std::string& member : set->permissions)
                if (auto st = expand(member, manifest->first, out); !st) return st;
            return ok();
        }
        auto permission = m.permissions.find(identifier);
        if (permission == m.permissions.end())
            return fail(fmt::format(UNKNOWN_PERMISSION_MESSAGE, qualified(manifest_key, identifier)));
        out.push_back({manifest->first, &permission->second});
        return ok();
    }

private:
    // A top-level bare reference is looked up under the empty key, so its message names the
    // identifier alone.
    static std::string qualified(std::string_view manifest_key, std::string_view identifier) {
        return manifest_key.empty() ? std::string(identifier) : fmt::format("{}:{}", manifest_key, identifier);
    }

    const ManifestTable& manifests_;
    std::set<std::pair<std::string, std::string>, ByteOrder> seen_;
};

// Stops at the first source that fails and returns its error, dropping whatever was compiled
// before it.
template <class Compile>
auto compile_all(const std::vector<std::string>& sources, Compile compile)
    -> Result<std::vector<typename std::invoke_result_t<Compile, std::string_view>::value_type>> {
    std::vector<typename std::invoke_result_t<Compile, std::string_view>::value_type> out;
    out.reserve(sources.size());
    for (const std::string& source : sources) {
        auto compiled = compile(source);
        if (!compiled) return std::unexpected(compiled.error());
        out.push_back(std::move(*compiled));
    }
    return out;
}

}  // namespace

Result<GrantTable> resolve_capabilities(std::span<const Capability> capabilities, const ManifestTable& manifests) {
    GrantTable table;
    // Scope keys count from 1 across all capabilities, one for each scoped permission that has
    // commands, so they stay unique in the table.
    std::uint64_t next_scope = 1;
    for (const Capability& capability : capabilities) {
        std::vector<GrantContext> contexts;
        // With local false and no remote URLs the capability has no contexts and adds no grants,
        // though its scopes are still recorded.
        if (capability.local) contexts.push_back(GrantContext::local());
        // Remote URLs compile before window and web-view patterns, and these before permissions
        // expand; this order decides which error is reported.
        auto remotes = compile_all(capability.remote_urls, compile_remote_pattern);
        if (!remotes) return std::unexpected(remotes.error());
        for (RemotePattern& remote : *remotes) contexts.push_back(GrantContext::remote(std::move(remote)));
        auto windows = compile_all(capability.windows, compile_label_pattern);
        if (!windows) return std::unexpected(windows.error());
        auto webviews = compile_all(capability.webviews, compile_label_pattern);
        if (!webviews) return std::unexpected(webviews.error());

        // A fresh Expander for each capability drops duplicates inside a capability but not across
        // capabilities.
        Expander expander(manifests);
        std::vector<Reached> reached;
        for (const std::string& reference : capability.permissions)
            if (auto st = expander.expand(reference, {}, reached); !st) return std::unexpected(st.error());

        for (const Reached& r : reached) {
            const Permission& p = *r.permission;
            bool scoped = p.scope_allow || p.scope_deny;
            ResolvedScope scope{p.scope_allow.value_or(std::vector<nlohmann::json>{}),
                                p.scope_deny.value_or(std::vector<nlohmann::json>{})};
            std::optional<std::uint64_t> scope_ref;
            if (scoped && p.commands_allowed.empty() && p.commands_denied.empty()) {
                // A permission without commands scopes its whole group.
                ResolvedScope& global = table.global_scopes[std::string(r.manifest_key)];
                global.allow.insert(global.allow.end(), scope.allow.begin(), scope.allow.end());
                global.deny.insert(global.deny.end(), scope.deny.begin(), scope.deny.end());
            } else if (scoped) {
                scope_ref = next_scope++;
                table.command_scopes.emplace(*scope_ref, std::move(scope));
            }
            auto grant = [&](OrderedMap<std::vector<ResolvedGrant>>& into, const std::string& command) {
                std::vector<ResolvedGrant>& list = into[command_key(r.manifest_key, command)];
                for (const GrantContext& context : contexts)
                    list.push_back(ResolvedGrant{context, *windows, *webviews, scope_ref});
            };
            for (const std::string& command : p.commands_allowed) grant(table.allowed, command);
            for (const std::string& command : p.commands_denied) grant(table.denied, command);
        }
    }
    return table;
}

}  // namespace platform
