// Fuzzes the update manifest rules on manifest texts: reading, interpreting,
// choosing a platform entry and the publication date never misbehave, and a
// date read is a valid point in time.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/json.h"
#include "platform/updater.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The date parser alone, on the raw text.
    if (auto t = platform::rfc3339_parse(text); t && t->nanoseconds >= 1'000'000'000u) std::abort();

    auto json = platform::parse_json(text);
    if (!json) return 0;
    auto manifest = platform::manifest_interpret(*json);
    if (!manifest) return 0;
    if (manifest->pub_date && manifest->pub_date->nanoseconds >= 1'000'000'000u) std::abort();
    if (!manifest->platforms && !manifest->fallback) std::abort();
    // With no "platforms" the top-level entry serves every platform.
    for (const std::string& marker : {platform::bundle_type_marker(), std::string("unknown")}) {
        auto entry = platform::manifest_entry_for(*manifest, platform::platform_keys(marker));
        if (!entry && !manifest->platforms) std::abort();
    }
    return 0;
}
