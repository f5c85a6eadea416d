// URL patterns: building the eight components from a constructor string or
// from components, compiling each to a regular expression, and matching.
#include <algorithm>
#include <array>

#include <fmt/format.h>

#include "platform/pattern/url_pattern_detail.h"
#include "platform/url_pattern.h"

namespace platform {

namespace pattern {

namespace {

// Lengths are compared first, then each byte with only A to Z folded by adding 32, so "HTTP"
// equals "http" but bytes of a multibyte UTF-8 character must match exactly.
bool ascii_iequal(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// The length limit is checked on the raw UTF-8 bytes, before any parsing, so an oversized
// component fails without building parts or an expression.
Result<Component> compile_component(std::string_view input, EncodingCallback encode, const Options& options) {
    if (input.size() > max_component_length)
        return fail(fmt::format(fmt::runtime(text::component_too_long), max_component_length));
    auto parts = parse_pattern_string(utf8_to_utf32(input), options, encode);
    if (!parts) return std::unexpected(parts.error());
    // The expression and the group names come from the same parts; match_components later pairs
    // names[g] with capture group g by position, so the two must stay in step.
    auto [regexp, names] = generate_regexp(*parts, options);

    Component c;
    // This text is what the UrlPattern accessors such as protocol() return.
    c.pattern_string = generate_pattern_string(*parts, options);
    c.names = std::move(names);
    c.ignore_case = options.ignore_case;
    // This flag is set for any regexp part, whatever kind the component ends up with below.
    for (const Part& p : *parts)
        if (p.type == PartType::regexp) c.has_regexp_groups = true;

    // The common shapes need no regular expression at run time: a lone "*"
    // takes anything, fixed text takes only itself.
    if (parts->size() == 1 && (*parts)[0].type == PartType::full_wildcard && (*parts)[0].prefix.empty() &&
        (*parts)[0].suffix.empty() && (*parts)[0].modifier == Modifier::none) {
        c.kind = Component::Kind::any;
    } else if (std::all_of(parts->begin(), parts->end(), [](const Part& p) {
                   return p.type == PartType::fixed_text && p.modifier == Modifier::none;
               })) {
        c.kind = Component::Kind::exact;
        // The fixed values are joined in order; parts "foo" and "bar" give the exact text
        // "foobar".
        for (const Part& p : *parts) c.exact += p.value;
    }
    // The two shapes above are fixed text and one wildcard, valid by
    // construction; only the others need the expression.
    if (c.kind == Component::Kind::regexp) {
        auto compiled = Regexp::compile(regexp, options.ignore_case);
        if (!compiled) {
            // A long expression is named by its start.
            constexpr std::size_t shown = 200;
            // substr counts bytes: a 250-byte expression is shown as its first 200 bytes followed
            // by "...".
            std::string named = regexp.size() > shown ? regexp.substr(0, shown) + "..." : regexp;
            return fail(fmt::format(fmt::runtime(text::bad_regexp), named, compiled.error().text));
        }
        c.regexp = std::move(*compiled);
    }
    return c;
}

// The result holds one entry per capture group, with nullopt for a group that took no part, or is
// nullopt itself when the input does not match.
std::optional<std::vector<std::optional<std::string>>> Component::match(std::string_view input) const {
    using Groups = std::vector<std::optional<std::string>>;
    switch (kind) {
        // The single group is the whole input, even when it is empty.
        case Kind::any: return Groups{std::string(input)};
        case Kind::exact:
            // Caseless exact text folds ASCII letters only, while the regexp path uses the
            // engine's Unicode case folding, so the two kinds can differ on non-ASCII letters.
            if (ignore_case ? ascii_iequal(input, exact) : input == exact) return Groups{};
            return std::nullopt;
        case Kind::regexp: break;
    }
    // The regexp match is anchored at both ends and also gives nullopt when it would exceed its
    // match limits.
    return regexp->match_whole(input);
}

// The compiled protocol component is tried against each special scheme; for example "*" succeeds
// on "ftp", and "http{s}?" succeeds on "http".
bool matches_special_scheme(const Component& protocol) {
    for (std::string_view scheme : {"ftp", "file", "http", "https", "ws", "wss"})
        if (protocol.match(scheme)) return true;
    return false;
}

namespace {

// At least two characters are required, so a lone "[" is not taken as an IPv6 pattern; "{[" and
// "\[" count as a group or an escape opening the bracket.
bool is_ipv6_pattern(std::string_view s) {
    if (s.size() < 2) return false;
    return s[0] == '[' || (s[0] == '{' && s[1] == '[') || (s[0] == '\\' && s[1] == '[');
}

enum class InitType { pattern, url };

// For a pattern, "\/" (escaped slash) and "{/" (a group starting with a slash) also count as
// absolute; URL input counts as absolute only with a leading "/".
bool is_absolute_pathname(std::string_view s, InitType type) {
    if (s.empty()) return false;
    if (s[0] == '/') return true;
    if (type == InitType::url || s.size() < 2) return false;
    return (s[0] == '\\' || s[0] == '{') && s[1] == '/';
}

// For a pattern, text taken from the base URL is escaped so its characters match literally instead
// of being read as pattern syntax.
std::string from_base(std::string_view s, InitType type) {
    return type == InitType::pattern ? escape_pattern_string(s) : std::string(s);
}

// Input texts arrive as UTF-8 that nothing has checked yet.
std::string scrub(std::string_view s) { return utf32_to_utf8(utf8_to_utf32(s)); }

// Fills in and canonicalises the components of `init`. For a pattern the
// given components stay pattern text; for an input they are canonicalised
// as the URL parser would.
Result<UrlPatternInit> process_init(const UrlPatternInit& init, InitType type, UrlPatternInit result) {
    std::optional<Url> base;
    if (init.base_url) {
        auto parsed = url_parse(*init.base_url);
        if (!parsed)
            return fail(fmt::format(fmt::runtime(text::bad_base_url), *init.base_url, parsed.error().text));
        base = std::move(*parsed);
        const bool p = init.protocol.has_value(), h = init.hostname.has_value(), o = init.port.has_value(),
                   u = init.username.has_value(), w = init.password.has_value(),
                   pa = init.pathname.has_value(), s = init.search.has_value(), ha = init.hash.has_value();
        if (!p) result.protocol = from_base(base->scheme(), type);
        // Username and password are inherited only for URL input, never for a pattern.
        if (type != InitType::pattern && !p && !h && !o && !u) result.username = from_base(base->username(), type);
        if (type != InitType::pattern && !p && !h && !o && !u && !w)
            result.password = from_base(base->password(), type);
        if (!p && !h) result.hostname = from_base(base->hostname(), type);
        // The port text is copied without from_base, for both kinds of input.
        if (!p && !h && !o) result.port = std::string(base->port_text());
        if (!p && !h && !o && !pa) result.pathname = from_base(base->pathname(), type);
        if (!p && !h && !o && !pa && !s) result.search = from_base(base->query().value_or(""), type);
        if (!p && !h && !o && !pa && !s && !ha) result.hash = from_base(base->fragment().value_or(""), type);
    }
    const bool pattern = type == InitType::pattern;
    // On error the target is left as it was and the error is returned; on success the value
    // replaces it.
    const auto apply = [&](std::optional<std::string>& out, Result<std::string> value) -> Status {
        if (!value) return std::unexpected(value.error());
        out = std::move(*value);
        return ok();
    };
    if (init.protocol) {
        std::string v = scrub(*init.protocol);
        // Only one trailing colon is removed: "https:" becomes "https".
        if (!v.empty() && v.back() == ':') v.pop_back();
        if (auto st = apply(result.protocol, pattern ? Result<std::string>(v) : canonicalize_protocol(v)); !st)
            return std::unexpected(st.error());
    }
    if (init.username) {
        const std::string v = scrub(*init.username);
        if (auto st = apply(result.username, pattern ? Result<std::string>(v) : canonicalize_username(v)); !st)
            return std::unexpected(st.error());
    }
    if (init.password) {
        const std::string v = scrub(*init.password);
        if (auto st = apply(result.password, pattern ? Result<std::string>(v) : canonicalize_password(v)); !st)
            return std::unexpected(st.error());
    }
    if (init.hostname) {
        const std::string v = scrub(*init.hostname);
        // Hostname canonicalisation reads result.protocol, which by now holds the given or
        // inherited protocol, so protocol must be processed first; the port below depends on it
        // the same way.
        if (auto st = apply(result.hostname, pattern ? Result<std::string>(v) : canonicalize_hostname(v, result.protocol)); !st)
            return std::unexpected(st.error());
    }
    if (init.port) {
        const std::string v = scrub(*init.port);
        Result<std::string> value = v;
        if (!pattern) value = canonicalize_port(v, result.protocol);
        if (auto st = apply(result.port, std::move(value)); !st) return std::unexpected(st.error());
    }
    if (init.pathname) {
        std::string v = scrub(*init.pathname);
        // A relative pathname is joined to the base path up to and including its last slash: base
        // "/a/b/c" and "d" give "/a/b/d". A base with an opaque path, or a base path without a
        // slash, leaves it unchanged.
        if (base && !base->has_opaque_path() && !is_absolute_pathname(v, type)) {
            const std::string base_path = from_base(base->pathname(), type);
            const auto slash = base_path.rfind('/');
            if (slash != std::string::npos) v = base_path.substr(0, slash + 1) + v;
        }
        Result<std::string> value = v;
        if (!pattern) {
            const std::string protocol = result.protocol.value_or("");
            // An empty or special protocol takes the hierarchical path rules; any other protocol
            // takes the opaque path rules.
            value = protocol.empty() || is_special_scheme(protocol) ? canonicalize_pathname(v)
                                                                     : canonicalize_opaque_pathname(v);
        }
        if (auto st = apply(result.pathname, std::move(value)); !st) return std::unexpected(st.error());
    }
    if (init.search) {
        std::string v = scrub(*init.search);
        // One leading "?" is dropped, as one leading "#" is for the hash below.
        if (!v.empty() && v[0] == '?') v.erase(0, 1);
        if (auto st = apply(result.search, pattern ? Result<std::string>(v) : canonicalize_search(v)); !st)
            return std::unexpected(st.error());
    }
    if (init.hash) {
        std::string v = scrub(*init.hash);
        if (!v.empty() && v[0] == '#') v.erase(0, 1);
        if (auto st = apply(result.hash, pattern ? Result<std::string>(v) : canonicalize_hash(v)); !st)
            return std::unexpected(st.error());
    }
    return result;
}

}  // namespace
}  // namespace pattern

// The eight compiled components are shared by every copy of a UrlPattern through its shared
// pointer.
struct UrlPattern::Compiled {
    pattern::Component protocol, username, password, hostname, port, pathname, search, hash;
};

namespace {

using pattern::Component;

// This table, result_members and the slots of ComponentInputs use the same order; inputs_of, exec
// and match_components index all three with one i, so reordering one means reordering all.
constexpr std::array<Component UrlPattern::Compiled::*, 8> component_members{
    &UrlPattern::Compiled::protocol, &UrlPattern::Compiled::username, &UrlPattern::Compiled::password,
    &UrlPattern::Compiled::hostname, &UrlPattern::Compiled::port,     &UrlPattern::Compiled::pathname,
    &UrlPattern::Compiled::search,   &UrlPattern::Compiled::hash};
constexpr std::array<UrlPatternComponentResult UrlPatternResult::*, 8> result_members{
    &UrlPatternResult::protocol, &UrlPatternResult::username, &UrlPatternResult::password,
    &UrlPatternResult::hostname, &UrlPatternResult::port,     &UrlPatternResult::pathname,
    &UrlPatternResult::search,   &UrlPatternResult::hash};

struct ComponentInputs {
    std::array<std::string, 8> values;
};

// Matching stops at the first component that fails. Groups are paired with names by position, and
// any surplus on either side is dropped.
std::optional<UrlPatternResult> match_components(const UrlPattern::Compiled& c, const ComponentInputs& in) {
    UrlPatternResult result;
    for (std::size_t i = 0; i < 8; ++i) {
        const Component& component = c.*component_members[i];
        auto groups = component.match(in.values[i]);
        if (!groups) return std::nullopt;
        UrlPatternComponentResult& r = result.*result_members[i];
        r.input = in.values[i];
        for (std::size_t g = 0; g < groups->size() && g < component.names.size(); ++g)
            r.groups.emplace_back(component.names[g], std::move((*groups)[g]));
    }
    return result;
}

// A URL without a query or fragment supplies empty text for search or hash.
ComponentInputs inputs_of(const Url& url) {
    return {{std::string(url.scheme()), std::string(url.username()), std::string(url.password()),
             std::string(url.hostname()), std::string(url.port_text()), std::string(url.pathname()),
             std::string(url.query().value_or("")), std::string(url.fragment().value_or(""))}};
}

}  // namespace

// The first group with this name is returned; the pointer refers into this result's groups and is
// nullptr when the name is absent.
const std::optional<std::string>* UrlPatternComponentResult::group(std::string_view name) const {
    for (const auto& [n, v] : groups)
        if (n == name) return &v;
    return nullptr;
}

Result<UrlPattern> UrlPattern::create(std::string_view text, std::optional<std::string_view> base_url,
                                      UrlPatternOptions options) {
    auto init = pattern::parse_constructor_string(text);
    if (!init) return std::unexpected(init.error());
    // Without a base URL, the constructor string must name a protocol itself.
    if (!base_url && !init->protocol) return fail(std::string(pattern::text::missing_protocol));
    if (base_url) init->base_url = std::string(*base_url);
    return create(*init, options);
}

Result<UrlPattern> UrlPattern::create(const UrlPatternInit& init, UrlPatternOptions options) {
    using namespace pattern;
    // Components left unset by both the pattern and the base remain unset here and are turned into
    // "*" just below.
    auto processed = process_init(init, InitType::pattern, {});
    if (!processed) return std::unexpected(processed.error());
    UrlPatternInit& p = *processed;
    for (auto* member : {&p.protocol, &p.username, &p.password, &p.hostname, &p.port, &p.pathname, &p.search, &p.hash})
        if (!*member) *member = "*";
    // For a special protocol, a port equal to that protocol's default_port becomes the empty
    // pattern.
    if (is_special_scheme(*p.protocol) && default_port(*p.protocol) == *p.port) p.port = "";

    auto compiled = std::make_shared<Compiled>();
    const auto compile = [](Component& out, const std::string& input, EncodingCallback encode,
                            const Options& o) -> Status {
        auto c = compile_component(input, encode, o);
        if (!c) return std::unexpected(c.error());
        out = std::move(*c);
        return ok();
    };
    // The caller's ignore_case reaches only pathname, search and hash; protocol, username,
    // password and port use default_options, and hostname uses hostname_options unchanged.
    Options with_case = default_options;
    with_case.ignore_case = options.ignore_case;
    // Each step runs only if the previous one succeeded, so the first error is the one returned;
    // the protocol is compiled first because the pathname choice below matches against it.
    Status st = compile(compiled->protocol, *p.protocol, canonicalize_protocol, default_options);
    if (st) st = compile(compiled->username, *p.username, canonicalize_username, default_options);
    if (st) st = compile(compiled->password, *p.password, canonicalize_password, default_options);
    if (st)
        st = is_ipv6_pattern(*p.hostname)
                 ? compile(compiled->hostname, *p.hostname, canonicalize_ipv6_hostname, hostname_options)
                 : compile(compiled->hostname, *p.hostname, canonicalize_hostname_any, hostname_options);
    if (st) st = compile(compiled->port, *p.port, canonicalize_port_any, default_options);
    if (st) {
        // The pathname rules depend on whether the protocol pattern can match any special scheme;
        // a "*" protocol therefore gets the hierarchical path rules.
        if (matches_special_scheme(compiled->protocol)) {
            Options path_options = pathname_options;
            path_options.ignore_case = options.ignore_case;
            st = compile(compiled->pathname, *p.pathname, canonicalize_pathname, path_options);
        } else {
            st = compile(compiled->pathname, *p.pathname, canonicalize_opaque_pathname, with_case);
        }
    }
    if (st) st = compile(compiled->search, *p.search, canonicalize_search, with_case);
    if (st) st = compile(compiled->hash, *p.hash, canonicalize_hash, with_case);
    if (!st) return std::unexpected(st.error());

    // compiled_ is set only after all eight components have compiled.
    UrlPattern result;
    result.compiled_ = std::move(compiled);
    return result;
}

namespace {
// A UrlPattern without compiled components yields a static empty string, so the returned reference
// stays valid.
const std::string& component_text(const std::shared_ptr<const UrlPattern::Compiled>& c, Component UrlPattern::Compiled::*m) {
    static const std::string empty;
    return c ? ((*c).*m).pattern_string : empty;
}
}  // namespace

const std::string& UrlPattern::protocol() const { return component_text(compiled_, &Compiled::protocol); }
const std::string& UrlPattern::username() const { return component_text(compiled_, &Compiled::username); }
const std::string& UrlPattern::password() const { return component_text(compiled_, &Compiled::password); }
const std::string& UrlPattern::hostname() const { return component_text(compiled_, &Compiled::hostname); }
const std::string& UrlPattern::port() const { return component_text(compiled_, &Compiled::port); }
const std::string& UrlPattern::pathname() const { return component_text(compiled_, &Compiled::pathname); }
const std::string& UrlPattern::search() const { return component_text(compiled_, &Compiled::search); }
const std::string& UrlPattern::hash() const { return component_text(compiled_, &Compiled::hash); }

bool UrlPattern::has_regexp_groups() const {
    if (!compiled_) return false;
    for (auto member : component_members)
        if ((*compiled_.*member).has_regexp_groups) return true;
    return false;
}

std::optional<UrlPatternResult> UrlPattern::exec(const Url& url) const {
    if (!compiled_) return std::nullopt;
    return match_components(*compiled_, inputs_of(url));
}

// An unparsable base or URL gives nullopt, the same result as a failed match, with no error text.
std::optional<UrlPatternResult> UrlPattern::exec(std::string_view url, std::optional<std::string_view> base_url) const {
    std::optional<Url> base;
    if (base_url) {
        auto parsed = url_parse(*base_url);
        if (!parsed) return std::nullopt;
        base = std::move(*parsed);
    }
    auto parsed = url_parse(url, base ? &*base : nullptr);
    if (!parsed) return std::nullopt;
    return exec(*parsed);
}

std::optional<UrlPatternResult> UrlPattern::exec(const UrlPatternInit& input) const {
    using namespace pattern;
    // Every slot starts as empty text, so a component neither given nor taken from a base is
    // matched against "".
    UrlPatternInit empty;
    for (auto* member : {&empty.protocol, &empty.username, &empty.password, &empty.hostname, &empty.port,
                         &empty.pathname, &empty.search, &empty.hash})
        *member = "";
    auto processed = process_init(input, InitType::url, std::move(empty));
    // A failure while processing or canonicalising the input counts as no match.
    if (!processed || !compiled_) return std::nullopt;
    const UrlPatternInit& p = *processed;
    return match_components(*compiled_, {{*p.protocol, *p.username, *p.password, *p.hostname, *p.port, *p.pathname,
                                          *p.search, *p.hash}});
}

bool UrlPattern::test(const Url& url) const { return exec(url).has_value(); }
bool UrlPattern::test(std::string_view url, std::optional<std::string_view> base_url) const {
    return exec(url, base_url).has_value();
}
bool UrlPattern::test(const UrlPatternInit& input) const { return exec(input).has_value(); }

Result<UrlPatternInit> url_pattern_parse_constructor_string(std::string_view pattern) {
    return pattern::parse_constructor_string(pattern);
}

Result<UrlPattern> remote_url_pattern_compile(std::string_view text) {
    auto init = pattern::parse_constructor_string(text);
    if (!init) return std::unexpected(init.error());
    if (!init->protocol) return fail(std::string(pattern::text::missing_protocol));
    if (!init->search || init->search->empty()) init->search.emplace(1, '*');
    if (!init->hash || init->hash->empty()) init->hash.emplace(1, '*');
    if (!init->pathname || init->pathname->empty() || *init->pathname == "/") init->pathname.emplace(1, '*');
    // The pattern is built with create's default options.
    return UrlPattern::create(*init);
}

}  // namespace platform
