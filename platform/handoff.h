// The payloads of a later launch's hand-off to the running instance. Both
// kinds carry a working directory and a list of arguments as UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Working directory, then a 0x00 byte before every argument; no terminator.
inline constexpr std::uint64_t HANDOFF_KIND_NUL_LIST = 0x607;
// Text up to the first 0x00 byte, pieces separated by "|".
inline constexpr std::uint64_t HANDOFF_KIND_BAR_TEXT = 0x606;
inline constexpr char HANDOFF_BAR_SEPARATOR = '|';

struct Handoff {
    std::string working_dir;
    std::vector<std::string> args;  // argument 0 (the program path) first
    bool operator==(const Handoff&) const = default;
};

// The payload of kind HANDOFF_KIND_NUL_LIST. Invalid UTF-8 in the inputs
// becomes U+FFFD, so the payload is always valid UTF-8.
std::vector<std::uint8_t> handoff_encode(std::string_view working_dir, const std::vector<std::string>& args);
// The same from the system's UTF-16 texts (Windows); an unpaired surrogate
// becomes U+FFFD.
std::vector<std::uint8_t> handoff_encode(std::u16string_view working_dir, const std::vector<std::u16string>& args);

// Decodes a received payload: none for a kind other than the two above. A
// null data pointer counts as empty text; an empty text gives an empty
// directory and no arguments; empty pieces are kept; invalid UTF-8 becomes
// U+FFFD per invalid sequence.
std::optional<Handoff> handoff_decode(std::uint64_t kind, const std::uint8_t* data, std::size_t size);

}  // namespace platform
