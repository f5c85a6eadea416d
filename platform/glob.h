// Shell-style wildcard patterns, matched against a whole text (a window or
// web-view label), case-sensitively: "*" any run of characters, "?" any one
// character, "[...]" one character of a class with ranges ("[a-z0-9]"),
// negated by a leading "!" or "^", and "\" making the next character
// literal, inside a class too. A "]" right after the opening "[" (or after
// its negation) belongs to the class.
//
// Pure; safe on any thread. A compiled pattern is immutable.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace platform {

class Glob {
public:
    // Fails on an unclosed class, a reversed range or a trailing backslash.
    static Result<Glob> compile(std::string_view pattern);

    bool matches(std::string_view text) const;
    const std::string& source() const { return source_; }

    struct Element {
        enum class Kind { literal, any_one, any_run, set } kind;
        char32_t c = 0;                                   // literal
        bool negated = false;                             // set
        std::vector<std::pair<char32_t, char32_t>> ranges;  // set, inclusive
    };

private:
    std::string source_;
    std::vector<Element> elements_;
};

}  // namespace platform
