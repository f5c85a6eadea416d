// The URL pattern regular expressions on the PCRE2 engine.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>

#include "platform/pattern/regexp.h"

namespace platform::pattern {

namespace {

// ECMAScript with the "u" flag: "$" only at the very end, a reference to an
// unset group matches the empty text,
// "\u{...}" escapes, Unicode case folding. Inputs that are not UTF-8 are
// matched rather than refused.
constexpr std::uint32_t COMPILE_OPTIONS = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY |
                                          PCRE2_MATCH_UNSET_BACKREF |
                                          PCRE2_NEVER_BACKSLASH_C;
constexpr std::uint32_t EXTRA_OPTIONS = PCRE2_EXTRA_ALT_BSUX;

// Bounds of one match: steps of the matcher, nested backtracking points and
// the heap they may take. Far above what a URL component needs.
constexpr std::uint32_t MATCH_LIMIT = 10'000'000;
constexpr std::uint32_t DEPTH_LIMIT = 1'000'000;
constexpr std::uint32_t HEAP_LIMIT_KIB = 64 * 1024;

constexpr std::string_view LONE_BRACKET = "lone ']' outside a character class";

// The engine's spelling of what ECMAScript writes differently: "[]" (never
// matches, which the engine mishandles under a quantifier), "[^]" (any
// character) and "[" inside a class (plain, where the engine would start a
// POSIX class name). A "]" outside a class is an error there, as in
// ECMAScript's Unicode mode, where the engine would take it as plain text.
Result<std::string> engine_spelling(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    bool in_class = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\\' && i + 1 < s.size()) {
            out.append(s.substr(i, 2));
            ++i;
        } else if (in_class) {
            if (c == ']') in_class = false;
            out += c == '[' ? "\\[" : std::string(1, c);
        } else if (c == '[' && s.substr(i, 2) == "[]") {
            out += "(?:(?!))";
            i += 1;
        } else if (c == '[' && s.substr(i, 3) == "[^]") {
            out += "[\\s\\S]";
            i += 2;
        } else if (c == ']') {
            return fail(std::string(LONE_BRACKET));
        } else {
            if (c == '[') {
                in_class = true;
                // A leading "^" belongs to the class's opening.
                if (s.substr(i, 2) == "[^") {
                    out += "[^";
                    ++i;
                    continue;
                }
            }
            out += c;
        }
    }
    return out;
}

std::string error_text(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    int n = pcre2_get_error_message(code, buffer.data(), buffer.size());
    if (n < 0) return "error " + std::to_string(code);
    return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
}

// The match limits, one context for the whole process: PCRE2 only reads a
// context while matching, so every thread may share it once it is set up.
// (Not one per thread: with mingw-w64's emulated thread-local storage, the
// destructor of a thread_local object can run after the storage was freed.)
pcre2_match_context* match_limits() {
    static pcre2_match_context* const context = [] {
        pcre2_match_context* c = pcre2_match_context_create(nullptr);
        if (c) {
            pcre2_set_match_limit(c, MATCH_LIMIT);
            pcre2_set_depth_limit(c, DEPTH_LIMIT);
            pcre2_set_heap_limit(c, HEAP_LIMIT_KIB);
        }
        return c;
    }();
    return context;
}

}  // namespace

struct Regexp::Code {
    explicit Code(pcre2_code* c) : code(c) {}
    Code(const Code&) = delete;
    Code& operator=(const Code&) = delete;
    ~Code() { pcre2_code_free(code); }
    pcre2_code* code;
};

Result<Regexp> Regexp::compile(std::string_view expression, bool ignore_case) {
    auto spelled = engine_spelling(expression);
    if (!spelled) return std::unexpected(spelled.error());
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    pcre2_set_compile_extra_options(context, EXTRA_OPTIONS);
    // "." stops at line breaks, as in ECMAScript (where U+2028 and U+2029
    // stop it too).
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(spelled->data()), spelled->size(),
                                     COMPILE_OPTIONS | (ignore_case ? PCRE2_CASELESS : 0), &error, &offset, context);
    pcre2_compile_context_free(context);
    if (!code) return fail(error_text(error));
    Regexp r;
    r.code_ = std::make_shared<const Code>(code);
    return r;
}

std::optional<std::vector<std::optional<std::string>>> Regexp::match_whole(std::string_view input) const {
    pcre2_match_context* limits = match_limits();
    if (!limits) return std::nullopt;
    std::unique_ptr<pcre2_match_data, void (*)(pcre2_match_data*)> data(
        pcre2_match_data_create_from_pattern(code_->code, nullptr), pcre2_match_data_free);
    if (!data) return std::nullopt;
    int rc = pcre2_match(code_->code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), 0,
                         PCRE2_ANCHORED | PCRE2_ENDANCHORED, data.get(), limits);
    // No match, and a match that would pass its bounds, both refuse.
    if (rc <= 0) return std::nullopt;
    std::uint32_t groups = 0;
    pcre2_pattern_info(code_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    std::vector<std::optional<std::string>> out;
    out.reserve(groups);
    for (std::uint32_t i = 1; i <= groups; ++i) {
        PCRE2_SIZE begin = ovector[2 * i], end = ovector[2 * i + 1];
        if (static_cast<int>(i) >= rc || begin == PCRE2_UNSET) out.emplace_back(std::nullopt);
        else out.emplace_back(std::string(input.substr(begin, end - begin)));
    }
    return out;
}

}  // namespace platform::pattern
