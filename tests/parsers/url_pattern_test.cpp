/*
 * Tests platform::UrlPattern, which follows the URL Pattern standard's model of eight components:
 * protocol, username, password, hostname, port, pathname, search and hash. Text is split into
 * components by url_pattern_parse_constructor_string or supplied as a UrlPatternInit.
 * UrlPattern::create normalises each component, fills gaps from an optional base URL and compiles
 * it, returning an error with a text on failure. exec reports each component's canonical input and
 * groups, while test only answers whether every component matched. Later sections cover hostile
 * sizes, ECMAScript expression rules, and remote_url_pattern_compile, the variant for remote-page
 * patterns.
 */
#include "platform/url_pattern.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::UrlPattern;
using platform::UrlPatternInit;

using Opt = std::optional<std::string>;
// Shorthand for an absent component in the tables below. It differs from "", which is a component
// present but empty: an authority without a port gives "", while a relative pattern gives none.
const Opt none = std::nullopt;

// ---- constructor strings ------------------------------------------------

struct SplitCase {
    // Expected value of each component after splitting. A none field must stay unset in the
    // returned init.
    const char* pattern;
    Opt protocol, username, password, hostname, port, pathname, search, hash;
};

// An escaped colon separates username from password, and separates the data scheme from its path.
// A "#h" after a host still sets search to "" and pathname to "/". In a relative pattern such as
// "/foo?bar#baz", every field before pathname stays unset, and "?x" or "#x" sets only the one
// component it starts. Without the escape, "data:text/plain,*" is a single pathname.
TEST(UrlPatternConstructorString, SplitsIntoComponents) {
    const SplitCase cases[] = {
        {"https://example.com/*", "https", none, none, "example.com", "", "/*", none, none},
        {"https://u\\:p@h.example:8080/p?q#f", "https", "u", "p", "h.example", "8080", "/p", "q", "f"},
        // ":p" and ":text" are named groups, not separators.
        {"https://u:p@h.example/", "https", "u:p", none, "h.example", "", "/", none, none},
        {"https://example.com", "https", none, none, "example.com", "", none, none, none},
        // A special scheme's empty path before a query is "/", another's is "".
        {"https://example.com?q", "https", none, none, "example.com", "", "/", "q", none},
        {"foo://h?q", "foo", none, none, "h", "", "", "q", none},
        {"https://example.com#h", "https", none, none, "example.com", "", "/", "", "h"},
        {"/foo?bar#baz", none, none, none, none, none, "/foo", "bar", "baz"},
        {"?x", none, none, none, none, none, none, "x", none},
        {"#x", none, none, none, none, none, none, none, "x"},
        {"data\\:text/plain,*", "data", none, none, "", "", "text/plain,*", none, none},
        {"data:text/plain,*", none, none, none, none, none, "data:text/plain,*", none, none},
        // Pattern syntax does not end a component: "{s}?" is a group, the
        // "?" after "*" a modifier, the ":" of an IPv6 address escaped.
        {"http{s}?://example.com/", "http{s}?", none, none, "example.com", "", "/", none, none},
        {"https://example.com/*?q", "https", none, none, "example.com", "", "/*?q", none, none},
        {"https://[\\:\\:1]:80/", "https", none, none, "[\\:\\:1]", "80", "/", none, none},
        {"https://example.com:8080", "https", none, none, "example.com", "8080", none, none, none},
        // Without "//" a special scheme still has an authority.
        {"https\\:example.com/x", "https", none, none, "example.com", "", "/x", none, none},
        {":name/x", none, none, none, none, none, ":name/x", none, none},
    };
    for (const auto& c : cases) {
        // The trace attaches the pattern to every failure in this iteration, so one broken row is
        // named among many.
        SCOPED_TRACE(c.pattern);
        auto init = platform::url_pattern_parse_constructor_string(c.pattern);
        ASSERT_TRUE(init) << init.error().text;
        EXPECT_EQ(init->protocol, c.protocol);
        EXPECT_EQ(init->username, c.username);
        EXPECT_EQ(init->password, c.password);
        EXPECT_EQ(init->hostname, c.hostname);
        EXPECT_EQ(init->port, c.port);
        EXPECT_EQ(init->pathname, c.pathname);
        EXPECT_EQ(init->search, c.search);
        EXPECT_EQ(init->hash, c.hash);
    }
}

// ---- normalised pattern strings ----------------------------------------

TEST(UrlPatternCompile, NormalisesEachComponent) {
    // Holds a pointer to one of UrlPattern's const getters, so a single table can check whichever
    // component each row normalises. The loop calls it with .* on the created pattern.
    struct Case {
        UrlPatternInit init;
        const std::string& (UrlPattern::*component)() const;
        const char* expected;
    };
    // A wildcard regexp group "(.*)" prints as "*", braces that add nothing vanish, and in
    // "/:a{b}" they move so the name is closed off before the literal "b". Dot segments are
    // resolved, and non-ASCII bytes and spaces are percent-encoded. A hostname is lowercased and
    // converted to its "xn--" ASCII form, and a protocol loses its case and its ":". https's
    // default port 443 becomes "", and a leading "?" or "#" is dropped. An empty init gives
    // pathname "*".
    const Case cases[] = {
        {{.pathname = "/(.*)"}, &UrlPattern::pathname, "/*"},
        {{.pathname = "{/foo}"}, &UrlPattern::pathname, "/foo"},
        {{.pathname = "/{:id}"}, &UrlPattern::pathname, "/{:id}"},
        {{.pathname = "/:a{b}"}, &UrlPattern::pathname, "{/:a}b"},
        {{.pathname = "/:name\\x"}, &UrlPattern::pathname, "{/:name}x"},
        {{.pathname = "/([^/]+?)"}, &UrlPattern::pathname, "/([^/]+?)"},
        {{.pathname = "/:a(\\d+)"}, &UrlPattern::pathname, "/:a(\\d+)"},
        {{.pathname = "/foo/../bar"}, &UrlPattern::pathname, "/bar"},
        {{.pathname = "/\xC3\xA4 x"}, &UrlPattern::pathname, "/%C3%A4%20x"},
        {{.hostname = "*.Example.COM"}, &UrlPattern::hostname, "*.example.com"},
        {{.hostname = "caf\xC3\xA9.example"}, &UrlPattern::hostname, "xn--caf-dma.example"},
        {{.protocol = "HTTPS:"}, &UrlPattern::protocol, "https"},
        {{.protocol = "https", .port = "443"}, &UrlPattern::port, ""},
        {{.search = "?a=:b"}, &UrlPattern::search, "a=:b"},
        {{.hash = "#a b"}, &UrlPattern::hash, "a%20b"},
        {{}, &UrlPattern::pathname, "*"},
    };
    for (const auto& c : cases) {
        auto p = UrlPattern::create(c.init);
        ASSERT_TRUE(p) << p.error().text;
        EXPECT_EQ(((*p).*c.component)(), c.expected);
    }
}

// Each text must be refused with some non-empty reason. Only the duplicate name has its exact
// wording fixed below.
TEST(UrlPatternCompile, RefusesBadPatternsWithAReason) {
    const char* cases[] = {
        "https://example.com/:a/:a",        // duplicate name
        "https://example.com/:",            // name missing
        "https://example.com/:1x",          // a name cannot start with a digit
        "https://example.com/(foo",         // unbalanced group
        "https://example.com/()",           // empty group
        "https://example.com/(?:x)",        // a group may not start with "?"
        "https://example.com/((x))",        // nested capturing group
        "https://example.com/([)",          // invalid regular expression
        "https://example.com/{a",           // unclosed "{"
        "https://example.com/a}",           // stray "}"
        "https://example.com/a\\",          // trailing backslash
        "/relative",                        // no protocol and no base URL
        "https://exa mple.com/",            // forbidden host code point
        "https://example.com:99999/",       // port out of range
        "https://example.com:-8/",          // port without a leading digit
        "ht tp://example.com/",             // not a scheme
    };
    for (const char* pattern : cases) {
        auto p = UrlPattern::create(pattern);
        EXPECT_FALSE(p) << pattern;
        if (!p) {
            EXPECT_FALSE(p.error().text.empty()) << pattern;
        }
    }
    // The duplicate-name case is created again to pin its exact message, which quotes the repeated
    // name.
    auto duplicate = UrlPattern::create("https://example.com/:a/:a");
    ASSERT_FALSE(duplicate);
    EXPECT_EQ(duplicate.error().text, "duplicate parameter name 'a'");
    // A base_url that does not parse refuses the pattern rather than being ignored.
    EXPECT_FALSE(UrlPattern::create(UrlPatternInit{.base_url = "not a url"}));
}

// Hostname and port text is read as the URL parser's hostname and port
// states read it: tab and newline are dropped, the host ends at its first
// delimiter, the port after its leading digits.
TEST(UrlPatternCompile, HostnameAndPortAsTheUrlParserReadsThem) {
    // expected holds the normalised component text; a none row means create must fail.
    struct Case {
        UrlPatternInit init;
        const std::string& (UrlPattern::*component)() const;
        Opt expected;  // none: the pattern is refused
    };
    // The host ends at "#", an escaped "?", "/" or an escaped backslash, and carriage return as
    // well as tab and newline is dropped. A space, "%", an escaped colon, "@", "<" or "|" is
    // forbidden and refuses the pattern. A port keeps only its leading digits without leading
    // zeros, so "0080x" gives "80". "+80" has no leading digit, and "65536x" and "99999" exceed
    // 65535.
    const Case cases[] = {
        {{.hostname = "bad#hostname"}, &UrlPattern::hostname, "bad"},
        {{.hostname = "bad\\?hostname"}, &UrlPattern::hostname, "bad"},
        {{.hostname = "bad/hostname"}, &UrlPattern::hostname, "bad"},
        {{.hostname = "bad\\\\hostname"}, &UrlPattern::hostname, "bad"},
        {{.hostname = "bad\nhost\rna\tme"}, &UrlPattern::hostname, "badhostname"},
        {{.hostname = "*.Example.COM/x"}, &UrlPattern::hostname, "*.example.com"},
        {{.hostname = "bad hostname"}, &UrlPattern::hostname, none},
        {{.hostname = "bad%hostname"}, &UrlPattern::hostname, none},
        {{.hostname = "bad\\:hostname"}, &UrlPattern::hostname, none},
        {{.hostname = "bad@hostname"}, &UrlPattern::hostname, none},
        {{.hostname = "bad<hostname"}, &UrlPattern::hostname, none},
        {{.hostname = "bad|hostname"}, &UrlPattern::hostname, none},
        {{.port = "80abc"}, &UrlPattern::port, "80"},
        {{.port = "8\t0"}, &UrlPattern::port, "80"},
        {{.port = "0080x"}, &UrlPattern::port, "80"},
        {{.port = "abc"}, &UrlPattern::port, none},
        {{.port = "+80"}, &UrlPattern::port, none},
        {{.port = "99999"}, &UrlPattern::port, none},
        {{.port = "65536x"}, &UrlPattern::port, none},
    };
    for (const auto& c : cases) {
        auto p = UrlPattern::create(c.init);
        // The trace names the hostname, or the port for rows that set no hostname, since value_or
        // falls through to it.
        SCOPED_TRACE(c.init.hostname.value_or(c.init.port.value_or("")));
        if (!c.expected) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p) << p.error().text;
        EXPECT_EQ(((*p).*c.component)(), *c.expected);
    }
    // In a pattern string the delimiter ends the host only where the
    // string's own parsing has not already ended it: inside a group.
    auto grouped = UrlPattern::create("https://{sub.}?example{.com/}foo");
    ASSERT_TRUE(grouped) << grouped.error().text;
    // Here "{.com/}" is cut at its "/", so ".com" joins "example" as plain text with its braces
    // gone. The optional "{sub.}?" group before it is kept as written.
    EXPECT_EQ(grouped->hostname(), "{sub.}?example.com");
}

// A default-constructed pattern matches neither a URL text nor an empty init. Its pathname is "",
// unlike create with an empty init, whose pathname is "*".
TEST(UrlPatternCompile, AnEmptyPatternMatchesNothing) {
    const UrlPattern empty;
    EXPECT_FALSE(empty.test("https://example.com/"));
    EXPECT_FALSE(empty.test(UrlPatternInit{}));
    EXPECT_EQ(empty.pathname(), "");
}

// A custom expression such as "(\\d+)" counts as a regexp group; a plain named group and "*" do
// not.
TEST(UrlPatternCompile, ReportsRegexpGroups) {
    EXPECT_TRUE(UrlPattern::create("https://example.com/:id(\\d+)")->has_regexp_groups());
    EXPECT_FALSE(UrlPattern::create("https://example.com/:id/*")->has_regexp_groups());
}

// ---- matching -----------------------------------------------------------

struct MatchCase {
    // One row of the match table: the pattern, the URL text to run it on, and whether it should
    // match.
    const char* pattern;
    const char* input;
    bool matches;
    const char* group = nullptr;  // a pathname group to check
    // Expected value of that group. none here means the group exists but captured nothing, as an
    // omitted optional segment does.
    Opt value = none;
};

// ":id?" makes the segment and its slash optional. ":path*" on a bare host fails, because that
// input's pathname is "/", and ":path+" needs a non-empty segment. In "*.:ext" the wildcard takes
// as much as it can, leaving "gz" to ext and "a/b.tar" to the unnamed group "0". A hex IPv4 host
// is canonicalised to dotted decimal, and an explicit default port counts as none.
TEST(UrlPatternMatch, MatchesUrlTexts) {
    const MatchCase cases[] = {
        {"https://example.com/books/:id", "https://example.com/books/123", true, "id", "123"},
        {"https://example.com/books/:id", "https://example.com/books/", false},
        {"https://example.com/books/:id", "https://example.com/books/1/2", false},
        {"https://example.com/books/:id?", "https://example.com/books", true, "id", none},
        {"https://example.com/:path*", "https://example.com/a/b/c", true, "path", "a/b/c"},
        {"https://example.com/:path*", "https://example.com", false},
        {"https://example.com/:path+", "https://example.com/", false},
        {"https://example.com/:id(\\d+)", "https://example.com/42", true, "id", "42"},
        {"https://example.com/:id(\\d+)", "https://example.com/4x", false},
        {"https://example.com/*.:ext", "https://example.com/a/b.tar.gz", true, "ext", "gz"},
        {"https://example.com/*.:ext", "https://example.com/a/b.tar.gz", true, "0", "a/b.tar"},
        {"https://example.com/foo{/bar}?", "https://example.com/foo", true},
        {"https://example.com/foo{/bar}?", "https://example.com/foo/baz", false},
        {"https://example.com/{pre:mid(\\d)post}+", "https://example.com/pre1postpre2post", true, "mid", "1postpre2"},
        {"https://example.com/a/*/c", "https://example.com/a/b/x/c", true, "0", "b/x"},
        {"https://*.example.com/*", "https://a.b.example.com/x", true},
        {"https://*.example.com/*", "https://example.com/", false},
        {"https://*.example.com/*", "https://aexample.com/", false},
        {"https://example.com/caf\xC3\xA9", "https://example.com/caf%C3%A9", true},
        {"https://example.com/a b", "https://example.com/a%20b", true},
        {"https://example.com:443/", "https://example.com/", true},
        {"https://example.com:8080/", "https://example.com/", false},
        {"http{s}?://example.com/", "http://example.com/", true},
        {"http{s}?://example.com/", "ftp://example.com/", false},
        {"https://[\\:\\:1]/", "https://[::1]/", true},
        {"https://192.168.0.1/", "https://0xc0.168.0.1/", true},
        {"data\\:text/plain,*", "data:text/plain,hello", true},
        {"https://example.com/Foo", "https://example.com/foo", false},
        // A text that is not a URL matches nothing.
        {"https://example.com/*", "not a url", false},
        {"https://example.com/*", "javascript:alert(1)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " <- " + c.input);
        auto p = UrlPattern::create(c.pattern);
        ASSERT_TRUE(p) << p.error().text;
        // exec and test run on the same input and must agree on every row.
        auto r = p->exec(c.input);
        EXPECT_EQ(r.has_value(), c.matches);
        EXPECT_EQ(p->test(c.input), c.matches);
        if (r && c.group) {
            // group returns a pointer to the stored optional value, or null when the pattern has
            // no group of that name. The assertion keeps the dereference below from reading null.
            const Opt* g = r->pathname.group(c.group);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(*g, c.value);
        }
    }
}

// The escaped "\\?" starts the search component; unescaped after "*", it would be a modifier.
// Group lists keep pattern order as name and value pairs, with the wildcard as the unnamed group
// "0" after "a".
TEST(UrlPatternMatch, GivesEveryComponentsInputAndGroups) {
    auto p = UrlPattern::create("https://:sub.example.com/:a/*\\?q=:v#:f");
    ASSERT_TRUE(p) << p.error().text;
    auto r = p->exec("https://api.example.com/x/y/z?q=1#top");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->protocol.input, "https");
    EXPECT_EQ(r->hostname.input, "api.example.com");
    EXPECT_EQ(r->hostname.groups, (decltype(r->hostname.groups){{"sub", "api"}}));
    EXPECT_EQ(r->pathname.groups, (decltype(r->pathname.groups){{"a", "x"}, {"0", "y/z"}}));
    EXPECT_EQ(r->search.input, "q=1");
    EXPECT_EQ(*r->search.group("v"), "1");
    EXPECT_EQ(*r->hash.group("f"), "top");
    // Components left open are a full wildcard with one unnamed group.
    EXPECT_EQ(*r->username.group("0"), "");
}

// The base URL supplies protocol and hostname, so the pattern matches only that host. A relative
// input is resolved against the base passed to test, and a base that does not parse makes test
// return false.
TEST(UrlPatternMatch, ResolvesAgainstBaseUrls) {
    auto p = UrlPattern::create("/books/:id", "https://example.com/shop/");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_EQ(p->protocol(), "https");
    EXPECT_EQ(p->hostname(), "example.com");
    EXPECT_TRUE(p->test("https://example.com/books/1"));
    EXPECT_TRUE(p->test("/books/2", "https://example.com"));
    EXPECT_FALSE(p->test("https://other.example/books/1"));
    EXPECT_FALSE(p->test("/books/2", "not a base"));

    // A relative path is resolved against the base's directory: "list" is replaced, giving
    // "/shop/books/:id".
    auto relative = UrlPattern::create("books/:id", "https://example.com/shop/list");
    ASSERT_TRUE(relative);
    EXPECT_EQ(relative->pathname(), "/shop/books/:id");
    // A pattern takes no credentials from its base URL.
    auto credentials = UrlPattern::create("/x", "https://user:pw@example.com/");
    ASSERT_TRUE(credentials);
    EXPECT_EQ(credentials->username(), "*");
}

// Init inputs are canonicalised before matching: the upper-case host is lowercased and "x/.." is
// removed. The bare "example.com" fails because the pattern needs a dot before "example.com".
TEST(UrlPatternMatch, MatchesComponentInputs) {
    auto p = UrlPattern::create(UrlPatternInit{.hostname = "*.example.com", .pathname = "/books/:id"});
    ASSERT_TRUE(p);
    // Inputs are canonicalised as the URL parser would.
    EXPECT_TRUE(p->test(UrlPatternInit{.hostname = "B.EXAMPLE.COM", .pathname = "/books/x/../9"}));
    EXPECT_FALSE(p->test(UrlPatternInit{.hostname = "example.com", .pathname = "/books/9"}));
    auto r = p->exec(UrlPatternInit{.hostname = "a.example.com", .pathname = "/books/7"});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r->pathname.group("id"), "7");
    // An input that does not canonicalise matches nothing.
    auto port = UrlPattern::create(UrlPatternInit{.port = "8080"});
    ASSERT_TRUE(port);
    EXPECT_TRUE(port->test(UrlPatternInit{.port = "8080"}));
    EXPECT_FALSE(port->test(UrlPatternInit{.port = "abc"}));
    EXPECT_FALSE(p->test(UrlPatternInit{.hostname = "bad host"}));
    // An IPv6 input takes its shortest form, a path its dot segments resolved.
    auto ipv6 = UrlPattern::create(UrlPatternInit{.hostname = "[\\:\\:1]", .pathname = "/{/a}*"});
    ASSERT_TRUE(ipv6) << ipv6.error().text;
    EXPECT_TRUE(ipv6->test(UrlPatternInit{.hostname = "[0:0::1]", .pathname = "//a/./a"}));
}

// The pattern accepts any host and port, so each row checks only how exec canonicalises the input.
// The expected hostname and port are what exec reports, and none means exec fails.
TEST(UrlPatternMatch, InputHostnameAndPortAsTheUrlParserReadsThem) {
    auto any = UrlPattern::create(UrlPatternInit{.hostname = "*", .port = "*"});
    ASSERT_TRUE(any);
    struct Case {
        UrlPatternInit input;
        Opt hostname, port;  // the canonical inputs; none: no match
    };
    // A host ends at "/", "?", "#" or a backslash, and tabs are dropped. A port keeps its leading
    // digits and stops at "/" or "?", and https's default 443 becomes "". A leading space, a
    // non-digit start, or a value above 65535 leaves no match.
    const Case cases[] = {
        {{.hostname = "Example.COM/path"}, "example.com", ""},
        {{.hostname = "example.com?q"}, "example.com", ""},
        {{.hostname = "example.com#f"}, "example.com", ""},
        {{.hostname = "example.com\\x"}, "example.com", ""},
        {{.hostname = "exa\tmple.com"}, "example.com", ""},
        // The protocol decides the kind of host: an opaque one keeps its case
        // and knows no backslash; a file URL's "localhost" is no host.
        {{.protocol = "foo", .hostname = "EXAMPLE/x"}, "EXAMPLE", ""},
        {{.protocol = "foo", .hostname = "a\\b"}, none, none},
        {{.protocol = "file", .hostname = "localhost"}, "", ""},
        {{.hostname = "a:b"}, none, none},
        {{.hostname = "a b"}, none, none},
        {{.hostname = "/x"}, none, none},
        {{.port = "8080abc"}, "", "8080"},
        {{.port = "8\t0"}, "", "80"},
        {{.protocol = "https", .port = "443/"}, "", ""},
        {{.protocol = "http", .port = "8080?"}, "", "8080"},
        {{.port = "x80"}, none, none},
        {{.port = " 80"}, none, none},
        {{.port = "65536a"}, none, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input.hostname.value_or(c.input.port.value_or("")));
        auto r = any->exec(c.input);
        if (!c.hostname) {
            EXPECT_FALSE(r);
            continue;
        }
        ASSERT_TRUE(r);
        EXPECT_EQ(r->hostname.input, *c.hostname);
        EXPECT_EQ(r->port.input, *c.port);
    }
}

// With ignore_case, the literal "Foo", the search "Q", the hash "H" and the custom expression
// "Ab+" all match in any case. "ac" still fails, because "b+" needs at least one b. Without the
// option, the same path is case-sensitive.
TEST(UrlPatternMatch, IgnoreCaseCoversPathSearchAndHash) {
    auto p = UrlPattern::create("https://example.com/Foo/:x(Ab+)\\?Q#H", std::nullopt, {.ignore_case = true});
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_TRUE(p->test("https://example.com/fOO/abBB?q#h"));
    EXPECT_FALSE(p->test("https://example.com/foo/ac?q#h"));
    auto exact = UrlPattern::create("https://example.com/Foo", std::nullopt, {.ignore_case = true});
    ASSERT_TRUE(exact);
    EXPECT_TRUE(exact->test("https://example.com/FOO"));
    auto sensitive = UrlPattern::create("https://example.com/Foo");
    ASSERT_TRUE(sensitive);
    EXPECT_FALSE(sensitive->test("https://example.com/FOO"));
}

// ---- hostile input ------------------------------------------------------

TEST(UrlPatternRobustness, LongInputsMatchWithoutDeepRecursion) {
    // The matcher's stack use does not grow with the input.
    const std::string long_segment(1 << 18, 'a');
    // A 262144-character segment (1 << 18) must match both a plain named group and a custom
    // expression followed by a repeated group.
    auto segment = UrlPattern::create("https://example.com/:id");
    ASSERT_TRUE(segment);
    EXPECT_TRUE(segment->test("https://example.com/" + long_segment));
    auto regexp = UrlPattern::create("https://example.com/:id([a-z]+)/:rest*");
    ASSERT_TRUE(regexp);
    EXPECT_TRUE(regexp->test("https://example.com/" + long_segment + "/x/y"));
}

// Each round starts 16 threads on the one shared pattern and joins them all. The inputs run from
// "0" to "15", all digits, so every call should match and the count must reach 8 × 16 = 128.
TEST(UrlPatternRobustness, ThreadsThatMatchedEndCleanly) {
    // Many short-lived threads match and end; the matcher keeps nothing of a
    // thread's that must be torn down when the thread ends.
    auto p = UrlPattern::create("https://example.com/:id([0-9]+)");
    ASSERT_TRUE(p);
    // Atomic, because the threads of a round increment it concurrently.
    std::atomic<int> matched{0};
    for (int round = 0; round < 8; ++round) {
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&, i] {
                if (p->test("https://example.com/" + std::to_string(i))) ++matched;
            });
        for (auto& t : threads) t.join();
    }
    EXPECT_EQ(matched, 8 * 16);
}

// "(?:a+)+b" against 64 a's and a final "c" is a case where a backtracking engine tries
// exponentially many splits. The test expects a plain false rather than a refusal, and true when
// the text ends in "b".
TEST(UrlPatternRobustness, NestedQuantifiersDoNotBacktrackExponentially) {
    auto p = UrlPattern::create("https://example.com/:x((?:a+)+b)");
    ASSERT_TRUE(p) << p.error().text;
    EXPECT_FALSE(p->test("https://example.com/" + std::string(64, 'a') + "c"));
    EXPECT_TRUE(p->test("https://example.com/" + std::string(64, 'a') + "b"));
}

// Runs of wildcards, repeated ("**", "*+") or side by side, take the text as
// one wildcard would: the first group all it can, the others the empty text.
// Matched literally they backtrack through every split of the text, past the
// matcher's bound, and a URL that matches would be refused.
TEST(UrlPatternRobustness, RunsOfWildcardsMatchAsOne) {
    // Joins each group's value with commas, writing "null" for a group that captured nothing, so a
    // result with n groups prints n - 1 commas.
    const auto groups = [](const platform::UrlPatternComponentResult& c) {
        std::string out;
        for (std::size_t i = 0; i < c.groups.size(); ++i)
            out += (i ? "," : "") + c.groups[i].second.value_or("null");
        return out;
    };
    // The expected strings show each pair of stars read as one wildcard with a "*" modifier.
    // Thirty stars give 15 groups and 14 commas, and two runs of sixteen give 16 groups. On
    // "a.b.c", the first group of each run takes "." and its seven partners stay empty. With no
    // "c" in the input, there is no match.
    const std::string sixteen(16, '*');
    struct Case {
        std::string hostname, input;
        std::optional<std::string> groups;  // none: no match
    } cases[] = {
        {"examp" + std::string(30, '*') + "le.com", "example.com", std::string(14, ',')},
        {"a" + sixteen + "b" + sixteen + "c", "abc", std::string(15, ',')},
        {"a" + sixteen + "b" + sixteen + "c", "a.b.c", "." + std::string(7, ',') + "," + "." + std::string(7, ',')},
        {"a" + sixteen + "b" + sixteen + "c", "a" + std::string(200, 'b'), std::nullopt},
        {"(.*)(.*)(.*)x", "abcx", "abc,,"},
        {"*+x", "abx", "ab"},
    };
    for (const auto& c : cases) {
        auto p = UrlPattern::create(UrlPatternInit{.hostname = c.hostname});
        ASSERT_TRUE(p) << c.hostname << ": " << p.error().text;
        auto r = p->exec(UrlPatternInit{.hostname = c.input});
        ASSERT_EQ(r.has_value(), c.groups.has_value()) << c.hostname << " on " << c.input;
        if (r) {
            EXPECT_EQ(groups(r->hostname), *c.groups) << c.hostname << " on " << c.input;
        }
    }
}

TEST(UrlPatternRobustness, BoundsRegexpGroupNesting) {
    // Builds "/(" followed by depth non-capturing groups around "a". Depth 100 compiles; depth
    // 10000 must be refused with a nesting message.
    const auto nested = [](int depth) {
        std::string s = "/(";
        for (int i = 0; i < depth; ++i) s += "(?:";
        s += "a";
        for (int i = 0; i < depth; ++i) s += ")";
        return s + ")";
    };
    EXPECT_TRUE(UrlPattern::create(UrlPatternInit{.pathname = nested(100)}));
    auto deep = UrlPattern::create(UrlPatternInit{.pathname = nested(10000)});
    ASSERT_FALSE(deep);
    EXPECT_NE(deep.error().text.find("nested too deeply"), std::string::npos);
}

// Long components either work or fail with a reason; none exhausts the
// stack, and the work grows with the length, not faster.
TEST(UrlPatternRobustness, LongComponentsWorkOrFailWithAReason) {
    // A 100000-character literal path compiles and matches only the exact text; one extra "b"
    // fails.
    const std::string word(100000, 'a');
    auto fixed = UrlPattern::create(UrlPatternInit{.pathname = "/" + word});
    ASSERT_TRUE(fixed) << fixed.error().text;
    EXPECT_TRUE(fixed->test(UrlPatternInit{.pathname = "/" + word}));
    EXPECT_FALSE(fixed->test(UrlPatternInit{.pathname = "/" + word + "b"}));

    // A long literal before a named group still compiles and matches.
    auto with_name = UrlPattern::create(UrlPatternInit{.pathname = "/" + std::string(10000, 'a') + "/:id"});
    ASSERT_TRUE(with_name) << with_name.error().text;
    EXPECT_TRUE(with_name->test(UrlPatternInit{.pathname = "/" + std::string(10000, 'a') + "/x"}));

    // The engine's compiled form has a size limit: a long expression
    // either compiles and matches, or is refused as too large.
    struct Long {
        std::string pathname, input;
    } longs[] = {
        {"/(" + word + ")", "/" + word},
        {"/" + word + "/:id", "/" + word + "/x"},
        {"/(" + std::string(50000, '.') + ")", "/" + word.substr(0, 50000)},
    };
    // Both outcomes pass, but a refusal must name the size limit rather than fail in some other
    // way.
    for (const auto& l : longs) {
        auto p = UrlPattern::create(UrlPatternInit{.pathname = l.pathname});
        if (p) {
            EXPECT_TRUE(p->test(UrlPatternInit{.pathname = l.input}));
        } else {
            EXPECT_NE(p.error().text.find("regular expression is too large"), std::string::npos)
                << p.error().text.substr(0, 200);
        }
    }
    // Both entries must be refused. 100000 stars exceed the engine's size limit, and "/" plus (2
    // << 20) + 1 = 2097153 a's makes 2097154 bytes, over the 2097152-byte limit per component.
    struct Refused {
        std::string pathname;
        std::string reason;
    } refused[] = {
        {std::string(100000, '*'), "regular expression is too large"},
        {"/" + std::string((2 << 20) + 1, 'a'), "pattern component longer than 2097152 bytes"},
    };
    for (const auto& r : refused) {
        auto p = UrlPattern::create(UrlPatternInit{.pathname = r.pathname});
        ASSERT_FALSE(p) << r.reason;
        EXPECT_NE(p.error().text.find(r.reason), std::string::npos) << p.error().text;
    }

    // Many wildcards within the engine's group limit compile and match.
    auto stars = UrlPattern::create(UrlPatternInit{.pathname = "/" + std::string(2000, '*')});
    ASSERT_TRUE(stars) << stars.error().text.substr(0, 200);
    EXPECT_TRUE(stars->test(UrlPatternInit{.pathname = "/abc"}));
}

// Expressions follow ECMAScript where the engines differ by default.
TEST(UrlPatternRegexp, FollowsEcmascriptRules) {
    // matches is none where create must refuse the expression.
    struct Case {
        const char* pathname;
        const char* input;
        std::optional<bool> matches;  // none: the pattern is refused
    } cases[] = {
        {"/([^]+)", "/any", true},     // "[^]" is any character
        {"/(x[]?)", "/x", true},       // "[]" is an empty class
        {"/(\\u{61})", "/a", true},    // a code point escape
        {"/(\\u0061)", "/a", true},
        {"/([[]+)", "/[[", true},     // "[" inside a class is plain
        {"/([[:a]+)", "/:a[", true},
        {"/x([]]?)", "/x]", std::nullopt},  // "[]" never matches; a lone "]" is an error
        {"/(a|[]b)", "/a", true},
        {"/(\\d+)", "/42", true},
    };
    // The assertion ties refusal exactly to a none row: a pattern must compile when a result is
    // expected, and fail otherwise.
    for (const auto& c : cases) {
        auto p = UrlPattern::create(UrlPatternInit{.pathname = c.pathname});
        ASSERT_EQ(p.has_value(), c.matches.has_value()) << c.pathname;
        if (p) {
            EXPECT_EQ(p->test(UrlPatternInit{.pathname = c.input}), *c.matches) << c.pathname << " " << c.input;
        }
    }
}

// ---- remote-page patterns of capabilities ------------------------------

TEST(RemoteUrlPattern, OriginPatternsAdmitEveryPathQueryAndFragment) {
    // A remote pattern text, a page URL, and whether the page falls under the pattern.
    struct Case {
        const char* pattern;
        const char* page;
        bool matches;
    };
    // The host must match whole: a host that only begins with it, or the pattern's host placed
    // inside a query, fails. Another scheme or another port also fails. Case in the host and an
    // explicit default port 443 make no difference.
    const Case cases[] = {
        {"https://app.example.com/*", "https://app.example.com/", true},
        {"https://app.example.com/*", "https://app.example.com/notes/1?x=2#y", true},
        {"https://app.example.com/*", "https://APP.example.com:443/a", true},
        {"https://app.example.com/*", "http://app.example.com/", false},
        {"https://app.example.com/*", "https://app.example.com:8443/", false},
        {"https://app.example.com/*", "https://app.example.com.evil.example/", false},
        {"https://app.example.com/*", "https://evil.example/?https://app.example.com/", false},
        {"http://localhost:3000/*", "http://localhost:3000/capture", true},
        {"http://localhost:3000/*", "http://localhost:3001/capture", false},
        {"http://localhost:3000/*", "http://localhost/capture", false},
        // A missing, empty or "/" path and an empty query or fragment take anything.
        {"https://app.example.com", "https://app.example.com/a/b?c#d", true},
        {"https://app.example.com/", "https://app.example.com/a/b?c#d", true},
        {"https://app.example.com/?#", "https://app.example.com/a?c#d", true},
        {"https://app.example.com/app", "https://app.example.com/app?c#d", true},
        {"https://app.example.com/app", "https://app.example.com/other", false},
        {"https://app.example.com/*\\?q", "https://app.example.com/x?q", true},
        {"https://app.example.com/*\\?q", "https://app.example.com/x?r", false},
        // After "*" a "?" is a modifier, not the start of the query.
        {"https://app.example.com/*?q", "https://app.example.com/x?q", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " <- " + c.page);
        auto p = platform::remote_url_pattern_compile(c.pattern);
        ASSERT_TRUE(p) << p.error().text;
        // The page is parsed with url_parse first and matched as a parsed URL. A page that does
        // not parse fails the test instead of counting as a non-match.
        auto page = platform::url_parse(c.page);
        ASSERT_TRUE(page) << page.error().text;
        EXPECT_EQ(p->test(*page), c.matches);
    }
    // The plain rule differs: "/" alone is only the root.
    EXPECT_FALSE(UrlPattern::create("https://app.example.com/")->test("https://app.example.com/a"));
}

// A path without a scheme, a space in the host, an unclosed group and the empty text are all
// refused.
TEST(RemoteUrlPattern, RefusesTextsThatDoNotCompile) {
    for (const char* text : {"/only/a/path", "https://exa mple.com/*", "https://example.com/(", ""}) {
        auto p = platform::remote_url_pattern_compile(text);
        EXPECT_FALSE(p) << text;
    }
}

}  // namespace
