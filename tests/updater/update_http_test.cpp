// The update check and the package download against a local HTTPS server
// whose certificate authority only the test trusts.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

#include "platform/sim/update_sim.h"
#include "platform/update/http.h"
#include "platform/updater.h"
#include "tests/updater/update_fixture.h"

namespace {

using namespace update_test;
using namespace platform;

class UpdateHttp : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ca = new TestCa;
        key = new MinisignKey;
        other_key = new MinisignKey;
        server_ = new HttpsServer(*ca);
    }
    static void TearDownTestSuite() {
        delete ca;
        delete key;
        delete other_key;
        delete server_;
    }
    void SetUp() override {
        // Each test trusts the suite's certificate authority through this extra authority file,
        // and TearDown takes it away again, so a test that unsets it (as
        // TransportFailuresCarryTheClientsText does) cannot leave a later test without it.
        sim::set_extra_ca_file(ca->ca_file().string());
        // The server outlives single tests, so it is reset here; the exact request counts and
        // paths asserted below rely on each test starting from this reset state.
        server.reset();
    }
    void TearDown() override {
        sim::set_extra_ca_file(std::nullopt);
        // Dropping the hook releases the lambda that record_requests installed, together with its
        // shared vector and mutex, so one test's recorder never sees another test's requests.
        sim::set_update_request_hook({});
    }
    // Records the address of every request and redirect of the update service.
    std::shared_ptr<std::vector<std::string>> record_requests() {
        // The vector and the mutex are shared between the returned pointer and the hook's copies,
        // so the test can read what the hook appended and both stay alive until TearDown clears
        // the hook.
        auto seen = std::make_shared<std::vector<std::string>>();
        auto mutex = std::make_shared<std::mutex>();
        sim::set_update_request_hook([seen, mutex](const std::string& url) {
            // Appends are serialised under the shared mutex in case the hook is called from more
            // than one thread.
            std::lock_guard lock(*mutex);
            seen->push_back(url);
        });
        return seen;
    }

    // Each endpoint is dereferenced straight after url_parse, so callers must pass text that
    // parses; current version 1.47.0 is the baseline that the published 1.48.0 releases beat.
    Updater updater(std::vector<std::string> endpoints) const {
        Updater u;
        // Endpoints are tried in the order given here, which EndpointOrderAndStatuses depends on.
        for (const auto& e : endpoints) u.settings.endpoints.push_back(*url_parse(e));
        u.settings.pubkey = key->pubkey();
        u.current_version = *version_parse("1.47.0");
        u.product_name = "Quillo";
        return u;
    }
    // Publishes a signed package and a manifest that offers it.
    std::string publish(const std::string& version, const std::string& package, const MinisignKey& signer,
                        const std::string& manifest_path = "/releases/latest.json") {
        server.put("/pkg/app.msi", package);
        // The signature is made over the file exactly as the server stores it, so it covers the
        // bytes the download will receive.
        auto sig = signer.sign(server.root() / "pkg/app.msi");
        nlohmann::json m = {{"version", version},
                            {"notes", "notes"},
                            {"pub_date", "2026-01-01T00:00:00Z"},
                            {"platforms", {{"windows-x86_64-msi", {{"url", server.url("/pkg/app.msi")}, {"signature", sig}}}}}};
        // Every call rewrites /pkg/app.msi and the manifest path, so a later publish replaces an
        // earlier one.
        server.put(manifest_path, m.dump());
        return server.url(manifest_path);
    }

    static TestCa* ca;
    static MinisignKey* key;
    static MinisignKey* other_key;
    static HttpsServer* server_;
    // A per-test reference to the suite's server; it binds after SetUpTestSuite has created the
    // server, because fixture objects are built for each test.
    HttpsServer& server = *server_;
};
HttpsServer* UpdateHttp::server_ = nullptr;
TestCa* UpdateHttp::ca = nullptr;
MinisignKey* UpdateHttp::key = nullptr;
MinisignKey* UpdateHttp::other_key = nullptr;

// Turns the downloaded bytes into a string so they compare directly with the published package
// text.
std::string text_of(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

// The process's peak virtual size in bytes.
std::uint64_t peak_virtual_size() {
    // On systems without /proc this stream is empty and the function returns 0, so the growth
    // measured below is then 0.
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.starts_with("VmPeak:")) return std::stoull(line.substr(7)) * 1024;
    return 0;
}

TEST_F(UpdateHttp, NewerReleaseIsFoundDownloadedAndVerified) {
    const std::string package = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 an msi package";
    // The manifest's version carries a leading "v", which the check strips for version_text while
    // raw_manifest keeps it as published.
    auto endpoint = publish("v1.48.0", package, *key);
    auto release = update_check(updater({endpoint}));
    ASSERT_TRUE(release) << release.error().text;
    ASSERT_TRUE(release->has_value());
    const auto& r = **release;
    EXPECT_EQ(r.version_text, "1.48.0");
    EXPECT_EQ(r.current_version, "1.47.0");
    EXPECT_EQ(r.target, "windows-x86_64-msi");
    EXPECT_EQ(r.notes, "notes");
    EXPECT_TRUE(r.date);
    EXPECT_EQ(r.product_name, "Quillo");
    EXPECT_EQ(r.raw_manifest["version"], "v1.48.0");

    auto bytes = update_download(r);
    ASSERT_TRUE(bytes) << bytes.error().text;
    EXPECT_EQ(text_of(*bytes), package);

    auto requests = server.requests();
    // Exactly two requests are expected: one for the manifest, then one for the package, each with
    // its own Accept value.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["path"], "/releases/latest.json");
    EXPECT_EQ(requests[0]["headers"]["Accept"], "application/json");
    EXPECT_EQ(requests[0]["headers"]["User-Agent"], std::string(UPDATER_USER_AGENT));
    EXPECT_EQ(requests[1]["path"], "/pkg/app.msi");
    EXPECT_EQ(requests[1]["headers"]["Accept"], "application/octet-stream");
    EXPECT_EQ(requests[1]["headers"]["User-Agent"], std::string(UPDATER_USER_AGENT));
}

TEST_F(UpdateHttp, ConfiguredAcceptHeaderIsKept) {
    auto endpoint = publish("1.48.0", "MZ", *key);
    auto u = updater({endpoint});
    // A configured lower-case "accept" header must take the place of the default Accept on both
    // the manifest and the package request.
    u.headers = {{"accept", "text/plain"}};
    auto release = update_check(u);
    ASSERT_TRUE(release && *release);
    ASSERT_TRUE(update_download(**release));
    auto requests = server.requests();
    for (const auto& r : requests) EXPECT_EQ(r["headers"]["accept"], "text/plain") << r.dump();
}

TEST_F(UpdateHttp, NotNewerGivesNothing) {
    // Equal, pre-release (1.47.0-rc.1 sorts below 1.47.0) and older versions all succeed with an
    // empty result rather than an error.
    for (std::string version : {"1.47.0", "1.47.0-rc.1", "1.46.9"}) {
        // Each publish overwrites the same manifest, so every pass of the loop checks only its own
        // version.
        auto release = update_check(updater({publish(version, "MZ", *key)}));
        ASSERT_TRUE(release) << version << ": " << release.error().text;
        EXPECT_FALSE(release->has_value()) << version;
    }
}

TEST_F(UpdateHttp, EndpointOrderAndStatuses) {
    auto good = publish("1.48.0", "MZ", *key);
    // 500 goes on to the next endpoint.
    server.set_status("/a.json", 500);
    auto r = update_check(updater({server.url("/a.json"), good}));
    ASSERT_TRUE(r && *r) << (r ? "none" : r.error().text);
    // 204 ends the check at once, even with a later endpoint on offer.
    server.set_status("/none.json", 204);
    r = update_check(updater({server.url("/none.json"), good}));
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->has_value());
    // 500 and nothing else.
    r = update_check(updater({server.url("/a.json")}));
    ASSERT_FALSE(r);
    // When every endpoint only fails with a status, the result is this generic text rather than a
    // status-specific one.
    EXPECT_EQ(r.error().text, "Could not fetch a valid release JSON from the remote");
    // An invalid manifest's error survives a later 500.
    server.put("/bad.json", R"({"version":"1.48.0","signature":"s"})");
    r = update_check(updater({server.url("/bad.json"), server.url("/a.json")}));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "the `url` field was not set on the updater response");
    // ... and is cleared by a later good one.
    r = update_check(updater({server.url("/bad.json"), good}));
    ASSERT_TRUE(r && *r);
    // A body that is not JSON ends the check at once.
    server.put("/junk.json", "<html>");
    r = update_check(updater({server.url("/junk.json"), good}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("error decoding response body: ")) << r.error().text;
    // Duplicate keys are not JSON that the reader accepts.
    server.put("/dup.json", R"({"version":"1.48.0","version":"1.49.0","url":"https://x.example/","signature":"s"})");
    r = update_check(updater({server.url("/dup.json")}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("error decoding response body: ")) << r.error().text;
}

TEST_F(UpdateHttp, MissingPlatformFailsEvenForAnOlderRelease) {
    // Version 0.1.0 would not be newer than 1.47.0, yet the absent Windows key is still reported
    // as an error instead of giving no update.
    server.put("/old.json", nlohmann::json({{"version", "0.1.0"},
                                            {"platforms", {{"linux-x86_64", {{"url", server.url("/p")}, {"signature", "s"}}}}}})
                                .dump());
    auto r = update_check(updater({server.url("/old.json")}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("None of the fallback platforms")) << r.error().text;
}

TEST_F(UpdateHttp, VariablesAreFilledInTheRequest) {
    // The manifest is published at the path that the placeholders below must expand to: target
    // windows, arch x86_64, current version 1.47.0 and bundle type msi in the query.
    publish("1.48.0", "MZ", *key, "/windows/x86_64/1.47.0/latest.json");
    auto r = update_check(updater({server.url("/{{target}}/{{arch}}/{{current_version}}/latest.json?b={{bundle_type}}")}));
    ASSERT_TRUE(r && *r) << (r ? "none" : r.error().text);
    EXPECT_EQ(server.requests().at(0)["path"], "/windows/x86_64/1.47.0/latest.json?b=msi");
}

TEST_F(UpdateHttp, DownloadFailures) {
    const std::string package = "MZ the package";
    auto release = update_check(updater({publish("1.48.0", package, *key)}));
    ASSERT_TRUE(release && *release);
    auto r = **release;

    server.set_status("/pkg/app.msi", 404);
    auto got = update_download(r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "`Download request failed with status: 404 Not Found`");
    server.set_status("/pkg/app.msi", 599);
    got = update_download(r);
    ASSERT_FALSE(got);
    // A code without a standard reason, such as 599, still yields a message, with "<unknown status
    // code>" in place of the reason.
    EXPECT_EQ(got.error().text, "`Download request failed with status: 599 <unknown status code>`");
    // The status overrides are cleared, and the package is then put back, so the remaining cases
    // reach real file content.
    server.clear_routes();

    std::string changed = package;
    // Flipping the lowest bit of the last byte changes the package by one bit, which must be
    // enough to fail verification.
    changed.back() ^= 1;
    server.put("/pkg/app.msi", changed);
    got = update_download(r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "The signature verification failed");

    server.put("/pkg/app.msi", package);
    // The bytes are correct but signed with the second key, which produces a distinct error from a
    // plain verification failure.
    r.signature = other_key->sign(server.root() / "pkg/app.msi");
    got = update_download(r);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().text, "The signature was created with a different key than the one provided");
}

TEST_F(UpdateHttp, LegacySignatureOverTheWholePackage) {
    const std::string package = "MZ legacy";
    auto release = update_check(updater({publish("1.48.0", package, *key)}));
    ASSERT_TRUE(release && *release);
    auto r = **release;
    // The true flag asks the key for the legacy form of signature that the test name describes;
    // the download must accept it for the same bytes.
    r.signature = key->sign(server.root() / "pkg/app.msi", true);
    auto got = update_download(r);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_EQ(text_of(*got), package);
}

TEST_F(UpdateHttp, TransportFailuresCarryTheClientsText) {
    auto endpoint = publish("1.48.0", "MZ", *key);
    // A certificate authority that is not trusted.
    sim::set_extra_ca_file(std::nullopt);
    auto r = update_check(updater({endpoint}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("error sending request for url (" + endpoint + "): ")) << r.error().text;
    sim::set_extra_ca_file(ca->ca_file().string());
    // A host name that the certificate does not name.
    std::string by_other_name = endpoint;
    // The 9 characters of "localhost" are swapped for a loopback address that the certificate does
    // not name, so host verification fails even though the server is reachable.
    by_other_name.replace(by_other_name.find("localhost"), 9, "127.0.0.2");
    r = update_check(updater({by_other_name}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("error sending request for url (")) << r.error().text;
    // Nothing listening: the last error of the endpoints is reported.
    r = update_check(updater({"https://127.0.0.1:1/latest.json"}));
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().text.starts_with("error sending request for url (https://127.0.0.1:1/latest.json): "))
        << r.error().text;
}

// What the client trusts without the extra authority: the system's bundle
// of authorities, which must be where this system keeps it.
TEST(UpdateHttpClient, TrustsTheSystemsAuthoritiesByDefault) {
    // The handle owns the string that CURLINFO_CAINFO returns, so the bundle path is read while
    // the handle is alive.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    ASSERT_TRUE(curl);
    char* bundle = nullptr;
    curl_easy_getinfo(curl.get(), CURLINFO_CAINFO, &bundle);
    ASSERT_TRUE(bundle) << "the client has no default bundle of authorities";
    std::ifstream in(bundle);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A missing or unreadable file leaves the text empty, which also fails here.
    EXPECT_NE(text.find("-----BEGIN CERTIFICATE-----"), std::string::npos) << bundle << " holds no certificate";
}

TEST_F(UpdateHttp, ProxyComesFromTheEnvironment) {
    auto endpoint = publish("1.48.0", "MZ", *key);
    // A proxy on port 1 has nothing listening, so the first check fails without reaching the
    // server.
    update_test::set_env("HTTPS_PROXY", "http://127.0.0.1:1");
    auto r = update_check(updater({endpoint}));
    // NO_PROXY naming localhost makes the second check bypass the proxy, which shows the proxy
    // settings are read again for that check.
    update_test::set_env("NO_PROXY", "localhost");
    auto bypassed = update_check(updater({endpoint}));
    // The variables are unset before any assertion, so a failing ASSERT cannot leave them set for
    // later tests.
    update_test::unset_env("HTTPS_PROXY");
    update_test::unset_env("NO_PROXY");
    ASSERT_FALSE(r);
    // Only the bypassed check reached the server, which is why exactly one request is recorded.
    EXPECT_TRUE(server.requests().size() == 1u);
    EXPECT_TRUE(bypassed && *bypassed) << (bypassed ? "none" : bypassed.error().text);
}

TEST_F(UpdateHttp, RedirectsAreFollowedAndEachHopStaysOnTheLoopback) {
    auto endpoint = publish("1.48.0", "MZ", *key);
    auto seen = record_requests();
    // A redirect within https is followed, for the manifest and the package.
    server.redirect("/moved.json", "/releases/latest.json");
    server.put("/pkg/real.msi", "MZ");
    server.redirect("/pkg/app.msi", "/pkg/real.msi");
    auto release = update_check(updater({server.url("/moved.json")}));
    ASSERT_TRUE(release && *release) << (release ? "none" : release.error().text);
    auto bytes = update_download(**release);
    ASSERT_TRUE(bytes) << bytes.error().text;
    // The hook sees every hop in order: the requested manifest address, its redirect target, then
    // the package address and its redirect target.
    EXPECT_EQ(*seen, (std::vector<std::string>{server.url("/moved.json"), endpoint, server.url("/pkg/app.msi"),
                                               server.url("/pkg/real.msi")}));

    // A redirect that would leave the machine is answered without the network.
    seen->clear();
    server.redirect("/away.json", "https://updates.example/releases/latest.json");
    release = update_check(updater({server.url("/away.json")}));
    ASSERT_TRUE(release) << release.error().text;
    EXPECT_FALSE(release->has_value());
    EXPECT_EQ(*seen, (std::vector<std::string>{server.url("/away.json"), "https://updates.example/releases/latest.json"}));

    // A loop ends.
    server.redirect("/loop.json", "/loop.json");
    release = update_check(updater({server.url("/loop.json")}));
    ASSERT_FALSE(release);
    // A redirect to itself is followed until the client's limit of 10 redirects is passed, and the
    // client's text is reported after the URL.
    EXPECT_EQ(release.error().text, "error sending request for url (" + server.url("/loop.json") + "): more than 10 redirects");
}

TEST_F(UpdateHttp, AnExceptionOfTheSinkStopsTheTransferAndLeavesTheCall) {
    publish("1.48.0", "MZ", *key);
    using update_detail::HttpSink;
    // One sink throws from its first callable, which takes a long and a 64-bit integer; the other
    // throws from its byte-span callable; each must propagate the exception out of http_get.
    const HttpSink sinks[] = {
        {[](long, std::int64_t) -> bool { throw std::bad_alloc(); }, {}},
        {{}, [](std::span<const std::uint8_t>) -> bool { throw std::bad_alloc(); }},
    };
    for (const auto& sink : sinks) {
        EXPECT_THROW((void)update_detail::http_get({server.url("/releases/latest.json"), {}}, sink), std::bad_alloc);
    }
    // The client is whole afterwards.
    EXPECT_TRUE(update_check(updater({server.url("/releases/latest.json")})));
}

TEST_F(UpdateHttp, AnnouncedLengthIsOnlyAHint) {
    auto release = update_check(updater({publish("1.48.0", "MZ a package of forty-three bytes, no more.", *key)}));
    ASSERT_TRUE(release && *release);
    // The route announces a length of 8 GiB for a body of only a few dozen bytes, so the transfer
    // ends early and reading the body fails.
    server.route("/pkg/app.msi", {{"announce_length", std::uint64_t{8} << 30}});
    const auto before = peak_virtual_size();
    auto got = update_download(**release);
    const auto growth = peak_virtual_size() - before;
    ASSERT_FALSE(got);
    EXPECT_TRUE(got.error().text.starts_with("error reading response body for url (")) << got.error().text;
    // Growth below 1 GiB shows that the announced 8 GiB was not used to reserve memory before the
    // body arrived.
    EXPECT_LT(growth, std::uint64_t{1} << 30) << "peak virtual size grew by " << growth << " bytes";
}

}  // namespace
