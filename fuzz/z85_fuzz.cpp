// Fuzzes Z85: a text that decodes encodes back to itself, and any bytes
// (cut to a multiple of four) survive a round trip.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "platform/z85.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto bytes = platform::z85_decode(text)) {
        auto again = platform::z85_encode(*bytes);
        if (!again || *again != text) std::abort();
    }
    const std::span<const std::uint8_t> whole(data, size - size % 4);
    auto encoded = platform::z85_encode(whole);
    if (!encoded) std::abort();
    auto decoded = platform::z85_decode(*encoded);
    if (!decoded || !std::equal(decoded->begin(), decoded->end(), whole.begin(), whole.end())) std::abort();
    return 0;
}
