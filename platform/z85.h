// Z85, the Base-85 encoding of ZeroMQ RFC 32: every four bytes, read as one
// big-endian 32-bit number, become five characters of the Z85 alphabet,
// most significant digit first. Pure; safe on any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace platform {

// The input length must be a multiple of 4.
Result<std::string> z85_encode(std::span<const std::uint8_t> bytes);
// The text length must be a multiple of 5, every character from the
// alphabet, and every group of five at most 0xFFFFFFFF.
Result<std::vector<std::uint8_t>> z85_decode(std::string_view text);

}  // namespace platform
