// Fuzzes the URL parser: arbitrary bytes, with and without a base. Every
// accessor must stay inside the text form, and the text form must parse
// back to itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/url.h"

namespace {

void check(const platform::Url& u, std::string_view input) {
    std::size_t total = 0;
    for (std::string_view part : {u.scheme(), u.protocol(), u.username(), u.password(), u.hostname(), u.port_text(),
                                  u.pathname(), u.search(), u.hash(), u.host().value_or(""), u.query().value_or(""),
                                  u.fragment().value_or("")})
        total += part.size();
    (void)u.port();
    total += u.origin().size();
    if (total == 0) std::abort();  // at least the scheme is there

    auto again = platform::url_parse(u.href());
    if (!again || again->href() != u.href()) {
        std::fprintf(stderr, "[url_fuzz] not idempotent: input %.*s\n  first:  %s\n  second: %s\n",
                     static_cast<int>(input.size()), input.data(), u.href().c_str(),
                     again ? again->href().c_str() : again.error().text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const platform::Url base = *platform::url_parse("https://user:pw@example.com:8080/a/b/c?q#f");
    static const platform::Url file_base = *platform::url_parse("file:///C:/dir/file");
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const platform::Url* b : {static_cast<const platform::Url*>(nullptr), &base, &file_base}) {
        auto u = platform::url_parse(input, b);
        if (u) check(*u, input);
    }
    return 0;
}
