// The two link predicates over tables of URLs built from the build's own
// settings, so they hold for the production values and the test build's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "config/app_hosts.h"
#include "config/settings.h"
#include "platform/url.h"
#include "src/links.h"

namespace {

using config::APP_HOSTS;
using config::PAYMENT_DOMAIN;

platform::Url parse(const std::string& text) {
    auto url = platform::url_parse(text);
    EXPECT_TRUE(url) << text << ": " << (url ? "" : url.error().text);
    return url ? *url : platform::Url{};
}

std::string upper(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

struct Case {
    std::string url;
    bool app;    // is_app_url
    bool stays;  // stays_in_app
};

void check(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        auto url = parse(c.url);
        EXPECT_EQ(quillo::is_app_url(url), c.app) << c.url;
        EXPECT_EQ(quillo::stays_in_app(url), c.stays) << c.url;
    }
}

TEST(LinkPolicy, FrontEndHostIsAnAppHost) {
    auto front_end = parse(std::string(config::FRONTEND_ORIGIN));
    EXPECT_EQ(front_end.hostname(), APP_HOSTS[0]);
    EXPECT_TRUE(quillo::is_app_url(front_end));
    EXPECT_TRUE(quillo::stays_in_app(front_end));
}

TEST(LinkPolicy, AppHostUnderAnyPortUserPathQueryOrCase) {
    for (std::string_view h : APP_HOSTS) {
        check({
            {fmt::format("https://{}/", h), true, true},
            {fmt::format("https://{}:8443/notes/42?view=full#top", h), true, true},
            {fmt::format("https://user:secret@{}/", h), true, true},
            {fmt::format("http://{}/settings", h), true, true},
            {fmt::format("HTTPS://{}/Notes", upper(h)), true, true},
            // Other schemes on the same host are not the application, yet stay.
            {fmt::format("ftp://{}/file", h), false, true},
            {fmt::format("ws://{}/socket", h), false, true},
            {fmt::format("wss://{}/socket", h), false, true},
            {fmt::format("mailto:support@{}", h), false, false},
        });
    }
}

// A host that differs from an application host in any way is another site.
// The answers are written per kind of host: where the parser maps a variant
// back onto an IPv4 address (which keeps no trailing dot) it is the same
// host, and some variants of an address are no URL at all.
TEST(LinkPolicy, LookAlikeAppHostsLeave) {
    struct Variant {
        const char* format;
        std::optional<bool> of_domain, of_address;  // is_app_url and stays_in_app; none: not a URL
    };
    const Variant variants[] = {
        {"https://{}./", false, true},
        {"https://www.{}/", false, std::nullopt},
        {"https://{}.evil.example/", false, false},
        {"https://{}x/", false, false},
        {"https://x{}/", false, std::nullopt},
        {"https://{}-x.example/", false, false},
    };
    for (std::string_view h : APP_HOSTS) {
        const bool address = h.find_first_not_of("0123456789.") == std::string_view::npos;
        for (const Variant& v : variants) {
            const std::string text = fmt::format(fmt::runtime(v.format), h);
            const std::optional<bool> expected = address ? v.of_address : v.of_domain;
            auto url = platform::url_parse(text);
            ASSERT_EQ(url.has_value(), expected.has_value()) << text;
            if (!url) continue;
            EXPECT_EQ(quillo::is_app_url(*url), *expected) << text;
            EXPECT_EQ(quillo::stays_in_app(*url), *expected) << text;
        }
    }
}

TEST(LinkPolicy, PaymentDomainAndItsSubdomainsStay) {
    const auto p = PAYMENT_DOMAIN;
    check({
        {fmt::format("https://{}/checkout", p), false, true},
        {fmt::format("http://{}/", p), false, true},
        {fmt::format("https://checkout.{}/pay/cs_1", p), false, true},
        {fmt::format("https://a.b.c.{}/", p), false, true},
        {fmt::format("https://{}:444/", p), false, true},
        // Look-alikes: the domain without a dot before it, further labels
        // after it, a trailing dot.
        {fmt::format("https://evil{}/", p), false, false},
        {fmt::format("https://evil-{}/", p), false, false},
        {fmt::format("https://{}.evil.example/", p), false, false},
        {fmt::format("https://checkout.{}.evil.example/", p), false, false},
        {fmt::format("https://{}./", p), false, false},
        {fmt::format("https://{}x/", p), false, false},
    });
}

TEST(LinkPolicy, SchemesBesidesTheWebStayExceptMailAndPhone) {
    check({
        {"about:blank", false, true},
        {"data:text/html,<p>hi</p>", false, true},
        {fmt::format("blob:https://{}/0b9e2c7a-1f", APP_HOSTS[0]), false, true},
        {"file:///home/user/notes.txt", false, true},
        {"ftp://files.example.org/a", false, true},
        {"ws://chat.example.org/", false, true},
        {"mailto:someone@example.org?subject=Hi", false, false},
        {"MAILTO:someone@example.org", false, false},
        {"tel:+15551234567", false, false},
    });
}

TEST(LinkPolicy, OtherWebSitesLeave) {
    check({
        {"https://example.org/", false, false},
        {"http://example.org:8080/a?b#c", false, false},
        {"https://127.0.0.2/", false, false},
        {"http://[::1]/", false, false},
    });
}

}  // namespace
