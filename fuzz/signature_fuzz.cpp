// Fuzzes the minisign signature parser: the input is the text of a
// signature file, checked against a fixed key over fixed data. Nothing it
// holds may crash the parser, and nothing made without the secret key may
// verify.
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/update/signature.h"

namespace {

std::string base64(const std::uint8_t* bytes, std::size_t size) {
    std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating NUL
    return out;
}

// The Base64 text of a public-key file whose key identifier is all zero
// bits but one, so that signatures with a key identifier of 0...01 reach
// the cryptographic checks.
const std::string& public_key_text() {
    static const std::string text = [] {
        if (sodium_init() < 0) std::abort();
        std::array<std::uint8_t, crypto_sign_SEEDBYTES> seed{};
        std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> pk{};
        std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> sk{};
        crypto_sign_seed_keypair(pk.data(), sk.data(), seed.data());
        std::array<std::uint8_t, 42> line{'E', 'd', 1, 0, 0, 0, 0, 0, 0, 0};
        std::copy(pk.begin(), pk.end(), line.begin() + 10);
        std::string file = "untrusted comment: fuzz key\n" + base64(line.data(), line.size()) + "\n";
        return base64(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using platform::update_detail::SignatureCheck;
    static const std::string key = public_key_text();
    static constexpr std::string_view package = "package bytes";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(package.data());

    // The input as the signature file's text, and as its Base64 text.
    const std::string encoded = base64(data, size);
    const std::string_view raw(reinterpret_cast<const char*>(data), size);
    for (std::string_view signature : {std::string_view(encoded), raw}) {
        auto check = SignatureCheck::prepare(signature, key);
        if (!check) continue;
        if (check->prehashed()) check->update({bytes, package.size()});
        if (check->finish({bytes, package.size()})) std::abort();
    }
    return 0;
}
