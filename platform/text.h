// Text encodings: UTF-8 <-> UTF-16 (little-endian bytes as the registry and
// Win32 store them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The one UTF-8 decoder. The sequence at text[i] (i < text.size()): its code
// point and length. An ill-formed sequence (overlong, a surrogate, past
// U+10FFFF, cut short) is U+FFFD over its maximal subpart, at least one byte,
// and not valid.
struct Utf8Sequence {
    char32_t code_point;
    std::size_t length;
    bool valid;
};
Utf8Sequence utf8_decode(std::string_view text, std::size_t i);
// Whether the whole text is well-formed UTF-8.
bool utf8_is_valid(std::string_view text);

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
