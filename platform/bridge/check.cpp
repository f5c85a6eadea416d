// The permission check of every call: local-page test, key check, grants,
// then dispatch.
#include <sodium.h>

#include <algorithm>

#include <fmt/format.h>

#include "platform/acl.h"
#include "platform/bridge.h"

namespace platform::bridge {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr char GROUP_SEPARATOR = '|';

// Scheme, host and port of the page are those of the origin.
bool has_origin(const Url& page, const Url& origin) {
    // A page with no host never matches, even if the origin lacks one too. Scheme, host and port
    // must all be equal.
    return page.host().has_value() && page.scheme() == origin.scheme() && page.host() == origin.host() &&
           page.port() == origin.port();
}

bool same_key(std::string_view given, std::string_view expected) {
    // An empty expected key matches nothing. Lengths are compared first, then sodium_memcmp
    // compares the bytes in time that does not depend on where they differ.
    if (expected.empty() || given.size() != expected.size()) return false;
    return sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

bool is_local_page(const Url& page, const Url& frontend, std::span<const Url> private_origins) {
    if (has_origin(page, frontend)) return true;
    // Only what the backend serves itself: a loopback name that any local
    // process may answer on some port is no page of the program's.
    return std::ranges::any_of(private_origins, [&](const Url& origin) { return has_origin(page, origin); });
}

// "plugin:fs|read_file" gives plugin, group "fs" and name "read_file". "plugin:fs" gives group
// "fs" and an empty name. "plugin:a|b|c" keeps name "b". Any other command becomes the name as it
// is.
CommandName split_command(std::string_view command) {
    CommandName out;
    if (!command.starts_with(PLUGIN_PREFIX)) {
        out.name = std::string(command);
        return out;
    }
    out.plugin = true;
    std::string_view rest = command.substr(PLUGIN_PREFIX.size());
    auto bar = rest.find(GROUP_SEPARATOR);
    out.group = std::string(rest.substr(0, bar));
    if (bar != std::string_view::npos) {
        std::string_view name = rest.substr(bar + 1);
        out.name = std::string(name.substr(0, name.find(GROUP_SEPARATOR)));
    }
    return out;
}

Admission admit_bridge_call(const CheckContext& check, const BridgeRequest& request) {
    const bool local = is_local_page(request.page, check.frontend, check.private_origins);
    // A wrong key produces the default Admission with no refusal, so nothing is sent back to the
    // page.
    if (!same_key(request.key, check.invoke_key)) return {};  // dropped: no answer at all
    // A remote caller is identified to the authority by its page address; a local one is not.
    CallerOrigin origin = local ? CallerOrigin::local() : CallerOrigin::remote(request.page);
    // Without an authority there are no grants, so only calls the rule below exempts can pass.
    const bool grants = check.authority && check.authority->allows(request.command, check.window_label,
                                                                   check.webview_label, origin);
    CommandName name = split_command(request.command);
    const bool app_manifest = check.authority && check.authority->grants().has_app_manifest;
    // A grant is required for plugin commands, for any command when an app manifest exists, and
    // for any non-local page. A local page's plain command without an app manifest passes
    // ungranted, and the channel fetch command never needs a grant.
    if ((name.plugin || app_manifest || !local) && request.command != CHANNEL_FETCH_COMMAND && !grants)
        return {Admission::Kind::Refused,
                BridgeAnswer::error(fmt::format(fmt::runtime(NOT_ALLOWED_BY_ACL), request.command)), {}};
    // The local-page result travels with the name so dispatch can see it.
    name.local_page = local;
    return {Admission::Kind::Admitted, {}, std::move(name)};
}

void dispatch_bridge_call(const CommandName& name, BridgeRequest request, AnswerSink sink,
                          const CommandDispatch& dispatch) {
    // The dispatcher answers through `sink` and returns true when it handled the call. An empty
    // dispatcher or a false return falls through to COMMAND_NOT_FOUND.
    if (dispatch && dispatch(name, request, sink)) return;
    // A plugin call is reported by its name part alone, any other call by the full command.
    sink(BridgeAnswer::error(fmt::format(fmt::runtime(COMMAND_NOT_FOUND), name.plugin ? name.name : request.command)));
}

bool handle_bridge_call(const CheckContext& check, BridgeRequest request, AnswerSink sink,
                        const CommandDispatch& dispatch) {
    Admission admission = admit_bridge_call(check, request);
    switch (admission.kind) {
        // False tells the caller nothing was answered; both other outcomes consume `sink`.
        case Admission::Kind::Dropped: return false;
        case Admission::Kind::Refused: sink(std::move(admission.refusal)); return true;
        case Admission::Kind::Admitted: break;
    }
    dispatch_bridge_call(admission.name, std::move(request), std::move(sink), dispatch);
    return true;
}

}  // namespace platform::bridge
