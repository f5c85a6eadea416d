// URL patterns as the URL Pattern Standard defines them: a pattern is built
// from a constructor string (with an optional base URL) or from its
// components, each component compiles to a regular expression, and a URL, a
// URL text or a set of components is tested or matched against it.
//
// Every call here is pure and safe on any thread; a compiled pattern is
// immutable and may be shared.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

// A pattern (or an input) given component by component; an absent member is
// not given. The texts are UTF-8.
struct UrlPatternInit {
    std::optional<std::string> protocol, username, password, hostname, port, pathname, search, hash;
    std::optional<std::string> base_url;

    bool operator==(const UrlPatternInit&) const = default;
};

struct UrlPatternOptions {
    bool ignore_case = false;  // pathname, search and hash match regardless of case
};

// One component's match: the component's input and its groups in pattern
// order, each with its name ("0", "1" ... for unnamed groups) and its value
// (none when an optional group did not take part).
struct UrlPatternComponentResult {
    std::string input;
    std::vector<std::pair<std::string, std::optional<std::string>>> groups;

    const std::optional<std::string>* group(std::string_view name) const;
    bool operator==(const UrlPatternComponentResult&) const = default;
};

struct UrlPatternResult {
    UrlPatternComponentResult protocol, username, password, hostname, port, pathname, search, hash;

    bool operator==(const UrlPatternResult&) const = default;
};

class UrlPattern {
public:
    // An empty pattern: it matches nothing and its components are "".
    UrlPattern() = default;

    // From a constructor string such as "https://*.example.com/:path*"; a
    // string without a protocol needs a base URL.
    static Result<UrlPattern> create(std::string_view pattern, std::optional<std::string_view> base_url = {},
                                     UrlPatternOptions options = {});
    // From components; absent components match anything.
    static Result<UrlPattern> create(const UrlPatternInit& init, UrlPatternOptions options = {});

    // The normalised pattern string of each component.
    const std::string& protocol() const;
    const std::string& username() const;
    const std::string& password() const;
    const std::string& hostname() const;
    const std::string& port() const;
    const std::string& pathname() const;
    const std::string& search() const;
    const std::string& hash() const;
    // Whether any component holds a regular-expression group.
    bool has_regexp_groups() const;

    // Matching. A URL text that does not parse (with its base, when given)
    // and components that do not canonicalise match nothing.
    std::optional<UrlPatternResult> exec(const Url& url) const;
    std::optional<UrlPatternResult> exec(std::string_view url, std::optional<std::string_view> base_url = {}) const;
    std::optional<UrlPatternResult> exec(const UrlPatternInit& input) const;
    bool test(const Url& url) const;
    bool test(std::string_view url, std::optional<std::string_view> base_url = {}) const;
    bool test(const UrlPatternInit& input) const;

    struct Compiled;

private:
    std::shared_ptr<const Compiled> compiled_;
};

// The constructor-string parser on its own: the components that a pattern
// string names, before defaults and canonicalisation.
Result<UrlPatternInit> url_pattern_parse_constructor_string(std::string_view pattern);

// A remote-page pattern of a capability: the text is read as a constructor
// string without a base URL; an absent or empty search or hash then matches
// any, and so does a pathname that is absent, empty or "/". So
// "https://example.com/*" admits every path, query and fragment of that origin.
Result<UrlPattern> remote_url_pattern_compile(std::string_view text);

}  // namespace platform
