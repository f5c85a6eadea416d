// The tokenizer and the pattern-string parser, and the two ways back out of
// a part list: the regular expression with its group names, and the
// normalised pattern string.
#include <unordered_set>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "platform/pattern/url_pattern_detail.h"

namespace platform::pattern {

// ---- UTF-8 --------------------------------------------------------------

void append_utf8(std::string& out, char32_t c) { out += utf32_to_utf8(std::u32string_view(&c, 1)); }

// Decodes at most the first four bytes, enough for one code point, and returns the first code
// point decoded.
std::optional<char32_t> first_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    // A code point is at most four bytes.
    return utf8_to_utf32(s.substr(0, std::min<std::size_t>(4, s.size())))[0];
}

// Steps back over UTF-8 continuation bytes (10xxxxxx), at most three, to the lead byte of the last
// code point, then decodes only that tail.
std::optional<char32_t> last_code_point(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t start = s.size() - 1;
    while (start > 0 && s.size() - start < 4 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    return utf8_to_utf32(s.substr(start)).back();
}

// Name characters follow the Unicode identifier properties through ICU, with '$' and '_' always
// allowed and ZWNJ and ZWJ allowed after the first; digits are not ID_Start, so a name never
// begins with one.
bool is_valid_name_code_point(char32_t c, bool first) {
    if (c == U'$' || c == U'_') return true;
    if (first) return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_START);
    if (c == U'\u200C' || c == U'\u200D') return true;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ID_CONTINUE);
}

// ---- tokenizer ----------------------------------------------------------

namespace {

bool is_ascii(char32_t c) { return c < 0x80; }

// Scans the code points once, one token per syntax element and an end token last. index_ is where
// the current token begins, next_ the read position and cp_ the code point just read; add records
// a token starting at index_ and moves index_ on.
class Tokenizer {
public:
    Tokenizer(std::u32string_view input, TokenizePolicy policy) : input_(input), policy_(policy) {}

    Result<std::vector<Token>> run() {
        while (index_ < input_.size()) {
            seek_and_next(index_);
            if (cp_ == U'*') {
                add_default(TokenType::asterisk);
            } else if (cp_ == U'+' || cp_ == U'?') {
                add_default(TokenType::other_modifier);
            } else if (cp_ == U'\\') {
                // A backslash as the last code point escapes nothing; in lenient mode it becomes
                // an invalid_char token holding only the backslash.
                if (index_ == input_.size() - 1) {
                    if (auto s = error(next_, index_, text::trailing_backslash); !s) return std::unexpected(s.error());
                    continue;
                }
                // The token's value is the escaped code point alone, while its index stays at the
                // backslash.
                const std::size_t escaped = next_;
                next();
                add(TokenType::escaped_char, next_, escaped, next_ - escaped);
            } else if (cp_ == U'{') {
                add_default(TokenType::open);
            } else if (cp_ == U'}') {
                add_default(TokenType::close);
            } else if (cp_ == U':') {
                if (auto s = name(); !s) return std::unexpected(s.error());
            } else if (cp_ == U'(') {
                if (auto s = regexp(); !s) return std::unexpected(s.error());
            } else {
                add_default(TokenType::chr);
            }
        }
        add(TokenType::end, index_, index_, 0);
        return std::move(tokens_);
    }

private:
    void next() { cp_ = input_[next_++]; }
    void seek_and_next(std::size_t position) {
        next_ = position;
        next();
    }
    // next_position is where the next token starts, which can differ from where reading stopped;
    // the value is a slice that may leave out delimiters such as ':' or the parentheses.
    void add(TokenType type, std::size_t next_position, std::size_t value_position, std::size_t value_length) {
        tokens_.push_back(Token{type, index_, std::u32string(input_.substr(value_position, value_length))});
        index_ = next_position;
    }
    void add_default(TokenType type) { add(type, next_, index_, next_ - index_); }

    // In lenient mode a bad spot becomes an invalid-char token; in strict
    // mode it fails the whole pattern.
    Status error(std::size_t next_position, std::size_t value_position, std::string_view message) {
        if (policy_ == TokenizePolicy::strict) return fail(fmt::format(fmt::runtime(message), value_position));
        // name and regexp pass the position just after ':' or '(' here, so only that one code
        // point becomes the invalid_char and scanning resumes right after it.
        add(TokenType::invalid_char, next_position, value_position, next_position - value_position);
        return ok();
    }

    // Takes the longest run of name code points after ':': ":id/x" gives the name "id" and resumes
    // at '/', while ":1" has no name because a digit cannot start one.
    Status name() {
        std::size_t position = next_;
        const std::size_t start = position;
        while (position < input_.size()) {
            seek_and_next(position);
            if (!is_valid_name_code_point(cp_, position == start)) break;
            position = next_;
        }
        if (position <= start) return error(start, index_, text::missing_name);
        add(TokenType::name, position, start, position - start);
        return ok();
    }

    // Reads a '(' group up to its matching ')'. The text must be ASCII and may not begin with '?';
    // a backslash escapes the next character, and a nested '(' is allowed only when '?' follows
    // it, to at most max_regexp_group_depth levels.
    Status regexp() {
        int depth = 1;
        std::size_t position = next_;
        const std::size_t start = position;
        while (position < input_.size()) {
            seek_and_next(position);
            if (!is_ascii(cp_)) return error(start, index_, text::invalid_regexp_group);
            if (position == start && cp_ == U'?') return error(start, index_, text::invalid_regexp_group);
            if (cp_ == U'\\') {
                if (position == input_.size() - 1) return error(start, index_, text::invalid_regexp_group);
                next();
                if (!is_ascii(cp_)) return error(start, index_, text::invalid_regexp_group);
                position = next_;
                continue;
            }
            if (cp_ == U')') {
                if (--depth == 0) {
                    position = next_;
                    break;
                }
            } else if (cp_ == U'(') {
                if (++depth > max_regexp_group_depth) return error(start, index_, text::regexp_too_deep);
                if (position == input_.size() - 1) return error(start, index_, text::invalid_regexp_group);
                // Peeks at the code point after the nested '(' and then resets next_, so that code
                // point is still scanned normally.
                const std::size_t temporary = next_;
                next();
                if (cp_ != U'?') return error(start, index_, text::invalid_regexp_group);
                next_ = temporary;
            }
            position = next_;
        }
        if (depth != 0) return error(start, index_, text::unbalanced_regexp_group);
        // The length leaves out the closing ')': for "(\d+)" the value is "\d+", length three.
        const std::size_t length = position - start - 1;
        if (length == 0) return error(start, index_, text::empty_regexp_group);
        add(TokenType::regexp, position, start, length);
        return ok();
    }

    std::u32string_view input_;
    TokenizePolicy policy_;
    std::vector<Token> tokens_;
    std::size_t index_ = 0, next_ = 0;
    char32_t cp_ = 0;
};

// Names token types for the unexpected-token message of require.
std::string_view token_type_name(TokenType t) {
    switch (t) {
        case TokenType::open: return "'{'";
        case TokenType::close: return "'}'";
        case TokenType::regexp: return "regular expression group";
        case TokenType::name: return "parameter name";
        case TokenType::chr: return "character";
        case TokenType::escaped_char: return "escaped character";
        case TokenType::other_modifier: return "modifier";
        case TokenType::asterisk: return "'*'";
        case TokenType::end: return "end";
        case TokenType::invalid_char: return "invalid character";
    }
    return "token";
}

}  // namespace

Result<std::vector<Token>> tokenize(std::u32string_view input, TokenizePolicy policy) {
    return Tokenizer(input, policy).run();
}

// ---- escaping -----------------------------------------------------------

std::string escape_regexp_string(std::string_view s) {
    // Escapes each regular-expression syntax character with a backslash; bytes of multi-byte UTF-8
    // sequences are all 0x80 or above, so they pass unchanged.
    std::string out;
    for (char c : s) {
        if (std::string_view(".+*?^${}()[]|/\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// Escapes the characters the tokenizer treats as syntax, so the text reads back as literal tokens:
// "a+b" becomes "a\+b".
std::string escape_pattern_string(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (std::string_view("+*?:{}()\\").find(c) != std::string_view::npos) out += '\\';
        out += c;
    }
    return out;
}

// A lazy run of one or more code points other than the delimiter; with '/' as delimiter it is
// "[^\/]+?".
std::string segment_wildcard_regexp(const Options& options) {
    std::string delimiter;
    if (options.delimiter) append_utf8(delimiter, *options.delimiter);
    return "[^" + escape_regexp_string(delimiter) + "]+?";
}

std::string_view modifier_text(Modifier m) {
    switch (m) {
        case Modifier::zero_or_more: return "*";
        case Modifier::optional: return "?";
        case Modifier::one_or_more: return "+";
        case Modifier::none: return "";
    }
    return "";
}

// ---- pattern-string parser ---------------------------------------------

namespace {

// Turns strict tokens into parts: literal text collects in pending_ until a name, regexp, wildcard
// or group needs a part of its own, and is then encoded by the callback into one fixed_text part,
// so the parts keep the order of the pattern.
class PatternParser {
public:
    PatternParser(std::vector<Token> tokens, const Options& options, EncodingCallback encode)
        : tokens_(std::move(tokens)), encode_(encode),
          segment_wildcard_(segment_wildcard_regexp(options)) {
        if (options.prefix) append_utf8(prefix_code_point_, *options.prefix);
    }

    Result<std::vector<Part>> run() {
        while (index_ < tokens_.size()) {
            // A name or regexp takes the char just before it as its prefix only when that char is
            // the prefix code point of the options: with '/', "/:id" gives prefix "/" and name
            // "id", while "a:id" puts 'a' into the fixed text and leaves the part without a
            // prefix.
            const Token* char_token = consume(TokenType::chr);
            const Token* name_token = consume(TokenType::name);
            const Token* regexp_or_wildcard = consume_regexp_or_wildcard(name_token);
            if (name_token || regexp_or_wildcard) {
                std::string prefix = char_token ? utf32_to_utf8(char_token->value) : std::string();
                if (!prefix.empty() && prefix != prefix_code_point_) {
                    pending_ += prefix;
                    prefix.clear();
                }
                if (auto s = flush_pending(); !s) return std::unexpected(s.error());
                const Token* modifier = consume_modifier();
                if (auto s = add_part(prefix, name_token, regexp_or_wildcard, "", modifier); !s)
                    return std::unexpected(s.error());
                continue;
            }
            // A chr that starts no part, or an escaped char, is literal text.
            const Token* fixed = char_token ? char_token : consume(TokenType::escaped_char);
            if (fixed) {
                pending_ += utf32_to_utf8(fixed->value);
                continue;
            }
            // A '{' group: literal prefix, optional name and regexp or wildcard, literal suffix,
            // then '}' and an optional modifier.
            if (consume(TokenType::open)) {
                std::string prefix = consume_text();
                name_token = consume(TokenType::name);
                regexp_or_wildcard = consume_regexp_or_wildcard(name_token);
                std::string suffix = consume_text();
                if (auto s = require(TokenType::close); !s) return std::unexpected(s.error());
                const Token* modifier = consume_modifier();
                if (auto s = add_part(prefix, name_token, regexp_or_wildcard, suffix, modifier); !s)
                    return std::unexpected(s.error());
                continue;
            }
            // Any other token flushes the text and must be the end; consuming the end moves past
            // the last token and ends the loop, while a stray '}' fails in require.
            if (auto s = flush_pending(); !s) return std::unexpected(s.error());
            if (auto s = require(TokenType::end); !s) return std::unexpected(s.error());
        }
        return std::move(parts_);
    }

private:
    const Token* consume(TokenType type) {
        const Token& t = tokens_[index_];
        if (t.type != type) return nullptr;
        ++index_;
        return &t;
    }
    const Token* consume_modifier() {
        if (const Token* t = consume(TokenType::other_modifier)) return t;
        return consume(TokenType::asterisk);
    }
    // A '*' is a wildcard only where no name came before it; after a name, as in ":id*", it is
    // left for consume_modifier.
    const Token* consume_regexp_or_wildcard(const Token* name_token) {
        const Token* t = consume(TokenType::regexp);
        if (!name_token && !t) t = consume(TokenType::asterisk);
        return t;
    }
    Status require(TokenType type) {
        if (consume(type)) return ok();
        const Token& t = tokens_[index_];
        return fail(fmt::format(fmt::runtime(text::unexpected_token), token_type_name(t.type), t.index));
    }
    std::string consume_text() {
        std::string result;
        for (;;) {
            const Token* t = consume(TokenType::chr);
            if (!t) t = consume(TokenType::escaped_char);
            if (!t) break;
            result += utf32_to_utf8(t->value);
        }
        return result;
    }
    Status flush_pending() {
        if (pending_.empty()) return ok();
        auto encoded = encode_(pending_);
        if (!encoded) return std::unexpected(encoded.error());
        pending_.clear();
        parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), Modifier::none, "", "", ""});
        return ok();
    }

    Status add_part(const std::string& prefix, const Token* name_token, const Token* regexp_or_wildcard,
                    const std::string& suffix, const Token* modifier_token) {
        Modifier modifier = Modifier::none;
        if (modifier_token) {
            if (modifier_token->value == U"?") modifier = Modifier::optional;
            else if (modifier_token->value == U"*") modifier = Modifier::zero_or_more;
            else if (modifier_token->value == U"+") modifier = Modifier::one_or_more;
        }
        // A group with neither name nor pattern nor modifier, as "{abc}", is plain text and joins
        // the text around it.
        if (!name_token && !regexp_or_wildcard && modifier == Modifier::none) {
            pending_ += prefix;
            return ok();
        }
        if (auto s = flush_pending(); !s) return s;
        if (!name_token && !regexp_or_wildcard) {
            // A group of fixed text with a modifier, as "{abc}?".
            if (prefix.empty()) return ok();
            auto encoded = encode_(prefix);
            if (!encoded) return std::unexpected(encoded.error());
            parts_.push_back(Part{PartType::fixed_text, std::move(*encoded), modifier, "", "", ""});
            return ok();
        }
        // No regexp means a segment wildcard and '*' the full wildcard; a written regexp equal to
        // either is stored as that type with an empty value, so with '/' as delimiter
        // ":id([^\/]+?)" and ":id" give the same part.
        std::string regexp_value;
        if (!regexp_or_wildcard) regexp_value = segment_wildcard_;
        else if (regexp_or_wildcard->type == TokenType::asterisk) regexp_value = full_wildcard_regexp;
        else regexp_value = utf32_to_utf8(regexp_or_wildcard->value);

        PartType type = PartType::regexp;
        if (regexp_value == segment_wildcard_) {
            type = PartType::segment_wildcard;
            regexp_value.clear();
        } else if (regexp_value == full_wildcard_regexp) {
            type = PartType::full_wildcard;
            regexp_value.clear();
        }
        // Unnamed parts are numbered "0", "1", … in order; a name used twice fails the parse.
        std::string name;
        if (name_token) name = utf32_to_utf8(name_token->value);
        else name = std::to_string(next_numeric_name_++);
        if (!names_.insert(name).second) return fail(fmt::format(fmt::runtime(text::duplicate_name), name));

        // Prefix and suffix go through the same encoding callback as the fixed text.
        auto encoded_prefix = encode_(prefix);
        if (!encoded_prefix) return std::unexpected(encoded_prefix.error());
        auto encoded_suffix = encode_(suffix);
        if (!encoded_suffix) return std::unexpected(encoded_suffix.error());
        parts_.push_back(
            Part{type, std::move(regexp_value), modifier, std::move(name), std::move(*encoded_prefix),
                 std::move(*encoded_suffix)});
        return ok();
    }

    std::vector<Token> tokens_;
    EncodingCallback encode_;
    std::string segment_wildcard_;
    std::string prefix_code_point_;
    std::vector<Part> parts_;
    std::unordered_set<std::string> names_;  // of parts_, so a repeated one is found at once
    std::string pending_;
    std::size_t index_ = 0;
    unsigned next_numeric_name_ = 0;
};

// Numbered names start with a digit and written names never do, so this tells them apart.
bool is_ascii_digit_start(std::string_view s) { return !s.empty() && s[0] >= '0' && s[0] <= '9'; }

}  // namespace

// Pattern strings are tokenized strictly, so any bad syntax fails here with its position.
Result<std::vector<Part>> parse_pattern_string(std::u32string_view input, const Options& options,
                                               EncodingCallback encode) {
    auto tokens = tokenize(input, TokenizePolicy::strict);
    if (!tokens) return std::unexpected(tokens.error());
    return PatternParser(std::move(*tokens), options, encode).run();
}

// ---- back out of a part list -------------------------------------------

namespace {

// Appends each piece in turn (no temporaries from chains of "+").
template <class... Pieces>
void append(std::string& out, const Pieces&... pieces) {
    (out.append(std::string_view(pieces)), ...);
}

// A full wildcard takes any text, so repeating one takes nothing more: a
// repeated wildcard without a suffix, whose prefix "." matches too, is one
// wildcard (optional where the repetition may be absent), and a wildcard
// right after one that is always there gets the empty text, as the first
// has taken all it could. Either gives the groups the literal form gives;
// the literal form backtracks through every way of splitting the text
// among the repetitions, which the matcher's bound cuts off as no match.
Modifier wildcard_modifier(const Part& part) {
    // Example: a full wildcard with prefix "/", no suffix and '*' becomes optional; with '+' or
    // with an empty prefix it needs no modifier. A prefix holding CR or LF keeps the modifier as
    // written.
    const bool repeated = part.modifier == Modifier::zero_or_more || part.modifier == Modifier::one_or_more;
    if (part.type != PartType::full_wildcard || !repeated || !part.suffix.empty() ||
        part.prefix.find_first_of("\r\n") != std::string::npos)
        return part.modifier;
    return part.prefix.empty() || part.modifier == Modifier::one_or_more ? Modifier::none : Modifier::optional;
}

}  // namespace

// Builds one anchored expression with one capturing group per non-fixed part, in the order of the
// returned names; fixed text is escaped, and a wildcard's modifier comes from wildcard_modifier.
std::pair<std::string, std::vector<std::string>> generate_regexp(const std::vector<Part>& parts,
                                                                 const Options& options) {
    std::string result = "^";
    std::vector<std::string> names;
    bool after_whole_text = false;  // the last group is a wildcard that is always there
    for (const Part& part : parts) {
        const Modifier effective = wildcard_modifier(part);
        const std::string_view modifier = modifier_text(effective);
        if (part.type == PartType::fixed_text) {
            after_whole_text = false;
            if (part.modifier == Modifier::none) {
                result += escape_regexp_string(part.value);
            } else {
                append(result, "(?:", escape_regexp_string(part.value), ")", modifier);
            }
            continue;
        }
        names.push_back(part.name);
        std::string value = part.value;
        if (part.type == PartType::segment_wildcard) value = segment_wildcard_regexp(options);
        else if (part.type == PartType::full_wildcard) value = full_wildcard_regexp;
        const bool whole_text =
            part.type == PartType::full_wildcard && part.suffix.empty() && effective == Modifier::none;
        // After a full wildcard that is always there, an unprefixed one like it can only capture
        // empty text, so its group is written as "()".
        if (whole_text && after_whole_text && part.prefix.empty()) value.clear();
        after_whole_text = whole_text;
        const bool single = effective == Modifier::none || effective == Modifier::optional;
        // Without prefix or suffix the modifier sits on the capture, "([^\/]+?)?", or, when
        // repeated, inside it, "((?:[^\/]+?)*)", so one group takes all repetitions.
        if (part.prefix.empty() && part.suffix.empty()) {
            if (single) {
                append(result, "(", value, ")", modifier);
            } else {
                append(result, "((?:", value, ")", modifier, ")");
            }
            continue;
        }
        const std::string prefix = escape_regexp_string(part.prefix);
        const std::string suffix = escape_regexp_string(part.suffix);
        // With a prefix or suffix, they sit inside a non-capturing group that carries the
        // modifier: "/:id?" gives "(?:\/([^\/]+?))?".
        if (single) {
            append(result, "(?:", prefix, "(", value, ")", suffix, ")", modifier);
            continue;
        }
        // A repeated part captures every repetition in one group, with suffix and prefix between
        // them: "/:id+" gives "(?:\/((?:[^\/]+?)(?:\/(?:[^\/]+?))*))", and '*' adds a "?" after
        // it.
        append(result, "(?:", prefix, "((?:", value, ")(?:", suffix, prefix, "(?:", value, "))*)", suffix, ")");
        if (part.modifier == Modifier::zero_or_more) result += "?";
    }
    result += "$";
    return {std::move(result), std::move(names)};
}

// Writes the parts back as a pattern string that parses to the same parts, adding braces,
// parentheses and backslashes only where the shorter form would read back differently.
std::string generate_pattern_string(const std::vector<Part>& parts, const Options& options) {
    std::string result;
    std::string prefix_code_point;
    if (options.prefix) append_utf8(prefix_code_point, *options.prefix);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const Part& part = parts[i];
        const Part* previous = i > 0 ? &parts[i - 1] : nullptr;
        const Part* next = i + 1 < parts.size() ? &parts[i + 1] : nullptr;
        const std::string_view modifier = modifier_text(part.modifier);
        if (part.type == PartType::fixed_text) {
            if (part.modifier == Modifier::none) {
                result += escape_pattern_string(part.value);
            } else {
                append(result, "{", escape_pattern_string(part.value), "}", modifier);
            }
            continue;
        }
        const bool custom_name = !is_ascii_digit_start(part.name);
        // Braces are needed for a suffix, or for a prefix other than the prefix code point, which
        // the parser takes as a prefix only on its own.
        bool needs_grouping = !part.suffix.empty() || (!part.prefix.empty() && part.prefix != prefix_code_point);
        // A named segment wildcard followed straight away by text that would continue its name, as
        // ":id" then "x", or by an unnamed part, whose '(' or '*' would attach to it, is braced:
        // "{:id}x".
        if (!needs_grouping && custom_name && part.type == PartType::segment_wildcard &&
            part.modifier == Modifier::none && next && next->prefix.empty() && next->suffix.empty()) {
            if (next->type == PartType::fixed_text) {
                const auto c = first_code_point(next->value);
                if (c && is_valid_name_code_point(*c, false)) needs_grouping = true;
            } else if (is_ascii_digit_start(next->name)) {
                needs_grouping = true;
            }
        }
        // An unprefixed part after fixed text ending in the prefix code point is braced, as
        // "/{:id}", since "/:id" would take that '/' as its prefix.
        if (!needs_grouping && part.prefix.empty() && previous && previous->type == PartType::fixed_text &&
            options.prefix && last_code_point(previous->value) == options.prefix)
            needs_grouping = true;

        if (needs_grouping) result += "{";
        result += escape_pattern_string(part.prefix);
        if (custom_name) append(result, ":", part.name);
        // An unnamed segment wildcard has no short form, so its regexp is written in parentheses.
        if (part.type == PartType::regexp) {
            append(result, "(", part.value, ")");
        } else if (part.type == PartType::segment_wildcard && !custom_name) {
            append(result, "(", segment_wildcard_regexp(options), ")");
        } else if (part.type == PartType::full_wildcard) {
            // An unnamed full wildcard is "*" unless it directly follows a part without modifier
            // and has neither prefix nor braces, where "*" would read back as that part's
            // modifier; then, as for a named one, its regexp is written in parentheses.
            if (!custom_name && (!previous || previous->type == PartType::fixed_text ||
                                 previous->modifier != Modifier::none || needs_grouping || !part.prefix.empty()))
                result += "*";
            else
                append(result, "(", full_wildcard_regexp, ")");
        }
        // A suffix starting with a name character after a named segment wildcard gets a backslash,
        // so "{:id\x}" does not read as the name "idx".
        if (part.type == PartType::segment_wildcard && custom_name && !part.suffix.empty()) {
            const auto c = first_code_point(part.suffix);
            if (c && is_valid_name_code_point(*c, false)) result += "\\";
        }
        result += escape_pattern_string(part.suffix);
        if (needs_grouping) result += "}";
        // The modifier follows the closing brace, so it applies to the whole group.
        result += modifier;
    }
    return result;
}

}  // namespace platform::pattern
