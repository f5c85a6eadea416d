// Inside the URL pattern compiler: the tokenizer, the pattern-string parser,
// the constructor-string parser, the component canonicalisers and the
// compiled components. Only platform/pattern/*.cpp include this.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/pattern/regexp.h"
#include "platform/text.h"
#include "platform/url_pattern.h"

namespace platform::pattern {

// Error texts of the compiler and the canonicalisers.
namespace text {
inline constexpr std::string_view trailing_backslash = "pattern ends with a backslash at position {}";
inline constexpr std::string_view missing_name = "missing parameter name at position {}";
inline constexpr std::string_view invalid_regexp_group = "invalid regular expression group at position {}";
inline constexpr std::string_view unbalanced_regexp_group = "unbalanced regular expression group at position {}";
inline constexpr std::string_view empty_regexp_group = "empty regular expression group at position {}";
inline constexpr std::string_view regexp_too_deep = "regular expression group nested too deeply at position {}";
inline constexpr std::string_view unexpected_token = "unexpected {} in pattern at position {}";
inline constexpr std::string_view duplicate_name = "duplicate parameter name '{}'";
inline constexpr std::string_view bad_regexp = "invalid regular expression '{}': {}";
inline constexpr std::string_view component_too_long = "pattern component longer than {} bytes";
inline constexpr std::string_view missing_protocol = "a relative pattern needs a base URL";
inline constexpr std::string_view bad_base_url = "invalid base URL '{}': {}";
inline constexpr std::string_view bad_protocol = "invalid protocol '{}'";
inline constexpr std::string_view bad_hostname = "invalid hostname '{}'";
inline constexpr std::string_view bad_ipv6 = "invalid IPv6 hostname '{}'";
inline constexpr std::string_view bad_port = "invalid port '{}'";
inline constexpr std::string_view bad_pathname = "invalid pathname '{}'";
}  // namespace text

void append_utf8(std::string& out, char32_t c);
// The first code point of a UTF-8 text, or none when it is empty.
std::optional<char32_t> first_code_point(std::string_view s);
std::optional<char32_t> last_code_point(std::string_view s);

bool is_valid_name_code_point(char32_t c, bool first);

// ---- tokenizer ----------------------------------------------------------

enum class TokenType { open, close, regexp, name, chr, escaped_char, other_modifier, asterisk, end, invalid_char };
enum class TokenizePolicy { strict, lenient };

struct Token {
    TokenType type;
    std::size_t index;     // code point index in the input
    std::u32string value;
};

// Regular-expression groups may nest this deep; deeper nesting is refused so
// that compiling the expression stays within a bounded stack.
inline constexpr int max_regexp_group_depth = 256;

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy);

// ---- pattern strings ----------------------------------------------------

enum class PartType { fixed_text, regexp, segment_wildcard, full_wildcard };
enum class Modifier { none, optional, zero_or_more, one_or_more };

struct Part {
    PartType type = PartType::fixed_text;
    std::string value;  // fixed text, or the regular expression of a regexp part
    Modifier modifier = Modifier::none;
    std::string name, prefix, suffix;
};

struct Options {
    std::optional<char32_t> delimiter;
    std::optional<char32_t> prefix;
    bool ignore_case = false;
};
inline constexpr Options default_options{};
inline constexpr Options hostname_options{U'.', std::nullopt, false};
inline constexpr Options pathname_options{U'/', U'/', false};

inline constexpr std::string_view full_wildcard_regexp = ".*";

using EncodingCallback = Result<std::string> (*)(std::string_view);

Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const Options& options,
                                               EncodingCallback encode);
std::string segment_wildcard_regexp(const Options& options);
std::string escape_regexp_string(std::string_view s);
std::string escape_pattern_string(std::string_view s);
std::string_view modifier_text(Modifier m);
// "^...$" and the group names, in order.
std::pair<std::string, std::vector<std::string>> generate_regexp(const std::vector<Part>& parts, const Options& options);
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options);

// ---- canonicalisers (one per component) --------------------------------

Result<std::string> canonicalize_protocol(std::string_view value);
Result<std::string> canonicalize_username(std::string_view value);
Result<std::string> canonicalize_password(std::string_view value);
Result<std::string> canonicalize_hostname(std::string_view value, std::optional<std::string_view> protocol);
Result<std::string> canonicalize_hostname_any(std::string_view value);  // no protocol known
Result<std::string> canonicalize_ipv6_hostname(std::string_view value);
Result<std::string> canonicalize_port(std::string_view value, std::optional<std::string_view> protocol);
Result<std::string> canonicalize_port_any(std::string_view value);  // no protocol known
Result<std::string> canonicalize_pathname(std::string_view value);
Result<std::string> canonicalize_opaque_pathname(std::string_view value);
Result<std::string> canonicalize_search(std::string_view value);
Result<std::string> canonicalize_hash(std::string_view value);

bool is_special_scheme(std::string_view scheme);
std::optional<std::string_view> default_port(std::string_view scheme);

// ---- components ---------------------------------------------------------

struct Component {
    enum class Kind { any, exact, regexp };
    std::string pattern_string;
    std::vector<std::string> names;
    bool has_regexp_groups = false;
    Kind kind = Kind::regexp;
    std::string exact;        // Kind::exact: the only text that matches
    bool ignore_case = false;
    std::optional<Regexp> regexp;  // Kind::regexp

    // Group values of a match, or none when the input does not match.
    std::optional<std::vector<std::optional<std::string>>> match(std::string_view input) const;
};

// Longer pattern components are refused before any work on them: the
// longest URL the parser takes.
inline constexpr std::size_t max_component_length = std::size_t{2} << 20;

Result<Component> compile_component(std::string_view input, EncodingCallback encode, const Options& options);
bool matches_special_scheme(const Component& protocol);

// ---- constructor strings ------------------------------------------------

Result<UrlPatternInit> parse_constructor_string(std::string_view input);

}  // namespace platform::pattern
