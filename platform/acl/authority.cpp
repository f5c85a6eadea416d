/*
 * Answers whether a page may call a command: command_key builds the table key, and each_grant
 * walks that key's denied grants and then its allowed grants under the mutex, handing each match
 * to a callback; resolve_grants collects every match while allows stops at the first.
 */
#include <algorithm>

#include "platform/acl.h"

namespace platform {

namespace {

constexpr std::string_view CORE_PREFIX = "core:";
constexpr std::string_view COMMAND_PREFIX = "plugin:";
constexpr std::string_view COMMAND_SEPARATOR = "|";

// A Local context accepts only local callers; a remote context needs a remote caller whose address
// its pattern matches, so both values dereferenced below are present.
bool context_matches(const GrantContext& context, const CallerOrigin& origin) {
    if (context.is_local()) return origin.is_local();
    if (origin.is_local()) return false;
    return context.remote_pattern()->matches(*origin.remote_page);
}

bool any_label_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const LabelPattern& p) { return p.matches(label); });
}

}  // namespace

// Strips one leading "core:" only: ("core:window", "close") gives "plugin:window|close", while
// ("opener", "open_url") gives "plugin:opener|open_url".
std::string command_key(std::string_view manifest_key, std::string_view command) {
    std::string_view group = manifest_key;
    if (group.starts_with(CORE_PREFIX)) group.remove_prefix(CORE_PREFIX.size());
    std::string key;
    key.reserve(COMMAND_PREFIX.size() + group.size() + COMMAND_SEPARATOR.size() + command.size());
    key.append(COMMAND_PREFIX).append(group).append(COMMAND_SEPARATOR).append(command);
    return key;
}

// Copying grants_.command_scopes here works only because grants_ is declared before scopes_, so it
// has already been moved in.
CommandAuthority::CommandAuthority(ManifestTable manifests, GrantTable grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)), scopes_(grants_.command_scopes) {}

template <class Take>
bool CommandAuthority::each_grant(std::string_view command, std::string_view window_label,
                                  std::string_view webview_label, const CallerOrigin& origin, Take take) const {
    // take runs while this non-recursive lock is held, so it must not call back into the
    // authority.
    std::lock_guard lock(mutex_);
    // Labels play no part in a refusal: any denied grant for the caller's origin wins over every
    // allowed one.
    if (auto denied = grants_.denied.find(command); denied != grants_.denied.end()) {
        if (std::ranges::any_of(denied->second,
                                [&](const ResolvedGrant& g) { return context_matches(g.context, origin); }))
            return false;
    }
    auto allowed = grants_.allowed.find(command);
    if (allowed == grants_.allowed.end()) return true;
    for (const ResolvedGrant& grant : allowed->second) {
        if (!context_matches(grant.context, origin)) continue;
        // An empty pattern list matches no label, so a grant with neither window nor web-view
        // patterns is never taken.
        if (any_label_matches(grant.webview_patterns, webview_label) ||
            any_label_matches(grant.window_patterns, window_label))
            if (!take(grant)) break;
    }
    return true;
}

std::optional<std::vector<ResolvedGrant>> CommandAuthority::resolve_grants(std::string_view command,
                                                                          std::string_view window_label,
                                                                          std::string_view webview_label,
                                                                          const CallerOrigin& origin) const {
    std::vector<ResolvedGrant> matching;
    each_grant(command, window_label, webview_label, origin, [&](const ResolvedGrant& grant) {
        matching.push_back(grant);
        return true;
    });
    // A refused call and a call with no matching grant both give none, because each_grant's answer
    // is not looked at.
    if (matching.empty()) return std::nullopt;
    return matching;
}

bool CommandAuthority::allows(std::string_view command, std::string_view window_label,
                              std::string_view webview_label, const CallerOrigin& origin) const {
    bool found = false;
    each_grant(command, window_label, webview_label, origin, [&](const ResolvedGrant&) {
        found = true;
        return false;
    });
    return found;
}

}  // namespace platform
