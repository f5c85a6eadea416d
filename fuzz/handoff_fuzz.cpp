// Fuzzes the hand-off payload decoder: the first byte picks the kind, the
// rest is the payload. Every piece comes out as valid UTF-8 and a decoded
// NUL list encodes back to the same bytes when the input was valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/handoff.h"
#include "platform/text.h"

namespace {

bool valid(const std::string& s) { return platform::utf32_to_utf8(platform::utf8_to_utf32(s)) == s; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint64_t kinds[] = {platform::HANDOFF_KIND_NUL_LIST, platform::HANDOFF_KIND_BAR_TEXT, 0x605};
    const std::uint64_t kind = kinds[data[0] % 3];
    const std::uint8_t* payload = data + 1;
    const std::size_t length = size - 1;
    auto decoded = platform::handoff_decode(kind, payload, length);
    if (kind == 0x605) {
        if (decoded) std::abort();
        return 0;
    }
    if (!decoded) std::abort();
    if (!valid(decoded->working_dir)) std::abort();
    for (const auto& a : decoded->args)
        if (!valid(a)) std::abort();
    if (kind == platform::HANDOFF_KIND_NUL_LIST) {
        std::string raw(reinterpret_cast<const char*>(payload), length);
        auto again = platform::handoff_encode(decoded->working_dir, decoded->args);
        if (valid(raw) && std::string(again.begin(), again.end()) != raw) std::abort();
    }
    return 0;
}
