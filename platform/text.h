// Text encodings: UTF-8 <-> UTF-16 (little-endian bytes as the registry and
// Win32 store them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// UTF-8 to UTF-16 code units; invalid sequences become U+FFFD.
std::u16string utf8_to_utf16(std::string_view text);
// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf16_to_utf8_lossy(std::u16string_view text);
// UTF-16 to UTF-8; none when the text holds an unpaired surrogate.
std::optional<std::string> utf16_to_utf8(std::u16string_view text);

// UTF-8 to code points; invalid sequences become U+FFFD.
std::u32string utf8_to_utf32(std::string_view text);
// Code points to UTF-8.
std::string utf32_to_utf8(std::u32string_view text);

// Little-endian bytes of the code units, plus one NUL unit when asked.
std::vector<std::uint8_t> utf16_le_bytes(std::u16string_view text, bool nul_terminated);
// Code units from little-endian bytes (an odd last byte is dropped).
std::u16string utf16_from_le_bytes(const std::vector<std::uint8_t>& bytes);

}  // namespace platform
