/*
 * Turns registry error codes into error texts: a fixed English message for the four known codes or
 * a hex fallback, followed by the code as an HRESULT.
 */
#include <fmt/format.h>

#include "platform/registry.h"

namespace platform::registry {

std::string error_message(RegError code) {
    switch (code) {
    case RegError::FileNotFound: return "The system cannot find the file specified.";
    case RegError::PathNotFound: return "The system cannot find the path specified.";
    case RegError::AccessDenied: return "Access is denied.";
    case RegError::InvalidData: return "The data is invalid.";
    }
    return fmt::format("Unknown error {:#010x}", static_cast<std::uint32_t>(code));
}

std::int32_t hresult_from_win32(RegError error) {
    const auto code = static_cast<std::uint32_t>(error);
    // Zero and codes with the top bit set pass through unchanged; a code of 5 becomes 0x80070005,
    // printed as -2147024891.
    if (static_cast<std::int32_t>(code) <= 0) return static_cast<std::int32_t>(code);
    return static_cast<std::int32_t>((code & 0xFFFFu) | 0x80070000u);
}

std::string error_text(RegError code) { return error_text(code, error_message(code)); }

std::string error_text(RegError code, const std::string& message) {
    return fmt::format("{} (os error {})", message, hresult_from_win32(code));
}

}  // namespace platform::registry
