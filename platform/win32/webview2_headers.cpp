// The answer headers of a request to the IPC origin as the engine takes
// them: one raw header block.
#include "platform/win32/webview2_view.h"

namespace platform::win32 {

std::string webview2_header_block(const HeaderMap& headers) {
    std::string block;
    for (const HttpHeader& h : headers) {
        auto breaks = [](const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; };
        if (h.name.empty() || h.name.find(':') != std::string::npos || breaks(h.name) || breaks(h.value)) continue;
        if (!block.empty()) block += "\r\n";
        block += h.name + ": " + h.value;
    }
    return block;
}

}  // namespace platform::win32
