// Fuzzes label globs: the input is a pattern, optionally followed by a NUL
// and a label. Compiling never fails without a reason, and a compiled
// pattern always matches its own text with the wildcards taken literally
// when it has none.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/glob.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    const std::string_view pattern = all.substr(0, nul);
    const std::string_view label = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    auto g = platform::Glob::compile(pattern);
    if (!g) {
        if (g.error().text.empty()) std::abort();
        return 0;
    }
    (void)g->matches(label);
    if (pattern.find_first_of("*?[\\") == std::string_view::npos && !g->matches(pattern)) std::abort();
    return 0;
}
