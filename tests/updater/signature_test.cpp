// Minisign signatures made by the command-line tool, checked by the update
// service.
#include <gtest/gtest.h>

#include "platform/updater.h"
#include "tests/updater/update_fixture.h"

namespace {

using namespace update_test;
using platform::update_verify_signature;

// A view over the string's own storage, with nothing copied; it is valid only while that string
// lives, as the named strings passed here do.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Making each key pair runs the minisign tool, so two are made once for the whole suite and
// deleted with their folders at its end. Each test gets its own folder for packages.
class Signatures : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        key = new MinisignKey;
        other = new MinisignKey;
    }
    static void TearDownTestSuite() {
        delete key;
        delete other;
    }
    static MinisignKey* key;
    static MinisignKey* other;
    TempDir dir;
};
MinisignKey* Signatures::key = nullptr;
MinisignKey* Signatures::other = nullptr;

TEST_F(Signatures, PrehashedAndLegacyPackagesVerify) {
    // Checks the default prehashed signature and the legacy one made with -l.
    for (bool legacy : {false, true}) {
        std::string package = "MZ package bytes " + std::string(100000, 'x');
        write_file(dir / "pkg", package);
        auto sig = key->sign(dir / "pkg", legacy);
        EXPECT_TRUE(update_verify_signature(bytes(package), sig, key->pubkey())) << "legacy=" << legacy;

        std::string changed = package;
        // The package is 17 + 100000 = 100017 bytes, so byte 50008, an 'x', becomes 'y'.
        changed[changed.size() / 2] ^= 1;
        auto bad = update_verify_signature(bytes(changed), sig, key->pubkey());
        ASSERT_FALSE(bad);
        EXPECT_EQ(bad.error().text, "The signature verification failed");

        // A key other than the signer's gets its own message rather than a failed check.
        auto wrong_key = update_verify_signature(bytes(package), sig, other->pubkey());
        ASSERT_FALSE(wrong_key);
        EXPECT_EQ(wrong_key.error().text, "The signature was created with a different key than the one provided");
    }
}

TEST_F(Signatures, EmptyPackageVerifies) {
    write_file(dir / "empty", "");
    EXPECT_TRUE(update_verify_signature({}, key->sign(dir / "empty"), key->pubkey()));
}

// Rewrites one line of the signature file and re-encodes it.
std::string edit_line(const std::string& sig_b64, int line, const std::function<std::string(std::string)>& edit) {
    // The decoded bytes are never longer than the Base64 text, so its size bounds the buffer. The
    // .minisig lines are indexed from 0: 1 is the signature and 2 the trusted comment. Every line
    // is written back with a trailing newline before re-encoding.
    std::vector<std::uint8_t> raw(sig_b64.size());
    std::size_t len = 0;
    sodium_base642bin(raw.data(), raw.size(), sig_b64.data(), sig_b64.size(), nullptr, &len, nullptr,
                      sodium_base64_VARIANT_ORIGINAL);
    std::string text(raw.begin(), raw.begin() + len);
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);) lines.push_back(l);
    lines[line] = edit(lines[line]);
    std::string out;
    for (auto& l : lines) out += l + "\n";
    return base64(out);
}

TEST_F(Signatures, TamperedOrMalformedDataIsRefused) {
    const std::string package = "D0CF package";
    write_file(dir / "pkg", package);
    const auto sig = key->sign(dir / "pkg");
    const auto pub = key->pubkey();
    auto decode_line = [](const std::string& line) {
        std::vector<std::uint8_t> raw(line.size());
        std::size_t len = 0;
        sodium_base642bin(raw.data(), raw.size(), line.data(), line.size(), nullptr, &len, nullptr,
                          sodium_base64_VARIANT_ORIGINAL);
        raw.resize(len);
        return raw;
    };
    // The first two decoded bytes of the signature line name the algorithm. "Ed" is legacy, so
    // claiming it for a prehashed signature reaches the check and fails there, while "Xd" is
    // unknown.
    auto with_algorithm = [&](std::string alg) {
        return edit_line(sig, 1, [&](std::string line) {
            auto raw = decode_line(line);
            raw[0] = alg[0];
            raw[1] = alg[1];
            return base64(std::string(raw.begin(), raw.end()));
        });
    };
    struct Case { std::string name, signature, pubkey, error; };
    // The trusted comment is covered by the signature, so changing it fails verification. Lines
    // that cannot be parsed give the encoding message. The outer text must use the standard
    // alphabet with exact padding, so dropping its last character or putting '_' first is refused
    // before any parsing.
    const Case cases[] = {
        {"trusted comment changed", edit_line(sig, 2, [](std::string l) { return l + "!"; }), pub,
         "The signature verification failed"},
        {"unknown algorithm", with_algorithm("Xd"), pub, "This signature algorithm is not supported by this implementation"},
        {"legacy claimed for a prehashed signature", with_algorithm("Ed"), pub, "The signature verification failed"},
        {"signature line not Base64", edit_line(sig, 1, [](std::string) { return "***"; }), pub,
         "Invalid encoding in minisign data"},
        {"signature line too short", edit_line(sig, 1, [](std::string) { return base64("EDabcdefgh"); }), pub,
         "Invalid encoding in minisign data"},
        {"missing trusted comment", edit_line(sig, 2, [](std::string) { return "comment: x"; }), pub,
         "Invalid encoding in minisign data"},
        {"key line not a key", sig, base64("untrusted comment: k\nRWQ=\n"), "Invalid encoding in minisign data"},
        {"outer Base64 cut short", sig.substr(0, sig.size() - 1), pub,
         "invalid Base64 text: standard alphabet with canonical padding expected"},
        {"outer Base64 with another alphabet", std::string(sig).replace(0, 1, "_"), pub,
         "invalid Base64 text: standard alphabet with canonical padding expected"},
    };
    for (const auto& c : cases) {
        auto r = update_verify_signature(bytes(package), c.signature, c.pubkey);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error().text, c.error) << c.name;
    }
    // Decoded bytes that are not text get the signature-text message.
    const std::string binary = base64("\xff\xfe\x00 not text");
    auto r = update_verify_signature(bytes(package), binary, pub);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text.find("`" + binary + "`"), std::string::npos) << r.error().text;
    EXPECT_NE(r.error().text.find("minisign"), std::string::npos) << r.error().text;
}

}  // namespace
