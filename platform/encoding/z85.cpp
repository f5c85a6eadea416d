/*
 * Encodes bytes as Z85 text and decodes it back. Each 4 bytes are read as a big-endian 32-bit
 * number and written as 5 base-85 digits from the alphabet, most significant first. Decoding
 * reverses this, looking each character up in a 256-entry table built at compile time. There is no
 * padding: lengths that are not multiples of 4 or 5 fail, and every error quotes the bad length or
 * the position.
 */
#include "platform/z85.h"

#include <array>

#include <fmt/format.h>

namespace platform {

namespace {

constexpr std::string_view alphabet =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
static_assert(alphabet.size() == 85);

constexpr std::string_view bad_encode_length = "Z85 input length {} is not a multiple of 4";
constexpr std::string_view bad_decode_length = "Z85 text length {} is not a multiple of 5";
constexpr std::string_view bad_character = "invalid Z85 character at position {}";
constexpr std::string_view bad_group = "Z85 group at position {} exceeds 32 bits";

// Maps each byte value to its alphabet index and every other byte to -1, so decoding rejects any
// character outside the alphabet with one lookup.
constexpr std::array<std::int8_t, 256> make_digits() {
    std::array<std::int8_t, 256> d{};
    d.fill(-1);
    for (std::size_t i = 0; i < alphabet.size(); ++i) d[static_cast<unsigned char>(alphabet[i])] = static_cast<std::int8_t>(i);
    return d;
}
constexpr auto digits = make_digits();

}  // namespace

Result<std::string> z85_encode(std::span<const std::uint8_t> bytes) {
    // Empty input passes this check and gives an empty string.
    if (bytes.size() % 4 != 0) return fail(fmt::format(fmt::runtime(bad_encode_length), bytes.size()));
    std::string out;
    out.reserve(bytes.size() / 4 * 5);
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t value = (std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                              (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]};
        char group[5];
        // Digits are filled from the end, least significant first. For example, value 85 gives
        // digits 0,0,0,1,0, which is "00010".
        for (int k = 4; k >= 0; --k) {
            group[k] = alphabet[value % 85];
            value /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

Result<std::vector<std::uint8_t>> z85_decode(std::string_view text) {
    // Empty text passes this check and decodes to an empty vector.
    if (text.size() % 5 != 0) return fail(fmt::format(fmt::runtime(bad_decode_length), text.size()));
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 5 * 4);
    for (std::size_t i = 0; i < text.size(); i += 5) {
        // Held in 64 bits because five digits reach 85^5-1 = 4437053124, above 2^32-1. Groups
        // above 2^32-1 are rejected below rather than wrapped.
        std::uint64_t value = 0;
        for (std::size_t k = 0; k < 5; ++k) {
            const int d = digits[static_cast<unsigned char>(text[i + k])];
            if (d < 0) return fail(fmt::format(fmt::runtime(bad_character), i + k));
            value = value * 85 + static_cast<std::uint64_t>(d);
        }
        if (value > 0xFFFFFFFFu) return fail(fmt::format(fmt::runtime(bad_group), i));
        // Writes the bytes big-endian with shifts 24, 16, 8 and 0; the cast keeps the low 8 bits
        // of each.
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
    return out;
}

}  // namespace platform
