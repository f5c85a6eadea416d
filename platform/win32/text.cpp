// Text at the system's edge: the portable UTF-8 text becomes the system's
// UTF-16 (wchar_t is a 16-bit unit on this platform) and back; the system's
// error texts; the module and its window classes.
#include <fmt/format.h>

#include "platform/text.h"
#include "platform/win32/win32_backend.h"

namespace platform::win32 {

// The conversions below copy units one for one between std::wstring and std::u16string, which is
// only correct while both element types are 16 bits wide; this check fails the build otherwise.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

// The result ends with no terminator of its own beyond the wstring's, so c_str() on it can go
// straight to a wide Windows call.
std::wstring wide(std::string_view text) {
    std::u16string units = utf8_to_utf16(text);
    return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view text) {
    std::u16string units(text.begin(), text.end());
    return utf16_to_utf8_lossy(units);
}

// FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the text and write its address through
// the buffer argument, hence the cast of &buffer; n counts the wchar_t written, without the
// terminator.
std::string system_message(DWORD code) {
    wchar_t* buffer = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                 FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string message;
    if (n && buffer) message = narrow(std::wstring_view(buffer, n));
    // The system allocates that buffer with LocalAlloc, so it is released with LocalFree, and only
    // when it was set.
    if (buffer) LocalFree(buffer);
    // System texts end in a line break: "Access is denied.\r\n" comes out as "Access is denied.",
    // and a text of only breaks and spaces falls to "unknown error".
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' '))
        message.pop_back();
    if (message.empty()) message = "unknown error";
    return message;
}

// SYSTEM_ERROR is formatted at run time, so its placeholders are checked only here: the first
// takes the message, the second the numeric code.
std::string system_error_text(DWORD code) { return fmt::format(fmt::runtime(SYSTEM_ERROR), system_message(code), code); }

Error system_error(DWORD code) { return Error{system_error_text(code)}; }

HINSTANCE module() { return GetModuleHandleW(nullptr); }

// Size and instance are filled here so callers give only the procedure and class name; a class
// already registered counts as success, so a second window of the same class can be made.
Status register_class(WNDCLASSEXW wc) {
    wc.cbSize = sizeof wc;
    wc.hInstance = module();
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return std::unexpected(last_error());
    return ok();
}

// The pointer given as CreateWindowExW's last argument is stored in the window's user data when
// WM_NCCREATE arrives; later messages read it back. Messages sent before WM_NCCREATE find the user
// data still zero and get null, so callers must check.
void* window_record(HWND hwnd, UINT msg, LPARAM lparam) {
    if (msg == WM_NCCREATE) {
        void* record = reinterpret_cast<const CREATESTRUCTW*>(lparam)->lpCreateParams;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(record));
        return record;
    }
    return reinterpret_cast<void*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

}  // namespace platform::win32
