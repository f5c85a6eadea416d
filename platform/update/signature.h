// Minisign signatures: the public key and signature files as the update
// service receives them (Base64 of the whole file text), checked in one go or
// with the package hashed while it arrives.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::update_detail {

class SignatureCheck {
public:
    // Decodes and parses both texts and compares their key identifiers.
    static Result<SignatureCheck> prepare(std::string_view signature_text, std::string_view public_key_text);

    bool prehashed() const { return prehashed_; }
    // Feeds the package's bytes in order (prehashed signatures only).
    void update(std::span<const std::uint8_t> chunk);
    // Checks the package signature over the bytes fed (prehashed) or over
    // data (legacy), then the global signature over the trusted comment.
    Status finish(std::span<const std::uint8_t> data);

private:
    bool prehashed_ = false;
    std::array<std::uint8_t, 32> public_key_{};
    std::array<std::uint8_t, 64> signature_{};
    std::array<std::uint8_t, 64> global_signature_{};
    std::string trusted_comment_;
    crypto_generichash_blake2b_state hash_{};
};

}  // namespace platform::update_detail
