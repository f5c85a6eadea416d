// The URL parser against the conformance data (tests/data), plus the accessors and
// failure texts the rest of the program relies on.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/url.h"

namespace {

using platform::Url;
using platform::url_parse;

// The conformance data lives in the source tree; ctest names its folder.
std::filesystem::path data_dir() {
    // An unset variable gives an empty path, so load_cases would look for the file in the working
    // directory; the conformance test asserts the variable before it loads anything.
    const char* dir = std::getenv("QUILLO_TEST_DATA_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

nlohmann::json load_cases() {
    std::ifstream in(data_dir() / "urltestdata.json");
    // A missing file returns JSON null, which the test reports through its is_array() check;
    // malformed JSON throws from parse instead.
    if (!in) return nullptr;
    return nlohmann::json::parse(in);
}

// Inputs left out of the conformance run, each with its reason. (None: every
// case of the data passes.)
const std::set<std::string> kExceptions = {};

// Each object case parses its base, if it has one, then parses the input against it. Entries that
// are not objects are skipped, as are inputs listed in kExceptions.
TEST(UrlConformance, EveryCaseOfTheConformanceData) {
    ASSERT_NE(std::getenv("QUILLO_TEST_DATA_DIR"), nullptr) << "QUILLO_TEST_DATA_DIR is not set";
    const nlohmann::json cases = load_cases();
    ASSERT_TRUE(cases.is_array()) << "urltestdata.json not found under " << data_dir();
    int checked = 0;
    for (const auto& t : cases) {
        if (!t.is_object()) continue;
        const std::string input = t.at("input");
        if (kExceptions.contains(input)) continue;
        // Naming the input and base in a trace lets every failed expectation below say which case
        // it came from.
        SCOPED_TRACE("input: " + input + (t.at("base").is_null() ? "" : " base: " + t.at("base").get<std::string>()));
        std::optional<Url> base;
        if (!t.at("base").is_null()) {
            auto b = url_parse(t.at("base").get<std::string>());
            // A base that does not parse fails the case and skips it, because the input cannot be
            // judged without that base.
            if (!b) {
                ADD_FAILURE() << "base: " << b.error().text;
                continue;
            }
            base = *b;
        }
        auto u = url_parse(input, base ? &*base : nullptr);
        // Both expected failures and expected successes count, so the total covers every case that
        // reached the input parse.
        ++checked;
        // A case marked as failure passes only when parsing fails; none of its other fields are
        // compared.
        if (t.value("failure", false)) {
            if (u) ADD_FAILURE() << "parsed as " << u->href();
            continue;
        }
        if (!u) {
            ADD_FAILURE() << u.error().text;
            continue;
        }
        EXPECT_EQ(u->href(), t.at("href").get<std::string>());
        // The data gives an origin only for some cases, so origin is compared only where it is
        // present.
        if (t.contains("origin")) {
            EXPECT_EQ(u->origin(), t.at("origin").get<std::string>());
        }
        EXPECT_EQ(u->protocol(), t.at("protocol").get<std::string>());
        EXPECT_EQ(u->username(), t.at("username").get<std::string>());
        EXPECT_EQ(u->password(), t.at("password").get<std::string>());
        // host() is optional; a URL with no host compares as "", the way the data writes it.
        EXPECT_EQ(u->host().value_or(""), t.at("host").get<std::string>());
        EXPECT_EQ(u->hostname(), t.at("hostname").get<std::string>());
        EXPECT_EQ(u->port_text(), t.at("port").get<std::string>());
        EXPECT_EQ(u->pathname(), t.at("pathname").get<std::string>());
        EXPECT_EQ(u->search(), t.at("search").get<std::string>());
        EXPECT_EQ(u->hash(), t.at("hash").get<std::string>());
        // The text form parses back to itself.
        auto again = url_parse(u->href());
        if (again) {
            EXPECT_EQ(again->href(), u->href());
        } else {
            ADD_FAILURE() << "reparse: " << again.error().text;
        }
    }
    // The threshold catches a truncated data file or a loop that skips most of the cases.
    EXPECT_GT(checked, 800);
}

TEST(Url, ComponentAccessors) {
    // Traced: the scheme and host are lowercased, the userinfo keeps its case, and "/a/./b/../c"
    // becomes "/a/c" because "." is dropped and ".." removes "b".
    auto u = url_parse("HTTPS://User:Pw@Example.COM:8443/a/./b/../c?q=1#frag");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), "https://User:Pw@example.com:8443/a/c?q=1#frag");
    EXPECT_EQ(u->scheme(), "https");
    EXPECT_EQ(u->protocol(), "https:");
    EXPECT_EQ(u->username(), "User");
    EXPECT_EQ(u->password(), "Pw");
    // host() carries the port and hostname() does not; port() is a number and port_text() its
    // text.
    EXPECT_EQ(u->host(), "example.com:8443");
    EXPECT_EQ(u->hostname(), "example.com");
    EXPECT_EQ(u->port(), 8443);
    EXPECT_EQ(u->port_text(), "8443");
    EXPECT_EQ(u->query(), "q=1");
    EXPECT_EQ(u->fragment(), "frag");
    EXPECT_EQ(u->origin(), "https://example.com:8443");
    EXPECT_TRUE(u->is_special());
    EXPECT_FALSE(u->has_opaque_path());
    EXPECT_EQ(platform::url_to_string(*u), u->href());
}

// url_host and url_host_port are null for a URL with no host, "" for an empty file host, and leave
// out a scheme's default port.
TEST(Url, HostAloneAndHostWithPort) {
    using Host = std::optional<std::string_view>;
    struct Case {
        const char* input;
        Host host, host_port;
    } cases[] = {
        {"https://Example.COM:8443/a", "example.com", "example.com:8443"},
        {"https://example.com:443/a", "example.com", "example.com"},  // the default port is null
        {"https://u:p@example.com/", "example.com", "example.com"},
        {"http://[::1]:8080/", "[::1]", "[::1]:8080"},
        {"http://127.0.0.1:47811/", "127.0.0.1", "127.0.0.1:47811"},
        {"file:///tmp/x", "", ""},  // an empty host is a host
        {"mailto:someone@example.com", std::nullopt, std::nullopt},
        {"about:blank", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto u = url_parse(c.input);
        ASSERT_TRUE(u.has_value()) << c.input;
        EXPECT_EQ(platform::url_host(*u), c.host) << c.input;
        EXPECT_EQ(platform::url_host_port(*u), c.host_port) << c.input;
    }
}

// The hostname and port states entered on their own, as a setter does.
TEST(Url, HostnameStateWithStateOverride) {
    using Host = std::optional<std::string>;
    // An std::nullopt expectation marks a case where url_parse_hostname must fail.
    const Host failure = std::nullopt;
    struct Case {
        const char* input;
        const char* scheme;
        Host host;
    } cases[] = {
        {"Example.COM", "https", "example.com"},
        {"example.com/path", "https", "example.com"},
        {"example.com?q", "https", "example.com"},
        {"example.com#f", "https", "example.com"},
        {"example.com\\x", "https", "example.com"},  // a backslash ends a special host,
        {"a\\b", "foo", failure},                     // and is forbidden in an opaque one
        {"exa\tmp\nle.c\rom", "https", "example.com"},
        {"ex%61mple.com", "https", "example.com"},
        {"[0:0::1]/x", "https", "[::1]"},
        {"[::1]:80", "https", failure},
        {"example.com:8080", "https", failure},  // a port cannot come with the host
        {"/x", "https", failure},                // a special URL needs a host
        {"/x", "foo", ""},
        {"EXAMPLE/x", "foo", "EXAMPLE"},
        {"a b", "https", failure},
        {" a", "https", failure},  // nothing is trimmed
        {"a@b", "https", failure},
        {"a%zzb", "https", failure},
        {"LOCALHOST/x", "file", ""},
        {"host\\x", "file", "host"},
        {"", "file", ""},
    };
    // The scheme picks the host rules: "https" gets domain processing, "foo" an opaque host, and
    // "file" turns localhost into the empty host.
    for (const auto& c : cases) {
        auto host = platform::url_parse_hostname(c.input, c.scheme);
        EXPECT_EQ(host ? Host(*host) : failure, c.host) << c.input << " (" << c.scheme << ")";
    }
}

// The outer optional says whether parsing succeeded and the inner one holds the port. "443" under
// https is that scheme's default, so it gives a present but empty port, while "80" under the empty
// scheme stays 80.
TEST(Url, PortStateWithStateOverride) {
    using Port = std::optional<std::optional<std::uint16_t>>;
    const Port failure = std::nullopt;
    const Port no_port = std::optional<std::uint16_t>();
    struct Case {
        const char* input;
        const char* scheme;
        Port port;
    } cases[] = {
        {"8080", "https", 8080},
        {"8080abc", "https", 8080},  // the digits up to the first other character
        {"80/x", "", 80},
        {"8\t0", "", 80},
        {"0080", "", 80},
        {"65535?", "", 65535},
        {"443", "https", no_port},  // the scheme's default port is no port
        {"443x", "https", no_port},
        {"80", "http", no_port},
        {"80", "", 80},
        {"abc", "https", failure},
        {" 80", "https", failure},
        {"+80", "https", failure},
        {"", "https", failure},
        {"65536", "https", failure},
        {"65536x", "https", failure},
        {"99999999999999999999", "https", failure},
    };
    for (const auto& c : cases) {
        auto port = platform::url_parse_port(c.input, c.scheme);
        EXPECT_EQ(port ? Port(*port) : failure, c.port) << c.input << " (" << c.scheme << ")";
    }
}

TEST(Url, NullAndEmptyComponentsDiffer) {
    // An empty query or fragment is present but serialises to "" through
    // search() and hash(); a missing one is none.
    auto empty = url_parse("https://a.example/?#");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->query(), "");
    EXPECT_EQ(empty->fragment(), "");
    EXPECT_EQ(empty->search(), "");
    EXPECT_EQ(empty->hash(), "");
    // An explicit ":443" on https is the default port, so port() is null just as if no port had
    // been written.
    auto none = url_parse("https://a.example:443/");
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->query(), std::nullopt);
    EXPECT_EQ(none->fragment(), std::nullopt);
    EXPECT_EQ(none->port(), std::nullopt);  // the default port is null

    // A mailto URL has an opaque path and no host, so its whole text after the scheme is the
    // pathname and its origin serialises as "null".
    auto mail = url_parse("mailto:Someone@Example.com");
    ASSERT_TRUE(mail.has_value());
    EXPECT_EQ(mail->host(), std::nullopt);
    EXPECT_TRUE(mail->has_opaque_path());
    EXPECT_EQ(mail->pathname(), "Someone@Example.com");
    EXPECT_EQ(mail->origin(), "null");
    auto file = url_parse("file:///tmp/x");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->host(), "");
}

// Traced against ".../docs/guide/intro?x#y": "next" replaces the last segment, "../api" also
// removes "guide", "?z" keeps the path, "#top" keeps path and query, "//other.example/p" keeps
// only the scheme, and "tel:" ignores the base.
TEST(Url, ResolvesAgainstABase) {
    auto base = url_parse("https://app.example/docs/guide/intro?x#y");
    ASSERT_TRUE(base.has_value());
    struct Case {
        const char* input;
        const char* href;
    } cases[] = {
        {"next", "https://app.example/docs/guide/next"},
        {"../api", "https://app.example/docs/api"},
        {"/root", "https://app.example/root"},
        {"?z", "https://app.example/docs/guide/intro?z"},
        {"#top", "https://app.example/docs/guide/intro?x#top"},
        {"//other.example/p", "https://other.example/p"},
        {"tel:+1-555", "tel:+1-555"},
    };
    for (const auto& c : cases) {
        auto u = url_parse(c.input, &*base);
        // gtest evaluates the streamed message only when the assertion fails, so u.error() runs
        // only when u holds an error.
        ASSERT_TRUE(u.has_value()) << c.input << ": " << u.error().text;
        EXPECT_EQ(u->href(), c.href) << c.input;
    }
}

// Domains go through UTS 46 as URLs use it (non-transitional, no STD3 or
// hyphen rules, bidi and joiner checks); numbers in a last label make an
// IPv4 address in any legacy form.
TEST(Url, HostForms) {
    struct Case {
        const char* input;
        const char* hostname;  // nullptr: a parse failure
    } cases[] = {
        {"http://☃.net/", "xn--n3h.net"},
        {"http://ÉCOLE.fr/", "xn--cole-9oa.fr"},
        {"http://faß.de/", "xn--fa-hia.de"},
        {"http://Ａｂｃ。com/", "abc.com"},
        {"http://a\xC2\xAD" "b.com/", "ab.com"},
        {"http://-a-.ab--c.com/", "-a-.ab--c.com"},
        {"http://XN--N3H.net/", "xn--n3h.net"},
        {"http://%E2%98%83.net/", "xn--n3h.net"},
        {"http://xn--a.com/", nullptr},
        {"http://a\xE2\x80\x8D" "b.com/", nullptr},  // zero width joiner out of context
        {"http://١.٢/", nullptr},                    // bidi rule
        {"http://%ff.com/", nullptr},                // U+FFFD is disallowed
        {"http://0x7f.1/", "127.0.0.1"},
        {"http://0300.0250.0.1/", "192.168.0.1"},
        {"http://4294967295/", "255.255.255.255"},
        {"http://1.2.3.09/", nullptr},
        {"http://foo.0x/", nullptr},
        {"http://[0:0:0:0:0:0:0:1]/", "[::1]"},
        {"http://[1:0:0:2:0:0:0:3]/", "[1:0:0:2::3]"},
        {"http://[::ffff:1.2.3.4]/", "[::ffff:102:304]"},
        {"http://[::1.2.3.4.5]/", nullptr},
        {"sc://%C3%A9x/", "%C3%A9x"},  // opaque hosts stay as written
        {"sc://é/", "%C3%A9"},
    };
    for (const auto& c : cases) {
        auto u = url_parse(c.input);
        if (!c.hostname) {
            // The message, and so u->href(), is evaluated only when the expectation fails, which
            // is exactly when u holds a value.
            EXPECT_FALSE(u.has_value()) << c.input << " parsed as " << u->href();
            continue;
        }
        ASSERT_TRUE(u.has_value()) << c.input << ": " << u.error().text;
        EXPECT_EQ(u->hostname(), c.hostname) << c.input;
    }
}

// These failure texts are compared exactly, so changing any of them breaks this test.
TEST(Url, FailuresSayWhy) {
    struct Case {
        const char* input;
        const char* text;
    } cases[] = {
        {"no scheme here", "invalid URL: missing scheme"},
        {"https://", "invalid URL: missing host"},
        {"https://user@/", "invalid URL: missing host"},
        {"https://a.example:99999/", "invalid URL: port out of range"},
        {"https://a.example:8o/", "invalid URL: invalid port"},
        {"https://a b/", "invalid URL: forbidden domain code point"},
        {"foo://a<b/", "invalid URL: forbidden host code point"},
        {"https://[::1/", "invalid URL: unclosed IPv6 address"},
        {"https://[1:2:3]/", "invalid URL: invalid IPv6 address"},
        {"https://1.2.3.256/", "invalid URL: invalid IPv4 address"},
        {"https://xn--/", "invalid URL: invalid domain name"},
    };
    for (const auto& c : cases) {
        auto u = url_parse(c.input);
        ASSERT_FALSE(u.has_value()) << c.input << " parsed as " << u->href();
        EXPECT_EQ(u.error().text, c.text) << c.input;
    }
}

// Concatenates n copies of piece; an n of zero or less gives "".
std::string repeated(std::string_view piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

// URL text is bounded, and long hosts cost time linear in their length: a
// long domain name is converted label by label.
TEST(Url, LongInputsAreBounded) {
    const std::string prefix = "https://a.example/";
    // 2 << 20 is 2,097,152 bytes, 2 MiB; the first input below is exactly that long in total.
    const std::size_t limit = std::size_t{2} << 20;
    auto at_limit = url_parse(prefix + std::string(limit - prefix.size(), 'p'));
    ASSERT_TRUE(at_limit) << at_limit.error().text;
    // The pathname keeps the prefix's final "/", so it is one byte longer than the run of 'p's.
    EXPECT_EQ(at_limit->pathname().size(), limit - prefix.size() + 1);
    // One byte past the limit is refused with its own text.
    auto beyond = url_parse(prefix + std::string(limit - prefix.size() + 1, 'p'));
    ASSERT_FALSE(beyond);
    EXPECT_EQ(beyond.error().text, "invalid URL: longer than 2 MiB");

    struct Case {
        std::string host;
        std::optional<std::string> hostname;  // none: refused with `error`
        std::string error;
    } cases[] = {
        {repeated("\xC3\xA9.", 30000) + "example", repeated("xn--9ca.", 30000) + "example", ""},
        {repeated("XN--9CA.", 30000) + "example", repeated("xn--9ca.", 30000) + "example", ""},
        {repeated("caf\xC3\xA9\xE3\x80\x82", 3000) + "example", repeated("xn--caf-dma.", 3000) + "example", ""},
        {repeated("\xC3\xA9.", 3000) + "xn--", std::nullopt, "invalid URL: invalid domain name"},
        // The bidi rule looks at the whole name: short names are judged
        // whole, long ones with a right-to-left label are refused.
        {"1a.\xD7\x90", std::nullopt, "invalid URL: invalid domain name"},
        {"a.\xD7\x90", "a.xn--4db", ""},
        {repeated("a.", 3000) + "\xD7\x90", std::nullopt,
         "invalid URL: right-to-left domain name longer than 4096 bytes"},
        {repeated("a.", 3000) + "xn--4db", std::nullopt,
         "invalid URL: right-to-left domain name longer than 4096 bytes"},
    };
    for (const auto& c : cases) {
        auto u = url_parse("https://" + c.host + "/");
        // Only the first 40 bytes of a host go into a message, since these hosts are tens of
        // kilobytes long.
        ASSERT_EQ(u.has_value(), c.hostname.has_value()) << c.host.substr(0, 40) << (u ? "" : u.error().text);
        if (u) {
            EXPECT_EQ(u->hostname(), *c.hostname) << c.host.substr(0, 40);
        } else {
            EXPECT_EQ(u.error().text, c.error) << c.host.substr(0, 40);
        }
    }
}

// Each ill-formed sequence becomes one U+FFFD, written as %EF%BF%BD: per the expected href, the
// path's two bytes give two replacements, the query's two bytes give one, and the fragment's
// single byte gives one.
TEST(Url, IllFormedUtf8BecomesReplacementCharacters) {
    auto u = url_parse("https://a.example/\xff\xc3?\xe2\x82#\x80");
    ASSERT_TRUE(u.has_value());
    EXPECT_EQ(u->href(), "https://a.example/%EF%BF%BD%EF%BF%BD?%EF%BF%BD#%EF%BF%BD");
}

}  // namespace
