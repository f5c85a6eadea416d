// The browser arguments of a web view's environment and the proxy they name.
#include <fmt/format.h>

#include "platform/web_view.h"

namespace platform {

namespace {
constexpr std::string_view HTTP_SCHEME = "http";
constexpr std::string_view SOCKS5_SCHEME = "socks5";
constexpr std::string_view HTTP_DEFAULT_PORT = "80";
}  // namespace

// Turns an optional proxy URL into a kind, host and port. No URL gives an empty endpoint, not an
// error. Only the http and socks5 schemes are accepted, and any other scheme fails with that
// scheme in the message.
Result<std::optional<ProxyEndpoint>> proxy_endpoint(const std::optional<Url>& proxy_url) {
    if (!proxy_url) return std::optional<ProxyEndpoint>{};
    ProxyEndpoint endpoint;
    const auto scheme = proxy_url->scheme();
    if (scheme == HTTP_SCHEME) endpoint.kind = ProxyEndpoint::Kind::Http;
    else if (scheme == SOCKS5_SCHEME) endpoint.kind = ProxyEndpoint::Kind::Socks5;
    else return fail(fmt::format(fmt::runtime(PROXY_SCHEME_UNSUPPORTED), scheme));
    endpoint.host = std::string(proxy_url->hostname());
    endpoint.port = std::string(proxy_url->port_text());
    // The serialisation drops a scheme's default port.
    if (endpoint.port.empty() && endpoint.kind == ProxyEndpoint::Kind::Http) endpoint.port = HTTP_DEFAULT_PORT;
    if (endpoint.port.empty()) return fail(fmt::format(fmt::runtime(PROXY_PORT_MISSING), proxy_url->href()));
    return endpoint;
}

std::string browser_arguments(const std::optional<std::string>& additional, bool autoplay,
                              const std::optional<ProxyEndpoint>& proxy) {
    // A given argument string replaces everything, so autoplay and the proxy are then ignored.
    if (additional) return *additional;
    std::string arguments(DISABLED_FEATURES_ARGUMENT);
    if (autoplay) arguments += AUTOPLAY_ARGUMENT;
    if (proxy) {
        // The proxy flag comes after the disabled features and the optional autoplay argument, and
        // is followed by the host and port.
        arguments += proxy->kind == ProxyEndpoint::Kind::Http ? HTTP_PROXY_ARGUMENT : SOCKS5_PROXY_ARGUMENT;
        arguments += fmt::format(fmt::runtime(PROXY_ENDPOINT), proxy->host, proxy->port);
    }
    return arguments;
}

}  // namespace platform
