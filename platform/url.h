// URLs as the WHATWG URL Standard defines them: parsing (with or without a
// base), the serialisation, the origin and the component accessors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform {

// A parsed URL. Immutable once parsed; the text form is the parser's
// serialisation, and every component is a view into it.
class Url {
public:
    Url() = default;

    const std::string& href() const { return href_; }     // the serialisation
    std::string_view scheme() const;                         // without ':' ("https")
    std::string_view protocol() const;                       // with ':' ("https:")
    std::string_view username() const;
    std::string_view password() const;
    std::optional<std::string_view> host() const;            // host and ":port" if any, none when null
    std::string_view hostname() const;                       // host or "" (IPv6 keeps brackets)
    std::optional<std::uint16_t> port() const;               // none when null or default
    std::string_view port_text() const;                      // "" or decimal
    std::string_view pathname() const;
    std::string_view search() const;                         // "" or "?..."
    std::string_view hash() const;                           // "" or "#..."
    std::optional<std::string_view> query() const;           // without '?', none when null
    std::optional<std::string_view> fragment() const;        // without '#', none when null
    bool has_opaque_path() const { return opaque_path_; }
    bool is_special() const;

    // The origin's ASCII serialisation ("https://example.com:8443"), or "null"
    // for an opaque origin.
    std::string origin() const;

    bool operator==(const Url& o) const { return href_ == o.href_; }

    // The parser's record of a URL; it builds the text form and its offsets.
    struct Parts;
    friend Result<Url> url_parse(std::string_view input, const Url* base);

private:
    static constexpr std::uint32_t npos = 0xffffffffu;
    std::string_view slice(std::uint32_t from, std::uint32_t to) const {
        return std::string_view(href_).substr(from, to - from);
    }

    std::string href_;
    // Offsets into href_: the scheme ends at scheme_end_ (the ':'); user
    // name and password are [username_start_, username_end_) and
    // [password_start_, password_end_); the host is [host_start_, host_end_)
    // and the port's digits follow its ':' up to pathname_start_; the path is
    // [pathname_start_, pathname_end_); query_start_ and fragment_start_ are
    // the positions of '?' and '#', or npos.
    std::uint32_t scheme_end_ = 0, username_start_ = 0, username_end_ = 0, password_start_ = 0,
                  password_end_ = 0, host_start_ = 0, host_end_ = 0, pathname_start_ = 0,
                  pathname_end_ = 0, query_start_ = npos, fragment_start_ = npos;
    std::int32_t port_ = -1;
    bool host_null_ = true, opaque_path_ = false;
};

// The basic URL parser. A failure is an Error whose text says why.
Result<Url> url_parse(std::string_view input, const Url* base = nullptr);

// The parser's hostname and port states entered with a state override, as a
// URL's hostname or port setter runs them on a URL of `scheme` that has no
// credentials and no port. Tab and newline are dropped first.
// The host text: it ends at the first "/", "?" or "#" (and "\" for a special
// scheme); a ":" outside brackets, an empty host of a special scheme or an
// invalid host is a failure.
Result<std::string> url_parse_hostname(std::string_view input, std::string_view scheme);
// The port: the leading decimal digits, up to the first other character; none
// for the scheme's default port. No leading digit, or a value above 65535, is
// a failure.
Result<std::optional<std::uint16_t>> url_parse_port(std::string_view input, std::string_view scheme);

// Percent-decodes bytes: "%" and two hex digits becomes that byte; any other
// "%" stays.
std::string url_percent_decode(std::string_view text);

// Accessors by role, as the shell names them.
// The host alone ("example.com", "[::1]"), none for a URL without a host.
inline std::optional<std::string_view> url_host(const Url& u) {
    return u.host() ? std::optional<std::string_view>(u.hostname()) : std::nullopt;
}
// The host followed by ":" and the port when the URL names a non-default port.
inline std::optional<std::string_view> url_host_port(const Url& u) { return u.host(); }
inline const std::string& url_to_string(const Url& u) { return u.href(); }

}  // namespace platform
