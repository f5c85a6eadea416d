/*
 * Compiles a shell-style glob of literals, '?', '*', backslash escapes and bracket sets into a
 * list of elements, and matches whole texts against it code point by code point. compile decodes
 * the UTF-8 pattern, merges runs of '*' and rejects unclosed sets, reversed ranges and a dangling
 * backslash. matches walks elements and decoded text together, backtracking only to the latest
 * '*'.
 */
#include "platform/glob.h"

#include "platform/text.h"

namespace platform {

namespace {

// Failure texts: the reason only; the caller names the pattern.
constexpr std::string_view unclosed_class = "unclosed character class";
constexpr std::string_view reversed_range = "character range out of order";
constexpr std::string_view trailing_backslash = "pattern ends with a backslash";

// A set is a list of inclusive ranges, a single character being a range of one; negation flips the
// result, so "[!a-c]" accepts 'd'.
bool set_contains(const Glob::Element& e, char32_t c) {
    bool in = false;
    for (const auto& [lo, hi] : e.ranges)
        if (c >= lo && c <= hi) in = true;
    return in != e.negated;
}

bool element_matches(const Glob::Element& e, char32_t c) {
    switch (e.kind) {
        case Glob::Element::Kind::literal: return e.c == c;
        case Glob::Element::Kind::any_one: return true;
        case Glob::Element::Kind::set: return set_contains(e, c);
        // Runs are handled by the matcher itself, never one character at a time.
        case Glob::Element::Kind::any_run: return false;
    }
    return false;
}

}  // namespace

Result<Glob> Glob::compile(std::string_view pattern) {
    const std::u32string p = utf8_to_utf32(pattern);
    const auto error = [](std::string_view reason) { return fail(std::string(reason)); };
    Glob g;
    g.source_ = std::string(pattern);
    std::size_t i = 0;
    while (i < p.size()) {
        const char32_t c = p[i++];
        if (c == U'*') {
            // Consecutive stars match what one star matches.
            if (g.elements_.empty() || g.elements_.back().kind != Element::Kind::any_run)
                g.elements_.push_back({Element::Kind::any_run});
        } else if (c == U'?') {
            g.elements_.push_back({Element::Kind::any_one});
        } else if (c == U'\\') {
            if (i == p.size()) return error(trailing_backslash);
            g.elements_.push_back({Element::Kind::literal, p[i++]});
        } else if (c == U'[') {
            Element set{Element::Kind::set};
            // '!' or '^' right after '[' negates; a ']' right after that, or right after '[', is a
            // member and not the end, so "[]a]" holds ']' and 'a'.
            if (i < p.size() && (p[i] == U'!' || p[i] == U'^')) {
                set.negated = true;
                ++i;
            }
            bool first = true, closed = false;
            while (i < p.size()) {
                char32_t lo = p[i++];
                if (lo == U']' && !first) {
                    closed = true;
                    break;
                }
                first = false;
                if (lo == U'\\') {
                    if (i == p.size()) return error(trailing_backslash);
                    lo = p[i++];
                }
                char32_t hi = lo;
                // "a-z" is a range; a "-" before the closing "]" is itself.
                if (i + 1 < p.size() && p[i] == U'-' && p[i + 1] != U']') {
                    i += 1;
                    hi = p[i++];
                    if (hi == U'\\') {
                        if (i == p.size()) return error(trailing_backslash);
                        hi = p[i++];
                    }
                    // A range written backwards, as "[z-a]", fails the compile.
                    if (hi < lo) return error(reversed_range);
                }
                set.ranges.emplace_back(lo, hi);
            }
            if (!closed) return error(unclosed_class);
            g.elements_.push_back(std::move(set));
        } else {
            g.elements_.push_back({Element::Kind::literal, c});
        }
    }
    return g;
}

// Example: "a*c" on "abcc": after 'a' the star takes nothing, 'b' fails 'c', so the star takes
// 'b'; 'c' matches but leaves one 'c' over, so the star takes "bc" and the last 'c' ends both
// lists together.
bool Glob::matches(std::string_view text) const {
    const std::u32string t = utf8_to_utf32(text);
    // Iterative matching: on a mismatch, let the latest "*" take one more
    // character and retry from there. Linear in memory, no recursion.
    std::size_t pi = 0, ti = 0;
    std::size_t star = std::string::npos, star_ti = 0;
    while (ti < t.size()) {
        if (pi < elements_.size() && elements_[pi].kind == Element::Kind::any_run) {
            star = pi++;
            star_ti = ti;
        } else if (pi < elements_.size() && element_matches(elements_[pi], t[ti])) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            pi = star + 1;
            ti = ++star_ti;
        } else {
            return false;
        }
    }
    while (pi < elements_.size() && elements_[pi].kind == Element::Kind::any_run) ++pi;
    // Stars left at the end match the empty rest; any other element left unmatched fails, so an
    // empty glob matches only empty text.
    return pi == elements_.size();
}

}  // namespace platform
