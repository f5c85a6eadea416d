/*
 * Verifies minisign-style signatures with libsodium. prepare decodes the Base64-wrapped key and
 * signature files and checks their line layout, algorithm bytes and matching key ids. It then
 * stores the key, signature, global signature and trusted comment, and starts a fresh BLAKE2b
 * state. For a prehashed signature the caller feeds the data through update before calling finish.
 * finish checks the Ed25519 signature over the data or its digest, then checks the global
 * signature over the signature plus the trusted comment, and update_verify_signature runs these
 * same steps over a buffer already in memory.
 */
#include "platform/update/signature.h"

#include <fmt/format.h>

#include <vector>

#include "platform/text.h"
#include "platform/updater.h"

namespace platform::update_detail {
namespace {

constexpr std::string_view ERR_BASE64 = "invalid Base64 text: standard alphabet with canonical padding expected";
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";
// Both layouts start with two algorithm bytes and an eight-byte key id, followed by a 32-byte
// public key or a 64-byte signature.
constexpr std::size_t KEY_BYTES = 2 + 8 + 32;
constexpr std::size_t SIG_BYTES = 2 + 8 + 64;

// sodium_init runs once and its result is cached, so a failed start makes every later prepare fail
// too.
bool sodium_ready() {
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Strict Base64: the standard alphabet, padding required, nothing left over
// and no stray bits in the last character.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
    // Allows three bytes per four characters plus slack, so eight characters get room for nine
    // bytes. Decoding fails unless it consumes the whole text, so embedded whitespace or trailing
    // characters are rejected.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(len);
    return out;
}

}  // namespace

namespace {

// The outer layer: Base64 of a whole minisign file, which must be text.
Result<std::string> decode_file_text(std::string_view b64) {
    auto bytes = base64_decode(b64);
    if (!bytes) return fail(std::string(ERR_BASE64));
    std::string text(bytes->begin(), bytes->end());
    if (!utf8_is_valid(text)) return fail(fmt::format(fmt::runtime(ERR_SIGNATURE_TEXT), b64));
    return text;
}

// Splits on LF and drops one CR before it; a final newline adds no empty line, so "a\nb\n" gives
// two lines while "a\n\nb" gives three.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

Error encoding_error() { return Error{std::string(ERR_MINISIGN_ENCODING)}; }

}  // namespace

Result<SignatureCheck> SignatureCheck::prepare(std::string_view signature_text, std::string_view public_key_text) {
    if (!sodium_ready()) return fail(std::string(ERR_VERIFY_FAILED));
    auto key_text = decode_file_text(public_key_text);
    if (!key_text) return std::unexpected(key_text.error());
    auto key_lines = lines_of(*key_text);
    // The key file must be exactly an untrusted comment line followed by one Base64 line.
    if (key_lines.size() != 2 || !key_lines[0].starts_with(UNTRUSTED_PREFIX)) return std::unexpected(encoding_error());
    auto key = base64_decode(key_lines[1]);
    if (!key || key->size() != KEY_BYTES) return std::unexpected(encoding_error());
    // Only algorithm bytes "Ed" or "ED" are accepted; the same test is applied again to the
    // signature below.
    if ((*key)[0] != 'E' || ((*key)[1] != 'd' && (*key)[1] != 'D'))
        return fail(std::string(ERR_UNSUPPORTED_ALGORITHM));

    auto sig_text = decode_file_text(signature_text);
    if (!sig_text) return std::unexpected(sig_text.error());
    auto sig_lines = lines_of(*sig_text);
    if (sig_lines.size() != 4 || !sig_lines[0].starts_with(UNTRUSTED_PREFIX) ||
        !sig_lines[2].starts_with(TRUSTED_PREFIX))
        return std::unexpected(encoding_error());
    auto sig = base64_decode(sig_lines[1]);
    auto global = base64_decode(sig_lines[3]);
    if (!sig || sig->size() != SIG_BYTES || !global || global->size() != 64) return std::unexpected(encoding_error());
    if ((*sig)[0] != 'E' || ((*sig)[1] != 'd' && (*sig)[1] != 'D'))
        return fail(std::string(ERR_UNSUPPORTED_ALGORITHM));
    // The signature's key id in bytes 2 to 9 must equal the key's, so a signature made with
    // another key fails before any cryptography runs.
    if (!std::equal(sig->begin() + 2, sig->begin() + 10, key->begin() + 2))
        return fail(std::string(ERR_KEY_MISMATCH));

    SignatureCheck check;
    // 'D' marks a signature over the 64-byte BLAKE2b digest of the data rather than over the data
    // itself.
    check.prehashed_ = (*sig)[1] == 'D';
    std::copy(key->begin() + 10, key->end(), check.public_key_.begin());
    std::copy(sig->begin() + 10, sig->end(), check.signature_.begin());
    std::copy(global->begin(), global->end(), check.global_signature_.begin());
    check.trusted_comment_ = std::string(sig_lines[2].substr(TRUSTED_PREFIX.size()));
    crypto_generichash_blake2b_init(&check.hash_, nullptr, 0, crypto_generichash_blake2b_BYTES_MAX);
    return check;
}

void SignatureCheck::update(std::span<const std::uint8_t> chunk) {
    crypto_generichash_blake2b_update(&hash_, chunk.data(), chunk.size());
}

// For a prehashed signature, data is ignored: the digest comes only from chunks given to update,
// and the hash state is finalized here.
Status SignatureCheck::finish(std::span<const std::uint8_t> data) {
    bool good;
    if (prehashed_) {
        std::array<std::uint8_t, crypto_generichash_blake2b_BYTES_MAX> digest{};
        crypto_generichash_blake2b_final(&hash_, digest.data(), digest.size());
        good = crypto_sign_verify_detached(signature_.data(), digest.data(), digest.size(), public_key_.data()) == 0;
    } else {
        good = crypto_sign_verify_detached(signature_.data(), data.data(), data.size(), public_key_.data()) == 0;
    }
    std::vector<std::uint8_t> global_message(signature_.begin(), signature_.end());
    global_message.insert(global_message.end(), trusted_comment_.begin(), trusted_comment_.end());
    // The global signature is checked only when the first check passed; both failures give the
    // same message.
    good = good && crypto_sign_verify_detached(global_signature_.data(), global_message.data(),
                                               global_message.size(), public_key_.data()) == 0;
    if (!good) return fail(std::string(ERR_VERIFY_FAILED));
    return ok();
}

}  // namespace platform::update_detail

namespace platform {

// For a prehashed signature, the whole buffer is hashed in one update call before finish.
Status update_verify_signature(std::span<const std::uint8_t> data, std::string_view signature_text,
                               std::string_view public_key_text) {
    auto check = update_detail::SignatureCheck::prepare(signature_text, public_key_text);
    if (!check) return std::unexpected(check.error());
    if (check->prehashed()) check->update(data);
    return check->finish(data);
}

}  // namespace platform
