// Fuzzes the JSON reader: a value it reads prints and reads back to itself,
// and the one-member reader agrees with the whole reader wherever both read.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto whole = platform::parse_json(text);
    auto member = platform::json_top_level_string(text, "k");
    if (whole) {
        auto again = platform::parse_json(whole->dump());
        if (!again || *again != *whole) std::abort();
        // Whatever the whole reader takes, the one-member reader takes when
        // it is an object, with the same member.
        if (whole->is_object() != member.has_value()) std::abort();
        if (member) {
            auto k = platform::json_get(*whole, "k");
            bool is_string = k && k->is_string();
            if (is_string != member->has_value()) std::abort();
            if (is_string && k->get<std::string>() != **member) std::abort();
        }
    } else if (member) {
        // Only the rules that judge the whole value may refuse what the
        // one-member reader takes: repeated keys and nesting.
        const std::string& why = whole.error().text;
        if (why.find("duplicate key") == std::string::npos && why.find("nesting deeper") == std::string::npos)
            std::abort();
    }
    return 0;
}
