// The update service's fixed rules: manifest reading, platform keys,
// endpoint variables, dates and status texts.
#include <gtest/gtest.h>

#include "platform/json.h"
#include "platform/updater.h"

namespace {

using namespace platform;
using nlohmann::json;

// The full marker text for the MSI variant; the tests compare it whole against the built-in marker
// and use it to derive platform keys.
const std::string MSI_MARKER = "QUILLO-BUNDLE-KIND:MSI";

TEST(BundleMarker, BuiltInCopyIsTheMsiVariant) {
    EXPECT_EQ(bundle_type_marker(), MSI_MARKER);
    // Keys come most specific first, so a manifest that offers both entries is answered with the
    // MSI-specific one.
    EXPECT_EQ(platform_keys(bundle_type_marker()), (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
}

TEST(BundleMarker, VariantsNameTheirKeysAndValues) {
    struct Case { std::string marker, value; std::vector<std::string> keys; };
    // Each known marker maps to its value and a value-specific key ahead of the generic
    // "windows-x86_64"; any other text gives "unknown" and the generic key alone.
    const Case cases[] = {
        {"QUILLO-BUNDLE-KIND:MSI", "msi", {"windows-x86_64-msi", "windows-x86_64"}},
        {"QUILLO-BUNDLE-KIND:NSS", "nsis", {"windows-x86_64-nsis", "windows-x86_64"}},
        {"QUILLO-BUNDLE-KIND:DEB", "deb", {"windows-x86_64-deb", "windows-x86_64"}},
        {"QUILLO-BUNDLE-KIND:RPM", "rpm", {"windows-x86_64-rpm", "windows-x86_64"}},
        {"QUILLO-BUNDLE-KIND:APP", "appimage", {"windows-x86_64-appimage", "windows-x86_64"}},
        {"QUILLO-BUNDLE-KIND:msi", "unknown", {"windows-x86_64"}},   // the whole text is compared
        {"QUILLO-BUNDLE-KIND:MSIX", "unknown", {"windows-x86_64"}},
        {"MSI", "unknown", {"windows-x86_64"}},
        {"", "unknown", {"windows-x86_64"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bundle_type_value(c.marker), c.value) << c.marker;
        EXPECT_EQ(platform_keys(c.marker), c.keys) << c.marker;
    }
}

TEST(EndpointSubstitution, FillsBothBraceFormsAndEncodesTheVersion) {
    struct Case { std::string endpoint, version, bundle, expected; };
    // Placeholders are filled in both the path and the query, as often as they occur, and only in
    // their exact lower-case spelling.
    const Case cases[] = {
        {"https://h.example/releases/latest.json", "1.47.0", "msi", "https://h.example/releases/latest.json"},
        {"https://h.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}.json", "1.47.0", "msi",
         "https://h.example/windows/x86_64/1.47.0/msi.json"},
        {"https://h.example/u?t={{target}}&a={{arch}}&v={{current_version}}&b={{bundle_type}}", "1.47.0", "nsis",
         "https://h.example/u?t=windows&a=x86_64&v=1.47.0&b=nsis"},
        {"https://h.example/{{current_version}}?v={{current_version}}", "1.0.0+build.5", "msi",
         "https://h.example/1.0.0%2Bbuild.5?v=1.0.0%2Bbuild.5"},
        {"https://h.example/{{target}}{{target}}", "1.0.0", "msi", "https://h.example/windowswindows"},
        {"https://h.example/{{Target}}", "1.0.0", "msi", "https://h.example/%7B%7BTarget%7D%7D"},  // exact case only
    };
    for (const auto& c : cases) {
        auto endpoint = url_parse(c.endpoint);
        ASSERT_TRUE(endpoint) << c.endpoint;
        auto out = endpoint_substitute(*endpoint, c.version, c.bundle);
        ASSERT_TRUE(out) << c.endpoint << ": " << out.error().text;
        EXPECT_EQ(out->href(), c.expected) << c.endpoint;
    }
}

// Uses EXPECT rather than ASSERT because the helper returns a value; when no entry is found it
// returns a default Entry, so the caller's comparison fails.
ReleaseManifest::Entry entry_of(const json& manifest, const std::vector<std::string>& keys) {
    auto m = manifest_interpret(manifest);
    EXPECT_TRUE(m) << manifest.dump() << ": " << (m ? "" : m.error().text);
    auto e = manifest_entry_for(*m, keys);
    EXPECT_TRUE(e) << manifest.dump() << ": " << (e ? "" : e.error().text);
    return e ? *e : ReleaseManifest::Entry{};
}

TEST(Manifest, ChoosesTheFirstPlatformKeyPresent) {
    const auto keys = platform_keys(MSI_MARKER);
    const json both = {{"version", "1.48.0"},
                       {"platforms",
                        {{"windows-x86_64", {{"url", "https://h.example/plain.msi"}, {"signature", "plain"}}},
                         {"windows-x86_64-msi", {{"url", "https://h.example/msi.msi"}, {"signature", "msi"}}}}}};
    // Both keys are present but the MSI entry wins, because the choice follows the order of the
    // keys list rather than the order in the manifest.
    EXPECT_EQ(entry_of(both, keys).signature, "msi");
    const json plain_only = {{"version", "1.48.0"},
                             {"platforms", {{"windows-x86_64", {{"url", "https://h.example/p.msi"}, {"signature", "p"}}}}}};
    EXPECT_EQ(entry_of(plain_only, keys).url.href(), "https://h.example/p.msi");
    // Without "platforms" the top-level pair serves every key.
    const json top = {{"version", "1.48.0"}, {"url", "https://h.example/top.msi"}, {"signature", "top"}};
    EXPECT_EQ(entry_of(top, keys).signature, "top");
    EXPECT_EQ(entry_of(top, {"anything"}).signature, "top");
    // With "platforms" the top-level pair is ignored.
    json ignored = plain_only;
    ignored["url"] = "https://h.example/top.msi";
    ignored["signature"] = "top";
    EXPECT_EQ(entry_of(ignored, keys).signature, "p");
}

TEST(Manifest, NoMatchingKeyNamesTheKeysTried) {
    const json m = {{"version", "0.1.0"},
                    {"platforms", {{"linux-x86_64", {{"url", "https://h.example/a"}, {"signature", "s"}}}}}};
    auto parsed = manifest_interpret(m);
    ASSERT_TRUE(parsed);
    auto e = manifest_entry_for(*parsed, platform_keys(MSI_MARKER));
    ASSERT_FALSE(e);
    // The error lists the keys in the order they were tried.
    EXPECT_EQ(e.error().text,
              "None of the fallback platforms `[\"windows-x86_64-msi\", \"windows-x86_64\"]` were found in the "
              "response `platforms` object");
}

TEST(Manifest, ReadsVersionNotesAndDate) {
    struct Case { json manifest; std::string version; std::optional<std::string> notes; std::optional<std::int64_t> date; };
    const std::string u = "https://h.example/p", s = "sig";
    // Every leading "v" is stripped ("vvv2.0.0-rc.1+b7" gives "2.0.0-rc.1+b7"), "name" stands in
    // for "version", null notes and pub_date count as absent, and unknown fields are ignored.
    const Case cases[] = {
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}}, "1.48.0", {}, {}},
        {{{"version", "v1.48.0"}, {"url", u}, {"signature", s}}, "1.48.0", {}, {}},
        {{{"version", "vvv2.0.0-rc.1+b7"}, {"url", u}, {"signature", s}}, "2.0.0-rc.1+b7", {}, {}},
        {{{"name", "1.48.0"}, {"url", u}, {"signature", s}}, "1.48.0", {}, {}},
        {{{"version", "1.48.0"}, {"notes", "Fixes"}, {"pub_date", "2026-01-01T10:00:00Z"}, {"url", u}, {"signature", s}},
         "1.48.0", "Fixes", 1767261600},
        {{{"version", "1.48.0"}, {"pub_date", "2026-01-01T12:30:00+02:30"}, {"url", u}, {"signature", s}},
         "1.48.0", {}, 1767261600},
        {{{"version", "1.48.0"}, {"pub_date", "0000-01-01T00:00:00Z"}, {"url", u}, {"signature", s}},
         "1.48.0", {}, -62167219200},
        {{{"version", "1.48.0"}, {"pub_date", "9999-12-31T23:59:59Z"}, {"url", u}, {"signature", s}},
         "1.48.0", {}, 253402300799},
        {{{"version", "1.48.0"}, {"notes", nullptr}, {"pub_date", nullptr}, {"url", u}, {"signature", s},
          {"unknown", 1}}, "1.48.0", {}, {}},
    };
    for (const auto& c : cases) {
        auto m = manifest_interpret(c.manifest);
        ASSERT_TRUE(m) << c.manifest.dump() << ": " << m.error().text;
        EXPECT_EQ(version_to_string(m->version), c.version);
        EXPECT_EQ(m->notes, c.notes);
        if (c.date) {
            ASSERT_TRUE(m->pub_date);
            EXPECT_EQ(m->pub_date->seconds.time_since_epoch().count(), *c.date);
        } else {
            EXPECT_FALSE(m->pub_date);
        }
    }
}

// Manifest texts as the check reads them: the text ends at its length, and a
// large "platforms" map reads in one pass.
TEST(Manifest, TextsAreReadWholeAndStrictly) {
    const std::string entry = R"({"url": "https://h.example/p", "signature": "sig"})";
    std::string many = R"({"version": "1.48.0", "platforms": {)";
    // 20000 unrelated platform keys come before the one that matches, so the text is large but
    // must still be read in one pass and the Windows entry found.
    for (int i = 0; i < 20000; ++i) many += "\"linux-" + std::to_string(i) + "\": " + entry + ",";
    many += "\"windows-x86_64\": " + entry + "}}";
    struct Case {
        std::string text;
        std::string error;  // empty: interpreted
    } cases[] = {
        {many, ""},
        {R"({"version": "1.48.0", "url": "https://h.example/p", "signature": "sig"})", ""},
        {std::string(R"({"version": "1.48.0", "url": "https://h.example/p", "signature": "sig"})") + '\0',
         "a NUL byte at offset 71 is not JSON"},
        {R"({"version": "1.48.0", "version": "1.49.0", "url": "https://h.example/p", "signature": "sig"})",
         "duplicate key \"version\""},
    };
    for (const auto& c : cases) {
        auto value = parse_json(c.text);
        if (!c.error.empty()) {
            ASSERT_FALSE(value) << c.text.substr(0, 80);
            EXPECT_EQ(value.error().text, c.error);
            continue;
        }
        ASSERT_TRUE(value) << value.error().text;
        auto m = manifest_interpret(*value);
        ASSERT_TRUE(m) << m.error().text;
        auto chosen = manifest_entry_for(*m, platform_keys(bundle_type_marker()));
        ASSERT_TRUE(chosen) << chosen.error().text;
        EXPECT_EQ(chosen->url.href(), "https://h.example/p");
    }
}

TEST(Manifest, RefusesWithTheReadersTexts) {
    const std::string u = "https://h.example/p", s = "sig";
    struct Case { json manifest; std::string error; };
    const Case cases[] = {
        {{{"url", u}, {"signature", s}}, "missing field `version`"},
        {{{"version", "1.48.0"}, {"name", "1.48.0"}, {"url", u}, {"signature", s}}, "duplicate field `version`"},
        {{{"version", 148}, {"url", u}, {"signature", s}}, "invalid type: integer `148`, expected a string"},
        {{{"version", "1.48"}, {"url", u}, {"signature", s}}, "invalid semantic version \"1.48\": expected major.minor.patch"},
        {{{"version", "1.48.0"}, {"signature", s}}, "the `url` field was not set on the updater response"},
        {{{"version", "1.48.0"}, {"url", u}}, "the `signature` field was not set on the updater response"},
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}, {"pub_date", "2026-01-01"}},
         "invalid value for `pub_date`: premature end of input"},
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}, {"pub_date", "2026-02-30T00:00:00Z"}},
         "invalid value for `pub_date`: input is out of range"},
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}, {"pub_date", "2026-01-01T00:00:00"}},
         "invalid value for `pub_date`: premature end of input"},
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}, {"pub_date", "2026-01-01X00:00:00Z"}},
         "invalid value for `pub_date`: input contains invalid characters"},
        {{{"version", "1.48.0"}, {"url", u}, {"signature", s}, {"notes", true}}, "invalid type: boolean `true`, expected a string"},
        {{{"version", "1.48.0"}, {"platforms", json::array()}}, "invalid type: sequence, expected a map"},
        {{{"version", "1.48.0"}, {"platforms", {{"windows-x86_64", {{"url", u}}}}}}, "missing field `signature`"},
        {{{"version", "1.48.0"}, {"platforms", {{"windows-x86_64", {{"signature", s}}}}}}, "missing field `url`"},
        {json::array(), "invalid type: sequence, expected a release manifest object"},
    };
    for (const auto& c : cases) {
        auto m = manifest_interpret(c.manifest);
        ASSERT_FALSE(m) << c.manifest.dump();
        EXPECT_EQ(m.error().text, c.error) << c.manifest.dump();
    }
}

TEST(Rfc3339, AcceptsTheFormsOfTheStandard) {
    struct Case { std::string text; std::int64_t unix_s; std::uint32_t ns; };
    // Lower-case "t" and "z" and a space separator are accepted, and offsets are subtracted, so
    // 01:00 at +01:00 gives 0.
    const Case cases[] = {
        {"1970-01-01T00:00:00Z", 0, 0},
        {"1970-01-01t00:00:00z", 0, 0},
        {"1970-01-01 00:00:01Z", 1, 0},
        {"1970-01-01T00:00:00.5Z", 0, 500'000'000},
        {"1970-01-01T00:00:00.123456789Z", 0, 123'456'789},
        {"1970-01-01T00:00:00.1234567891234Z", 0, 123'456'789},
        {"1970-01-01T01:00:00+01:00", 0, 0},
        {"1969-12-31T23:00:00-01:00", 0, 0},
        {"2024-02-29T00:00:00Z", 1709164800, 0},
        {"2016-12-31T23:59:60Z", 1483228800, 0},
        // The whole range of the standard, beyond what a signed 64-bit
        // count of nanoseconds holds (1677 to 2262).
        {"0000-01-01T00:00:00Z", -62167219200, 0},
        {"0000-01-01T00:00:00+23:59", -62167219200 - 86340, 0},
        {"1677-09-21T00:12:43.145224191Z", -9223372037, 145'224'191},
        {"2262-04-11T23:47:16.854775808Z", 9223372036, 854'775'808},
        {"9999-12-31T23:59:59.999999999Z", 253402300799, 999'999'999},
        {"9999-12-31T23:59:59-23:59", 253402300799 + 86340, 0},
    };
    for (const auto& c : cases) {
        auto t = rfc3339_parse(c.text);
        ASSERT_TRUE(t) << c.text << ": " << t.error().text;
        EXPECT_EQ(t->seconds.time_since_epoch().count(), c.unix_s) << c.text;
        EXPECT_EQ(t->nanoseconds, c.ns) << c.text;
    }
    // Each of these is refused: a non-leap 29 February, month 13, hour 24, an empty fraction, an
    // offset without a colon, trailing text, empty input, five-digit or negative years, and month
    // 00.
    for (std::string bad : {"2023-02-29T00:00:00Z", "2026-13-01T00:00:00Z", "2026-01-01T24:00:00Z",
                            "2026-01-01T00:00:00.Z", "2026-01-01T00:00:00+0100", "2026-01-01T00:00:00Z ", "",
                            "10000-01-01T00:00:00Z", "-0001-01-01T00:00:00Z", "0000-00-01T00:00:00Z"})
        EXPECT_FALSE(rfc3339_parse(bad)) << bad;
}

TEST(HttpStatus, StandardReasonOrUnknown) {
    EXPECT_EQ(http_status_text(404), "404 Not Found");
    EXPECT_EQ(http_status_text(500), "500 Internal Server Error");
    // 418 has a standard reason text, unlike 599, which falls back to "<unknown status code>".
    EXPECT_EQ(http_status_text(418), "418 I'm a teapot");
    EXPECT_EQ(http_status_text(599), "599 <unknown status code>");
}

TEST(Settings, RefusesAnEndpointThatIsNotHttps) {
    const nlohmann::ordered_json insecure = {{"endpoints", {"http://h.example/latest.json"}}, {"pubkey", "k"}};
    auto s = updater_settings_parse(insecure);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "The configured updater endpoint must use a secure protocol like `https`.");
    // Setting dangerousInsecureTransportProtocol to true lets the same http endpoint through.
    auto allowed = insecure;
    allowed["dangerousInsecureTransportProtocol"] = true;
    EXPECT_TRUE(updater_settings_parse(allowed));
    const nlohmann::ordered_json secure = {{"endpoints", {"https://h.example/latest.json"}}, {"pubkey", "k"},
                                           {"windows", {{"installMode", "quiet"}, {"installerArgs", {"/X"}}}}};
    auto ok = updater_settings_parse(secure);
    ASSERT_TRUE(ok) << ok.error().text;
    EXPECT_EQ(ok->install_mode, InstallMode::Quiet);
    EXPECT_EQ(ok->installer_args, std::vector<std::string>{"/X"});
    // Settings without "pubkey" are refused.
    EXPECT_FALSE(updater_settings_parse({{"endpoints", {"https://h.example/"}}}));  // no key
}

TEST(Settings, StallTimeoutIsWholeSecondsWithMinutesByDefault) {
    const nlohmann::ordered_json base = {{"endpoints", {"https://h.example/latest.json"}}, {"pubkey", "k"}};
    auto s = updater_settings_parse(base);
    ASSERT_TRUE(s);
    // With no stallTimeout given, the default is 180 seconds, which is three minutes.
    EXPECT_EQ(s->stall_timeout, std::chrono::seconds(180));
    auto shortened = base;
    shortened["stallTimeout"] = 2;
    s = updater_settings_parse(shortened);
    ASSERT_TRUE(s) << s.error().text;
    EXPECT_EQ(s->stall_timeout, std::chrono::seconds(2));
    // Zero, negative, fractional and string values are refused, and so is 86401, one second past
    // the 86400 seconds of a day; all of them share one error text.
    for (const nlohmann::ordered_json& bad : {nlohmann::ordered_json(0), nlohmann::ordered_json(-5),
                                             nlohmann::ordered_json(1.5), nlohmann::ordered_json("2"),
                                             nlohmann::ordered_json(86401)}) {
        auto refused = base;
        refused["stallTimeout"] = bad;
        s = updater_settings_parse(refused);
        ASSERT_FALSE(s) << bad.dump();
        EXPECT_EQ(s.error().text, "`stallTimeout` must be a number of seconds from 1 to 86400");
    }
}

}  // namespace
