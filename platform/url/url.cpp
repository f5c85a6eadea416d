// The basic URL parser (and its hostname and port states entered with a
// state override), the serialiser and the accessors of a parsed URL.
#include "platform/url.h"
#include "platform/url/url_detail.h"

namespace platform {

using namespace url_detail;

namespace {

// The value the main loop reads once it is past the end of the input; bytes are read as unsigned
// char, 0 to 255, so it can never match an input byte.
constexpr int kEof = -1;

// One state per input position in parse_parts; a state that hands the current byte on to another
// state steps the position back by one, so the next state reads the same byte again.
enum class State {
    SchemeStart,
    Scheme,
    NoScheme,
    SpecialRelativeOrAuthority,
    PathOrAuthority,
    Relative,
    RelativeSlash,
    SpecialAuthoritySlashes,
    SpecialAuthorityIgnoreSlashes,
    Authority,
    Host,
    Port,
    File,
    FileSlash,
    FileHost,
    PathStart,
    Path,
    OpaquePath,
    Query,
    Fragment,
};

// Covers every byte from 0x00 to 0x20, the C0 controls and space; callers cast to unsigned char,
// so bytes of 0x80 and above never count.
bool is_c0_or_space(unsigned char c) { return c <= 0x20; }

// Removes tabs and newlines and makes the text well-formed UTF-8.
std::string without_tab_or_newline(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    for (char c : in)
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return utf8_scrub(out);
}

// Strips leading and trailing C0 controls and spaces, then as above.
std::string prepare_input(std::string_view in) {
    // Trims from both ends, and the e > b guard gives an all-blank input an empty result; for
    // example " \tx\ty " trims to "x\ty", which the next step turns into "xy".
    std::size_t b = 0, e = in.size();
    while (b < e && is_c0_or_space(static_cast<unsigned char>(in[b]))) ++b;
    while (e > b && is_c0_or_space(static_cast<unsigned char>(in[e - 1]))) --e;
    return without_tab_or_newline(in.substr(b, e - b));
}

// Exactly two bytes, an ASCII letter then ':' or '|', so "c|" matches but "c:/" does not, being
// three bytes long.
bool is_windows_drive_letter(std::string_view s) {
    return s.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(s[0])) && (s[1] == ':' || s[1] == '|');
}

// Only the ':' form counts: "C:" matches, "C|" does not.
bool is_normalized_windows_drive_letter(std::string_view s) { return is_windows_drive_letter(s) && s[1] == ':'; }

// Whether `s` starts with a Windows drive letter followed by nothing or by
// one of "/\?#".
bool starts_with_windows_drive_letter(std::string_view s) {
    // "c:/x" and "c:" match; "c:x" does not, because its third byte is none of the four
    // delimiters.
    if (s.size() < 2 || !is_windows_drive_letter(s.substr(0, 2))) return false;
    if (s.size() == 2) return true;
    char c = s[2];
    return c == '/' || c == '\\' || c == '?' || c == '#';
}

// Case folding is ASCII only, so bytes outside A to Z are compared exactly as they are.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

bool is_single_dot(std::string_view s) { return s == "." || iequals(s, "%2e"); }

// The percent forms match in any case, so ".%2E" and "%2E%2e" also count as "..".
bool is_double_dot(std::string_view s) {
    return s == ".." || iequals(s, ".%2e") || iequals(s, "%2e.") || iequals(s, "%2e%2e");
}

// Drops the last segment, but leaves a file URL whose only segment is a normalised drive letter
// such as "C:" unchanged, so ".." cannot climb above the drive. An empty path stays empty.
void shorten_path(Url::Parts& u) {
    if (u.scheme == "file" && u.path.size() == 1 && is_normalized_windows_drive_letter(u.path[0])) return;
    if (!u.path.empty()) u.path.pop_back();
}

// The record of an already parsed URL, to resolve against.
Url::Parts parts_of(const Url& url) {
    // Rebuilds the record from the accessors' views. Pathname "/a/b/" splits into "a", "b" and "";
    // "/" gives one empty segment, and an empty pathname gives no segments.
    Url::Parts p;
    p.scheme = std::string(url.scheme());
    p.username = std::string(url.username());
    p.password = std::string(url.password());
    // hostname() is used so the port text is left out; a null host leaves host absent.
    if (url.host()) p.host = std::string(url.hostname());
    // With no port the record keeps -1.
    if (auto port = url.port()) p.port = *port;
    if (url.has_opaque_path()) {
        p.has_opaque_path = true;
        p.opaque_path = std::string(url.pathname());
    } else {
        std::string_view path = url.pathname();
        if (!path.empty()) {
            path.remove_prefix(1);
            for (;;) {
                auto slash = path.find('/');
                p.path.emplace_back(path.substr(0, slash));
                if (slash == std::string_view::npos) break;
                path.remove_prefix(slash + 1);
            }
        }
    }
    if (auto q = url.query()) p.query = std::string(*q);
    if (auto f = url.fragment()) p.fragment = std::string(*f);
    return p;
}

// The parser's run over `input`. With a state override (State::Host or
// State::Port) it starts in that state on the record `url` and returns once
// that one component is read.
Result<Url::Parts> parse_parts(const std::string& input, const Url::Parts* base, Url::Parts url = {},
                               std::optional<State> state_override = std::nullopt) {
    State state = state_override.value_or(State::SchemeStart);
    std::string buffer;
    // at_sign_seen and password_token_seen carry over across '@' signs in the authority;
    // inside_brackets keeps a ':' inside an IPv6 literal from being read as the start of the port.
    bool at_sign_seen = false, inside_brackets = false, password_token_seen = false;
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(input.size());
    // Evaluated on each call, because Relative and File change url.scheme during the run.
    auto special = [&] { return is_special_scheme(url.scheme); };
    // The text after position p, empty at the last byte or beyond, so
    // remaining(p).starts_with('/') looks exactly one byte ahead.
    auto remaining = [&](std::ptrdiff_t p) {
        return p + 1 <= n ? std::string_view(input).substr(static_cast<std::size_t>(p + 1)) : std::string_view();
    };

    // On '?' or '#', starts the query or the fragment; says whether it did.
    auto begin_query_or_fragment = [&](int c) {
        if (c == '?') {
            url.query = "";
            state = State::Query;
        } else if (c == '#') {
            url.fragment = "";
            state = State::Fragment;
        } else {
            return false;
        }
        return true;
    };
    // Reads base without a null check; Relative is reached only from NoScheme or
    // SpecialRelativeOrAuthority, and both of those are entered only when base is set.
    auto copy_authority = [&] {
        url.username = base->username;
        url.password = base->password;
        url.host = base->host;
        url.port = base->port;
    };

    // p runs one past the end so that the end is seen as kEof; a state that steps back at the end
    // is handed kEof again. The check at the bottom ends the run only once kEof has been read at p
    // >= n.
    for (std::ptrdiff_t p = 0;; ++p) {
        const int c = p < n ? static_cast<unsigned char>(input[static_cast<std::size_t>(p)]) : kEof;
        switch (state) {
        case State::SchemeStart:
            // Letters are lowercased into the buffer; any other first byte is read again as having
            // no scheme.
            if (c != kEof && is_ascii_alpha(static_cast<unsigned char>(c))) {
                buffer += ascii_lower(static_cast<char>(c));
                state = State::Scheme;
            } else {
                state = State::NoScheme;
                --p;
            }
            break;

        case State::Scheme:
            if (c != kEof && (is_ascii_alpha(static_cast<unsigned char>(c)) ||
                              is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
                buffer += ascii_lower(static_cast<char>(c));
            } else if (c == ':') {
                url.scheme = std::move(buffer);
                buffer.clear();
                if (url.scheme == "file") {
                    state = State::File;
                } else if (special() && base && base->scheme == url.scheme) {
                    state = State::SpecialRelativeOrAuthority;
                } else if (special()) {
                    state = State::SpecialAuthoritySlashes;
                } else if (remaining(p).starts_with('/')) {
                    state = State::PathOrAuthority;
                    ++p;
                } else {
                    url.has_opaque_path = true;
                    state = State::OpaquePath;
                }
            } else {
                // Not a scheme after all, so the whole input is read again from the start without
                // one. p = -1 becomes 0 at the loop step, and it keeps a kEof read here from
                // ending the loop; for example "abc" with no ':' is reparsed as relative.
                buffer.clear();
                state = State::NoScheme;
                p = -1;
            }
            break;

        case State::NoScheme:
            // A base with an opaque path can only take a fragment-only input such as "#x", which
            // keeps the base's path and query.
            if (!base || (base->has_opaque_path && c != '#')) return fail(std::string(kMissingScheme));
            if (base->has_opaque_path && c == '#') {
                url.scheme = base->scheme;
                url.has_opaque_path = true;
                url.opaque_path = base->opaque_path;
                url.query = base->query;
                url.fragment = "";
                state = State::Fragment;
            } else if (base->scheme != "file") {
                state = State::Relative;
                --p;
            } else {
                state = State::File;
                --p;
            }
            break;

        case State::SpecialRelativeOrAuthority:
            if (c == '/' && remaining(p).starts_with('/')) {
                state = State::SpecialAuthorityIgnoreSlashes;
                ++p;
            } else {
                state = State::Relative;
                --p;
            }
            break;

        case State::PathOrAuthority:
            if (c == '/') {
                state = State::Authority;
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::Relative:
            url.scheme = base->scheme;
            if (c == '/' || (special() && c == '\\')) {
                state = State::RelativeSlash;
            } else {
                copy_authority();
                url.path = base->path;
                url.query = base->query;
                if (!begin_query_or_fragment(c) && c != kEof) {
                    url.query.reset();
                    shorten_path(url);
                    state = State::Path;
                    --p;
                }
            }
            break;

        case State::RelativeSlash:
            // "//x" brings a new authority, as does "/\" for a special scheme; a single "/" keeps
            // the base's authority and starts a new path.
            if (special() && (c == '/' || c == '\\')) {
                state = State::SpecialAuthorityIgnoreSlashes;
            } else if (c == '/') {
                state = State::Authority;
            } else {
                copy_authority();
                state = State::Path;
                --p;
            }
            break;

        case State::SpecialAuthoritySlashes:
            state = State::SpecialAuthorityIgnoreSlashes;
            if (c == '/' && remaining(p).starts_with('/'))
                ++p;
            else
                --p;
            break;

        case State::SpecialAuthorityIgnoreSlashes:
            if (c != '/' && c != '\\') {
                state = State::Authority;
                --p;
            }
            break;

        case State::Authority:
            // Each '@' moves the buffer into the userinfo, and a later '@' means the earlier one
            // was data. For "a@b@c" the username becomes "a%40b" and the host "c". Only the first
            // ':' across all of them starts the password.
            if (c == '@') {
                if (at_sign_seen) buffer.insert(0, "%40");
                at_sign_seen = true;
                for (char b : buffer) {
                    if (b == ':' && !password_token_seen) {
                        password_token_seen = true;
                        continue;
                    }
                    encode_byte(password_token_seen ? url.password : url.username, static_cast<unsigned char>(b),
                                kUserinfoSet);
                }
                buffer.clear();
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                if (at_sign_seen && buffer.empty()) return fail(std::string(kMissingHost));
                // Steps back over the buffered bytes and the delimiter so Host reads the host text
                // from its start: for "user@h/" the position lands back on 'h'.
                p -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
                buffer.clear();
                state = State::Host;
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Host:
            // With an override, a file scheme goes to FileHost, where an empty host or "localhost"
            // becomes "".
            if (state_override && url.scheme == "file") {
                state = State::FileHost;
                --p;
            } else if (c == ':' && !inside_brackets) {
                if (buffer.empty()) return fail(std::string(kMissingHost));
                // A port cannot come with the host alone.
                if (state_override) return fail(std::string(kForbiddenHostCodePoint));
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url.host = std::move(*host);
                buffer.clear();
                state = State::Port;
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\')) {
                --p;
                if (special() && buffer.empty()) return fail(std::string(kMissingHost));
                auto host = parse_host(buffer, !special());
                if (!host) return std::unexpected(host.error());
                url.host = std::move(*host);
                if (state_override) return url;
                buffer.clear();
                state = State::PathStart;
            } else {
                if (c == '[') inside_brackets = true;
                if (c == ']') inside_brackets = false;
                buffer += static_cast<char>(c);
            }
            break;

        case State::Port:
            if (c != kEof && is_ascii_digit(static_cast<unsigned char>(c))) {
                // Leading zeros are allowed, so only the value is bounded.
                if (!(buffer.size() == 1 && buffer[0] == '0')) buffer += static_cast<char>(c);
                else buffer[0] = static_cast<char>(c);
                // A leading zero is overwritten rather than kept, so "00080" collects as "80";
                // after that, six digits always exceed 65535, and five-digit values are checked
                // below, e.g. "65536" fails there.
                if (buffer.size() > 5) return fail(std::string(kPortOutOfRange));
            } else if (c == kEof || c == '/' || c == '?' || c == '#' || (special() && c == '\\') || state_override) {
                if (!buffer.empty()) {
                    int port = std::stoi(buffer);
                    if (port > 65535) return fail(std::string(kPortOutOfRange));
                    url.port = port == default_port(url.scheme) ? -1 : port;
                    if (state_override) return url;
                    buffer.clear();
                }
                if (state_override) return fail(std::string(kInvalidPort));
                state = State::PathStart;
                --p;
            } else {
                return fail(std::string(kInvalidPort));
            }
            break;

        case State::File:
            url.scheme = "file";
            url.host = "";
            if (c == '/' || c == '\\') {
                state = State::FileSlash;
            } else if (base && base->scheme == "file") {
                url.host = base->host;
                url.path = base->path;
                url.query = base->query;
                if (!begin_query_or_fragment(c) && c != kEof) {
                    url.query.reset();
                    if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<std::size_t>(p))))
                        shorten_path(url);
                    else
                        url.path.clear();
                    state = State::Path;
                    --p;
                }
            } else {
                state = State::Path;
                --p;
            }
            break;

        case State::FileSlash:
            if (c == '/' || c == '\\') {
                state = State::FileHost;
            } else {
                if (base && base->scheme == "file") {
                    url.host = base->host;
                    if (!starts_with_windows_drive_letter(std::string_view(input).substr(static_cast<std::size_t>(p))) &&
                        !base->path.empty() && is_normalized_windows_drive_letter(base->path[0]))
                        url.path.push_back(base->path[0]);
                }
                state = State::Path;
                --p;
            }
            break;

        case State::FileHost:
            if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
                --p;
                if (!state_override && is_windows_drive_letter(buffer)) {
                    state = State::Path;
                } else if (buffer.empty()) {
                    url.host = "";
                    if (state_override) return url;
                    state = State::PathStart;
                } else {
                    auto host = parse_host(buffer, !special());
                    if (!host) return std::unexpected(host.error());
                    url.host = *host == "localhost" ? std::string() : std::move(*host);
                    if (state_override) return url;
                    buffer.clear();
                    state = State::PathStart;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::PathStart:
            // Special schemes always go to Path, consuming one leading slash. Otherwise '?' or '#'
            // starts the query or fragment with an empty path, and kEof leaves the path empty.
            if (special()) {
                state = State::Path;
                if (c != '/' && c != '\\') --p;
            } else if (!begin_query_or_fragment(c) && c != kEof) {
                state = State::Path;
                if (c != '/') --p;
            }
            break;

        case State::Path:
            // "." segments are dropped and ".." pops one; at the end of the path an empty segment
            // is added so the trailing slash stays: "/a/b/.." gives "/a/" and "/a/./b" gives
            // "/a/b".
            if (c == kEof || c == '/' || (special() && c == '\\') || c == '?' || c == '#') {
                const bool slash = c == '/' || (special() && c == '\\');
                if (is_double_dot(buffer)) {
                    shorten_path(url);
                    if (!slash) url.path.emplace_back();
                } else if (is_single_dot(buffer)) {
                    if (!slash) url.path.emplace_back();
                } else {
                    // Only the first segment of a file URL is normalised, so "c|" becomes "c:".
                    if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) buffer[1] = ':';
                    url.path.push_back(std::move(buffer));
                }
                buffer.clear();
                begin_query_or_fragment(c);
            } else {
                // '%' is not in the path set, so existing escapes such as "%20" pass through
                // unchanged.
                encode_byte(buffer, static_cast<unsigned char>(c), kPathSet);
            }
            break;

        case State::OpaquePath:
            if (c == '?' || c == '#' || c == kEof) {
                // Spaces ending an opaque path before a query or fragment are dropped.
                while (url.opaque_path.ends_with(' ')) url.opaque_path.pop_back();
                begin_query_or_fragment(c);
            } else {
                // Only C0 controls, 0x7F and bytes of 0x80 and above are encoded here.
                encode_byte(url.opaque_path, static_cast<unsigned char>(c), kC0ControlSet);
            }
            break;

        case State::Query:
            // The query is collected whole and encoded at its end; special schemes also encode
            // "'".
            if (c == '#' || c == kEof) {
                encode_append(*url.query, buffer, special() ? kSpecialQuerySet : kQuerySet);
                buffer.clear();
                if (c == '#') {
                    url.fragment = "";
                    state = State::Fragment;
                }
            } else {
                buffer += static_cast<char>(c);
            }
            break;

        case State::Fragment:
            if (c != kEof) encode_byte(*url.fragment, static_cast<unsigned char>(c), kFragmentSet);
            break;
        }
        if (c == kEof && p >= n) break;
    }
    return url;
}

// A record of `scheme` with nothing else set, as a setter's state override
// runs on.
Url::Parts record_of_scheme(std::string_view scheme) {
    // Leaves the host absent and the port at -1, so neither carries a value into the override's
    // result.
    Url::Parts url;
    url.scheme = std::string(scheme);
    return url;
}

}  // namespace

Result<std::string> url_parse_hostname(std::string_view input, std::string_view scheme) {
    // Only tabs and newlines are removed here, not leading or trailing spaces. A host the parser
    // leaves absent reads as "".
    auto parts = parse_parts(without_tab_or_newline(input), nullptr, record_of_scheme(scheme), State::Host);
    if (!parts) return std::unexpected(parts.error());
    return std::move(parts->host).value_or(std::string());
}

Result<std::optional<std::uint16_t>> url_parse_port(std::string_view input, std::string_view scheme) {
    auto parts = parse_parts(without_tab_or_newline(input), nullptr, record_of_scheme(scheme), State::Port);
    if (!parts) return std::unexpected(parts.error());
    // A default port is stored as -1, so "443" with scheme "https" gives no port, while "8443"
    // gives 8443.
    if (parts->port < 0) return std::optional<std::uint16_t>();
    return std::optional<std::uint16_t>(static_cast<std::uint16_t>(parts->port));
}

Result<Url> url_parse(std::string_view raw, const Url* base) {
    // The limit applies to the raw text before trimming.
    if (raw.size() > kMaxInput) return fail(std::string(kTooLong));
    const std::string input = prepare_input(raw);
    std::optional<Url::Parts> base_parts;
    if (base) base_parts = parts_of(*base);
    auto parts = parse_parts(input, base_parts ? &*base_parts : nullptr);
    if (!parts) return std::unexpected(parts.error());

    // Serialise, noting where each component lies.
    Url u;
    // Serialises into href_ while recording 32-bit offsets, which the accessors slice without
    // storing the components again.
    std::string& out = u.href_;
    auto at = [&] { return static_cast<std::uint32_t>(out.size()); };
    out += parts->scheme;
    u.scheme_end_ = at();
    out += ':';
    // With no host, every userinfo and host range is empty and sits just after the ':'.
    u.username_start_ = u.username_end_ = u.password_start_ = u.password_end_ = u.host_start_ = u.host_end_ = at();
    if (parts->host) {
        out += "//";
        u.username_start_ = at();
        out += parts->username;
        u.username_end_ = u.password_start_ = u.password_end_ = at();
        // Without a password the password range stays empty at the end of the username.
        if (!parts->password.empty()) {
            out += ':';
            u.password_start_ = at();
            out += parts->password;
            u.password_end_ = at();
        }
        if (!parts->username.empty() || !parts->password.empty()) out += '@';
        u.host_start_ = at();
        out += *parts->host;
        u.host_end_ = at();
        u.host_null_ = false;
        // port_ is set only for a port that is not the default; host_end_ sits before the ':', so
        // port_text slices from host_end_ + 1.
        if (parts->port >= 0) {
            out += ':';
            out += std::to_string(parts->port);
            u.port_ = parts->port;
        }
    }
    u.opaque_path_ = parts->has_opaque_path;
    if (parts->has_opaque_path) {
        u.pathname_start_ = at();
        out += parts->opaque_path;
    } else {
        // With no host, a path whose first segment is empty would serialise as "//", which would
        // read back as an authority; a path of "" and "x" gives "/.//x", and pathname_start_ is
        // set after the "/." so pathname() leaves it out.
        if (!parts->host && parts->path.size() > 1 && parts->path[0].empty()) out += "/.";
        u.pathname_start_ = at();
        for (const auto& segment : parts->path) {
            out += '/';
            out += segment;
        }
    }
    u.pathname_end_ = at();
    if (parts->query) {
        u.query_start_ = at();
        out += '?';
        out += *parts->query;
    }
    if (parts->fragment) {
        u.fragment_start_ = at();
        out += '#';
        out += *parts->fragment;
    }
    if (out.size() >= Url::npos) return fail(std::string(kTooLong));  // IDNA mappings can grow further
    return u;
}

std::string_view Url::scheme() const { return slice(0, scheme_end_); }
// protocol() is scheme() with its ':'.
std::string_view Url::protocol() const { return slice(0, scheme_end_ + 1); }
std::string_view Url::username() const { return slice(username_start_, username_end_); }
std::string_view Url::password() const { return slice(password_start_, password_end_); }

std::optional<std::string_view> Url::host() const {
    if (host_null_) return std::nullopt;
    // With an explicit port, host() runs up to the pathname and so includes ":port".
    return port_ >= 0 ? slice(host_start_, pathname_start_) : slice(host_start_, host_end_);
}

std::string_view Url::hostname() const { return slice(host_start_, host_end_); }

std::optional<std::uint16_t> Url::port() const {
    if (port_ < 0) return std::nullopt;
    return static_cast<std::uint16_t>(port_);
}

std::string_view Url::port_text() const { return port_ >= 0 ? slice(host_end_ + 1, pathname_start_) : std::string_view(); }
std::string_view Url::pathname() const { return slice(pathname_start_, pathname_end_); }

std::string_view Url::search() const {
    if (query_start_ == npos) return {};
    auto end = fragment_start_ == npos ? static_cast<std::uint32_t>(href_.size()) : fragment_start_;
    // A query made of "?" alone reads as "", like no query.
    return end - query_start_ > 1 ? slice(query_start_, end) : std::string_view();
}

std::string_view Url::hash() const {
    // A lone "#" reads as "", like no fragment.
    if (fragment_start_ == npos || href_.size() - fragment_start_ <= 1) return {};
    return slice(fragment_start_, static_cast<std::uint32_t>(href_.size()));
}

// Unlike search(), this leaves out the '?' and returns an empty value, rather than none, for a
// lone "?".
std::optional<std::string_view> Url::query() const {
    if (query_start_ == npos) return std::nullopt;
    auto end = fragment_start_ == npos ? static_cast<std::uint32_t>(href_.size()) : fragment_start_;
    return slice(query_start_ + 1, end);
}

std::optional<std::string_view> Url::fragment() const {
    if (fragment_start_ == npos) return std::nullopt;
    return slice(fragment_start_ + 1, static_cast<std::uint32_t>(href_.size()));
}

bool Url::is_special() const { return is_special_scheme(scheme()); }

// A blob URL takes the origin of the HTTP(S) URL that its path parses to. The five listed schemes
// give scheme, "://" and host() with any port, and every other scheme, file included, gives
// "null".
std::string Url::origin() const {
    const std::string_view s = scheme();
    if (s == "blob") {
        // The origin of the URL the path names, when that is an HTTP(S) URL.
        auto inner = url_parse(pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner->origin();
        return "null";
    }
    if (s == "ftp" || s == "http" || s == "https" || s == "ws" || s == "wss") {
        std::string out(s);
        out += "://";
        out += *host();
        return out;
    }
    return "null";
}

std::string url_percent_decode(std::string_view text) { return percent_decode(text); }

}  // namespace platform
