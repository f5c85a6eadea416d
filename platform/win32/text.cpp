// Text at the system's edge: the portable UTF-8 text becomes the system's
// UTF-16 (wchar_t is a 16-bit unit on this platform) and back.
#include <fmt/format.h>

#include "platform/text.h"
#include "platform/win32/win32_backend.h"

namespace platform::win32 {

static_assert(sizeof(wchar_t) == sizeof(char16_t));

std::wstring wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
    std::u16string units(text.begin(), text.end());
    return utf16_to_utf8_lossy(units);
}

std::string system_error_text(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (n && buffer) message = narrow(std::wstring_view(buffer, n));
    if (buffer) LocalFree(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "unknown error";
    return fmt::format(fmt::runtime(SYSTEM_ERROR), message, code);
}

Error system_error(DWORD code) { return Error{system_error_text(code)}; }

HINSTANCE module() { return GetModuleHandleW(nullptr); }

}  // namespace platform::win32
