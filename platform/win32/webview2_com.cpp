// Failed engine calls as error values.
#include <fmt/format.h>

#include "platform/win32/webview2_com.h"

namespace platform::win32 {

namespace {
constexpr std::string_view CALL_FAILED = "{} failed (HRESULT 0x{:08X})";
}

Error hresult_error(std::string_view what, HRESULT hr) {
    return Error{fmt::format(fmt::runtime(CALL_FAILED), what, static_cast<std::uint32_t>(hr))};
}

}  // namespace platform::win32
