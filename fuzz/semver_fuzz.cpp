// Fuzzes semantic versions: a text that parses prints back to itself, and
// the order is consistent with equality and antisymmetric.
#include <compare>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Two versions from one input: split at the first NUL byte.
    const auto cut = text.find('\0');
    const std::string_view first = text.substr(0, cut);
    auto a = platform::version_parse(first);
    if (a && platform::version_to_string(*a) != first) std::abort();
    if (cut == std::string_view::npos) return 0;
    auto b = platform::version_parse(text.substr(cut + 1));
    if (!a || !b) return 0;
    const auto ab = platform::version_order(*a, *b);
    const auto ba = platform::version_order(*b, *a);
    if ((ab == 0) != (*a == *b)) std::abort();
    if ((ab < 0) != (ba > 0)) std::abort();
    if (platform::version_precedence(*a, *b) != 0 && platform::version_precedence(*a, *b) != ab) std::abort();
    return 0;
}
