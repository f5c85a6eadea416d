// Fuzzes the window-state file's reader: any bytes are read without a crash,
// and every accepted text survives a write and a second read with equal
// records, whose printing is then stable.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/window_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = platform::window_state_parse(text);
    if (!table) return 0;
    const std::string printed = platform::window_state_print(*table);
    auto again = platform::window_state_parse(printed);
    if (!again || *again != *table) std::abort();
    if (platform::window_state_print(*again) != printed) std::abort();
    return 0;
}
