// Component canonicalisers: each brings one piece of a pattern (or of an
// input) into the form the URL parser gives that component. Hostname and port
// go through the parser's own states for them; the others are parsed inside
// a dummy URL, with the characters that would end the component early there
// percent-encoded first, as the component's own encoding would.
#include <fmt/format.h>

#include "platform/pattern/url_pattern_detail.h"
#include "platform/url.h"

namespace platform::pattern {

namespace {

constexpr std::string_view dummy_host = "dummy.invalid";

void percent_encode(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '%';
    out += hex[c >> 4];
    out += hex[c & 15];
}

// Drops ASCII tab and newline (the URL parser ignores them anywhere) and
// encodes controls, space and the `structural` characters, so that the
// value stays inside its component and keeps its ends.
std::string prepare(std::string_view value, std::string_view structural) {
    std::string out;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c <= 0x20 || structural.find(ch) != std::string_view::npos) percent_encode(out, c);
        else out += ch;
    }
    return out;
}

}  // namespace

bool is_special_scheme(std::string_view s) {
    return s == "ftp" || s == "file" || s == "http" || s == "https" || s == "ws" || s == "wss";
}

std::optional<std::string_view> default_port(std::string_view s) {
    if (s == "ftp") return "21";
    if (s == "http" || s == "ws") return "80";
    if (s == "https" || s == "wss") return "443";
    return std::nullopt;
}

Result<std::string> canonicalize_protocol(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url_parse(std::string(value) + "://" + std::string(dummy_host) + "/");
    if (!url) return fail(fmt::format(fmt::runtime(text::bad_protocol), value));
    return std::string(url->scheme());
}

Result<std::string> canonicalize_username(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url_parse("https://" + prepare(value, "/:@?#\\") + "@" + std::string(dummy_host) + "/");
    if (!url) return std::unexpected(url.error());
    return std::string(url->username());
}

Result<std::string> canonicalize_password(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url_parse("https://u:" + prepare(value, "/:@?#\\") + "@" + std::string(dummy_host) + "/");
    if (!url) return std::unexpected(url.error());
    return std::string(url->password());
}

Result<std::string> canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol) {
    if (value.empty()) return std::string();
    // The URL parser's hostname state on a URL of the protocol (https when
    // none is known): the host ends at its first delimiter.
    auto host = url_parse_hostname(value, protocol && !protocol->empty() ? *protocol : "https");
    if (!host) return fail(fmt::format(fmt::runtime(text::bad_hostname), value));
    return std::move(*host);
}

Result<std::string> canonicalize_hostname_any(std::string_view value) { return canonicalize_hostname(value, std::nullopt); }

Result<std::string> canonicalize_ipv6_hostname(std::string_view value) {
    std::string out;
    for (char c : value) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex && c != '[' && c != ']' && c != ':') return fail(fmt::format(fmt::runtime(text::bad_ipv6), value));
        out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    }
    return out;
}

Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol) {
    if (value.empty()) return std::string();
    // The URL parser's port state: the leading digits make the port. With no
    // protocol known no port is a default one.
    auto port = url_parse_port(value, protocol.value_or(""));
    if (!port) return fail(fmt::format(fmt::runtime(text::bad_port), value));
    return *port ? std::to_string(**port) : std::string();
}

Result<std::string> canonicalize_port_any(std::string_view value) { return canonicalize_port(value, std::nullopt); }

Result<std::string> canonicalize_pathname(std::string_view value) {
    if (value.empty()) return std::string();
    // A path that does not begin with "/" is parsed behind "/-", which is
    // then removed again; the dummy URL is not special, so "\" stays itself.
    const bool leading_slash = value[0] == '/';
    std::string input = "x://" + std::string(dummy_host) + (leading_slash ? "" : "/-") + prepare(value, "?#");
    auto url = url_parse(input);
    if (!url) return fail(fmt::format(fmt::runtime(text::bad_pathname), value));
    std::string path(url->pathname());
    if (!leading_slash) path.erase(0, std::min<std::size_t>(2, path.size()));
    return path;
}

Result<std::string> canonicalize_opaque_pathname(std::string_view value) {
    // An opaque path keeps every character but controls and non-ASCII, which
    // are percent-encoded; "?" and "#" would end it, so they cannot appear.
    std::string out;
    for (char ch : value) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\t' || c == '\n' || c == '\r') continue;
        if (c == '?' || c == '#') return fail(fmt::format(fmt::runtime(text::bad_pathname), value));
        if (c < 0x20 || c >= 0x7f) percent_encode(out, c);
        else out += ch;
    }
    return out;
}

Result<std::string> canonicalize_search(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url_parse("https://" + std::string(dummy_host) + "/?" + prepare(value, "#"));
    if (!url) return std::unexpected(url.error());
    return std::string(url->query().value_or(""));
}

Result<std::string> canonicalize_hash(std::string_view value) {
    if (value.empty()) return std::string();
    auto url = url_parse("https://" + std::string(dummy_host) + "/#" + prepare(value, ""));
    if (!url) return std::unexpected(url.error());
    return std::string(url->fragment().value_or(""));
}

}  // namespace platform::pattern
