// The permission check of every call: local-page test, key check, grants,
// then dispatch.
#include <sodium.h>

#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/acl.h"
#include "platform/bridge.h"

namespace platform::bridge {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";
constexpr char GROUP_SEPARATOR = '|';

// The names of the private protocols served under the loopback domain.
constexpr std::array PRIVATE_PROTOCOLS = {ASSET_PROTOCOL, IPC_PROTOCOL};

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// A host name under the loopback top-level domain whose part before it is
// the name of a private protocol ("ipc.localhost").
bool is_private_protocol_host(std::string_view host) {
    auto dot = host.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    if (host.substr(dot + 1) != LOOPBACK_TLD) return false;
    return std::ranges::find(PRIVATE_PROTOCOLS, host.substr(0, dot)) != PRIVATE_PROTOCOLS.end();
}

bool same_key(std::string_view given, std::string_view expected) {
    if (expected.empty() || given.size() != expected.size()) return false;
    return sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

}  // namespace

bool is_local_page(const Url& page, const Url& frontend) {
    // The front end's own origin: scheme, host and port.
    if (page.scheme() == frontend.scheme() && page.host() == frontend.host() && page.port() == frontend.port() &&
        page.host().has_value())
        return true;
    // The asset origin and the other private protocols, over either scheme.
    return is_web_scheme(page.scheme()) && page.host() && is_private_protocol_host(page.hostname());
}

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

bool handle_bridge_call(const CheckContext& check, BridgeRequest request, AnswerSink sink,
                        const CommandDispatch& dispatch) {
    const bool local = is_local_page(request.page, check.frontend);
    if (!same_key(request.key, check.invoke_key)) return false;  // dropped: no answer at all
    CallerOrigin origin = local ? CallerOrigin::local() : CallerOrigin::remote(request.page);
    auto grants = check.authority ? check.authority->resolve_grants(request.command, check.window_label,
                                                                   check.webview_label, origin)
                                  : std::nullopt;
    CommandName name = split_command(request.command);
    const bool app_manifest = check.authority && check.authority->grants().has_app_manifest;
    if ((name.plugin || app_manifest || !local) && request.command != CHANNEL_FETCH_COMMAND && !grants) {
        sink(BridgeAnswer::error(fmt::format(fmt::runtime(NOT_ALLOWED_BY_ACL), request.command)));
        return true;
    }
    if (dispatch && dispatch(name, request, sink)) return true;
    sink(BridgeAnswer::error(fmt::format(fmt::runtime(COMMAND_NOT_FOUND), name.plugin ? name.name : request.command)));
    return true;
}

}  // namespace platform::bridge
