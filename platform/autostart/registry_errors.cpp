#include <fmt/format.h>

#include "platform/registry.h"

namespace platform::registry {

namespace {
constexpr std::uint32_t ERROR_INVALID_DATA = 13;
}

std::string error_message(std::uint32_t code) {
    switch (code) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_DATA: return "The data is invalid.";
    default: return fmt::format("Unknown error {:#010x}", code);
    }
}

std::int32_t hresult_from_win32(std::uint32_t code) {
    if (static_cast<std::int32_t>(code) <= 0) return static_cast<std::int32_t>(code);
    return static_cast<std::int32_t>((code & 0xFFFFu) | 0x80070000u);
}

std::string error_text(std::uint32_t code) {
    return fmt::format("{} (os error {})", error_message(code), hresult_from_win32(code));
}

}  // namespace platform::registry
