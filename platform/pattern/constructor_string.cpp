// The constructor-string parser: splits a pattern string such as
// "https://user@*.example.com:8080/path/*?q=:v#frag" into its components,
// working on the lenient token list so that pattern syntax inside a
// component never ends it.
#include "platform/pattern/url_pattern_detail.h"

namespace platform::pattern {

namespace {

// Parser states in the order a full pattern string passes through them; init and authority hold no
// component of their own but scan ahead and then rescan the same tokens in the state they settle
// on.
enum class State { init, protocol, authority, username, password, hostname, port, pathname, search, hash, done };

class ConstructorParser {
public:
    ConstructorParser(std::u32string_view input, std::vector<Token> tokens)
        : input_(input), tokens_(std::move(tokens)) {}

    // Each step sets token_increment_ to 1; rewind and change_state set it to 0, so after a state
    // change the token at the new position is examined in the new state instead of being stepped
    // over.
    Result<UrlPatternInit> run() {
        while (token_index_ < tokens_.size()) {
            token_increment_ = 1;
            // At the end token: input that never showed a protocol ':' is rescanned from its start
            // as a pathname, or as search or hash when it begins with '?' or '#'; an authority
            // with no '/', '?' or '#' after it is all hostname, so it is rescanned as that; any
            // other state stores its last component and stops.
            if (tokens_[token_index_].type == TokenType::end) {
                if (state_ == State::init) {
                    rewind();
                    if (is_hash_prefix()) change_state(State::hash, 1);
                    else if (is_search_prefix()) change_state(State::search, 1);
                    else change_state(State::pathname, 0);
                    token_index_ += token_increment_;
                    continue;
                }
                if (state_ == State::authority) {
                    rewind_and_set(State::hostname);
                    token_index_ += token_increment_;
                    continue;
                }
                change_state(State::done, 0);
                break;
            }
            // Text inside '{' and '}' belongs to a group and never ends a component; the closing
            // '}' lowers the depth and still reaches the switch, where it matches no delimiter
            // because it is not a literal character.
            if (tokens_[token_index_].type == TokenType::open) {
                ++group_depth_;
                token_index_ += token_increment_;
                continue;
            }
            if (group_depth_ > 0) {
                if (tokens_[token_index_].type == TokenType::close) {
                    --group_depth_;
                } else {
                    token_index_ += token_increment_;
                    continue;
                }
            }
            switch (state_) {
                case State::init:
                    if (is_char(token_index_, U':')) rewind_and_set(State::protocol);
                    break;
                case State::protocol:
                    if (is_char(token_index_, U':')) {
                        if (auto s = compute_special_scheme_flag(); !s) return std::unexpected(s.error());
                        State next = State::pathname;
                        std::size_t skip = 1;
                        if (next_is_authority_slashes()) {
                            next = State::authority;
                            skip = 3;
                        } else if (special_scheme_) {
                            next = State::authority;
                        }
                        change_state(next, skip);
                    }
                    break;
                case State::authority:
                    // An '@' shows the authority has user info, so it is rescanned from its start
                    // as username; a '/', '?' or '#' first means there is none and the same text
                    // is the hostname.
                    if (is_char(token_index_, U'@')) rewind_and_set(State::username);
                    else if (is_char(token_index_, U'/') || is_search_prefix() || is_hash_prefix())
                        rewind_and_set(State::hostname);
                    break;
                case State::username:
                    if (is_char(token_index_, U':')) change_state(State::password, 1);
                    else if (is_char(token_index_, U'@')) change_state(State::hostname, 1);
                    break;
                case State::password:
                    if (is_char(token_index_, U'@')) change_state(State::hostname, 1);
                    break;
                case State::hostname:
                    // Brackets are counted so that the ':' inside an IPv6 literal such as "[::1]"
                    // does not start the port; '/' opens the pathname with skip 0 because the
                    // slash belongs to the path.
                    if (is_char(token_index_, U'[')) ++ipv6_bracket_depth_;
                    else if (is_char(token_index_, U']')) --ipv6_bracket_depth_;
                    else if (is_char(token_index_, U':') && ipv6_bracket_depth_ == 0) change_state(State::port, 1);
                    else if (is_char(token_index_, U'/')) change_state(State::pathname, 0);
                    else if (is_search_prefix()) change_state(State::search, 1);
                    else if (is_hash_prefix()) change_state(State::hash, 1);
                    break;
                case State::port:
                    if (is_char(token_index_, U'/')) change_state(State::pathname, 0);
                    else if (is_search_prefix()) change_state(State::search, 1);
                    else if (is_hash_prefix()) change_state(State::hash, 1);
                    break;
                case State::pathname:
                    if (is_search_prefix()) change_state(State::search, 1);
                    else if (is_hash_prefix()) change_state(State::hash, 1);
                    break;
                case State::search:
                    if (is_hash_prefix()) change_state(State::hash, 1);
                    break;
                case State::hash:
                case State::done:
                    break;
            }
            token_index_ += token_increment_;
        }
        // A hostname without a port gets the empty string as its port rather than staying unset.
        if (result_.hostname && !result_.port) result_.port = "";
        return std::move(result_);
    }

private:
    // An index past the end yields the last token, which the tokenizer always makes the end token,
    // so looking two tokens ahead stays within the vector.
    const Token& safe_token(std::size_t index) const {
        return index < tokens_.size() ? tokens_[index] : tokens_.back();
    }
    // A literal character of the input (not pattern syntax) at `index`.
    bool is_char(std::size_t index, char32_t c) const {
        const Token& t = safe_token(index);
        if (t.value.size() != 1 || t.value[0] != c) return false;
        return t.type == TokenType::chr || t.type == TokenType::escaped_char || t.type == TokenType::invalid_char;
    }
    bool next_is_authority_slashes() const { return is_char(token_index_ + 1, U'/') && is_char(token_index_ + 2, U'/'); }
    bool is_hash_prefix() const { return is_char(token_index_, U'#'); }
    bool is_search_prefix() const {
        if (is_char(token_index_, U'?')) return true;
        // A '?' can also come as an other_modifier token; that one starts a search only where it
        // cannot be a modifier, so "/foo?q" begins a search but the '?' of "/:id?" stays with
        // ":id".
        if (tokens_[token_index_].value != U"?") return false;
        if (token_index_ == 0) return true;
        // A "?" right after a name, a group or a wildcard is its modifier.
        const TokenType previous = safe_token(token_index_ - 1).type;
        return previous != TokenType::name && previous != TokenType::regexp && previous != TokenType::close &&
               previous != TokenType::asterisk;
    }

    void rewind() {
        token_index_ = component_start_;
        token_increment_ = 0;
    }
    void rewind_and_set(State s) {
        rewind();
        state_ = s;
    }

    // Token indexes are code-point offsets into input_, so the component runs from its first token
    // up to, but not including, the current token.
    std::string component_string() const {
        const std::size_t start = safe_token(component_start_).index;
        const std::size_t end = tokens_[token_index_].index;
        return utf32_to_utf8(input_.substr(start, end - start));
    }

    // Only states that own a component have a slot; init, authority and done return null, so
    // leaving them stores nothing.
    std::optional<std::string>* slot(State s) {
        switch (s) {
            case State::protocol: return &result_.protocol;
            case State::username: return &result_.username;
            case State::password: return &result_.password;
            case State::hostname: return &result_.hostname;
            case State::port: return &result_.port;
            case State::pathname: return &result_.pathname;
            case State::search: return &result_.search;
            case State::hash: return &result_.hash;
            default: return nullptr;
        }
    }

    void change_state(State next, std::size_t skip) {
        if (auto* s = slot(state_)) *s = component_string();
        const auto before = [&](std::initializer_list<State> states) {
            for (State s : states)
                if (state_ == s) return true;
            return false;
        };
        const auto after = [&](std::initializer_list<State> states) {
            for (State s : states)
                if (next == s) return true;
            return false;
        };
        if (state_ != State::init && next != State::done) {
            using enum State;
            if (before({protocol, authority, username, password}) && after({port, pathname, search, hash}) &&
                !result_.hostname)
                result_.hostname = "";
            if (before({protocol, authority, username, password, hostname, port}) && after({search, hash}) &&
                !result_.pathname)
                result_.pathname = special_scheme_ ? "/" : "";
            if (before({protocol, authority, username, password, hostname, port, pathname}) && after({hash}) &&
                !result_.search)
                result_.search = "";
        }
        state_ = next;
        // The skip steps over the delimiter tokens (':' alone, or ':' plus "//"), so the new
        // component starts after them.
        token_index_ += skip;
        component_start_ = token_index_;
        token_increment_ = 0;
    }

    // Compiles the protocol text as a pattern with canonicalize_protocol and asks
    // matches_special_scheme about it; a compile error ends the whole parse.
    Status compute_special_scheme_flag() {
        auto protocol = compile_component(component_string(), canonicalize_protocol, default_options);
        if (!protocol) return std::unexpected(protocol.error());
        special_scheme_ = matches_special_scheme(*protocol);
        return ok();
    }

    // A view of the caller's code points; parse_constructor_string keeps that string alive through
    // run.
    std::u32string_view input_;
    std::vector<Token> tokens_;
    UrlPatternInit result_;
    std::size_t component_start_ = 0, token_index_ = 0, token_increment_ = 1;
    // group_depth_ counts open '{' groups; ipv6_bracket_depth_ counts '[' minus ']' seen in the
    // hostname.
    int group_depth_ = 0, ipv6_bracket_depth_ = 0;
    bool special_scheme_ = false;
    State state_ = State::init;
};

}  // namespace

// Tokenizes leniently, so stray pattern syntax becomes invalid_char tokens instead of an error;
// the components are returned as raw text, not compiled.
Result<UrlPatternInit> parse_constructor_string(std::string_view input) {
    const std::u32string code_points = utf8_to_utf32(input);
    auto tokens = tokenize(code_points, TokenizePolicy::lenient);
    if (!tokens) return std::unexpected(tokens.error());
    return ConstructorParser(code_points, std::move(*tokens)).run();
}

}  // namespace platform::pattern
