/*
 * Builds the naming rule's allow and deny permissions for a single command, and a manifest that
 * holds both of them for each command of a group plus its default set.
 */
#include <algorithm>

#include <fmt/format.h>

#include "platform/acl.h"

namespace platform {

std::string kebab_case(std::string_view command) {
    std::string text(command);
    // Every underscore becomes a hyphen: "set_title" gives "set-title", so allow_identifier gives
    // "allow-set-title".
    std::ranges::replace(text, '_', '-');
    return text;
}

std::string allow_identifier(std::string_view command) { return std::string(ALLOW_PREFIX) + kebab_case(command); }

std::string deny_identifier(std::string_view command) { return std::string(DENY_PREFIX) + kebab_case(command); }

Permission allow_permission(std::string_view command) {
    Permission p;
    p.identifier = allow_identifier(command);
    // The command keeps its underscores; only the identifier is kebab-cased, and no scope,
    // platform or version is set.
    p.commands_allowed = {std::string(command)};
    return p;
}

Permission deny_permission(std::string_view command) {
    Permission p;
    p.identifier = deny_identifier(command);
    p.commands_denied = {std::string(command)};
    return p;
}

Result<PermissionManifest> manifest_from_commands(std::span<const std::string_view> commands,
                                                  std::vector<std::string> default_set) {
    PermissionManifest manifest;
    manifest.default_set =
        PermissionSet{std::string(DEFAULT_SET_IDENTIFIER), std::string(), std::move(default_set)};
    for (std::string_view command : commands) {
        for (Permission p : {allow_permission(command), deny_permission(command)}) {
            std::string id = p.identifier;
            // Because kebab_case folds '_' into '-', "a_b" and "a-b" also collide here, and they
            // fail on their allow identifier, which is tried first.
            if (!manifest.permissions.emplace(id, std::move(p)).second)
                return fail(fmt::format(DUPLICATE_PERMISSION_MESSAGE, id));
        }
    }
    return manifest;
}

}  // namespace platform
