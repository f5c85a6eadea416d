// Fuzzes the URL pattern compiler and matcher. The input is a pattern text,
// optionally followed by a NUL and a URL to match. The pattern is compiled
// as a constructor string, as a pathname, as a hostname and by the
// capability rule; each compiled pattern is matched against fixed URLs and
// the given one. Inputs are bounded so that one run stays short: matching is
// polynomial in pattern and input length, not linear. Counted repetition
// ("a{300}") inside a regular-expression group multiplies the expression's
// states up to the standard library's limit, where matching is slow but
// bounded; such patterns are left out so that the run explores the rest.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/url_pattern.h"

namespace {

constexpr std::size_t max_pattern = 384;
constexpr std::size_t max_input = 384;

void exercise(const platform::Result<platform::UrlPattern>& p, std::string_view url) {
    if (!p) {
        if (p.error().text.empty()) std::abort();  // a failure always says why
        return;
    }
    (void)p->has_regexp_groups();
    for (std::string_view fixed : {"https://example.com/a/b?c=d#e", "data:text/plain,x"}) {
        if (auto r = p->exec(fixed)) {
            if (r->protocol.input.empty()) std::abort();
        }
    }
    (void)p->test(url);
    (void)p->test(url, std::string_view("https://example.com/base/"));
    (void)p->test(platform::UrlPatternInit{.hostname = std::string(url), .pathname = std::string(url)});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = all.find('\0');
    std::string_view pattern = all.substr(0, nul);
    std::string_view url = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    if (pattern.size() > max_pattern || url.size() > max_input) return 0;
    for (std::size_t i = 0; i + 1 < pattern.size(); ++i)
        if (pattern[i] == '{' && pattern[i + 1] >= '0' && pattern[i + 1] <= '9') return 0;

    exercise(platform::UrlPattern::create(pattern, std::nullopt, {.ignore_case = (size & 1) != 0}), url);
    exercise(platform::UrlPattern::create(pattern, std::string_view("https://example.com/")), url);
    exercise(platform::UrlPattern::create(platform::UrlPatternInit{.pathname = std::string(pattern)}), url);
    exercise(platform::UrlPattern::create(platform::UrlPatternInit{.hostname = std::string(pattern)}), url);
    exercise(platform::remote_url_pattern_compile(pattern), url);
    (void)platform::url_pattern_parse_constructor_string(pattern);
    return 0;
}
