/*
 * Checks platform::Glob with table-driven cases. Each pattern is compiled, matched against a
 * label, and must report its own text back through source(). A second table fixes the reason text
 * for patterns that fail to compile. A last test runs a star-heavy pattern on a long label.
 */
#include "platform/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Glob;

struct Case {
    const char* pattern;
    const char* label;
    bool matches;
};

// Matching covers the whole label, so "main" fails on "main2" and "xmain". "?" takes one
// character, so the two-byte UTF-8 sequence matches a single "?". Inside a class, "!" and "^" both
// negate and a backslash escapes.
TEST(Glob, MatchesWholeLabelsCaseSensitively) {
    const Case cases[] = {
        {"main", "main", true},
        {"main", "Main", false},
        {"main", "main2", false},
        {"main", "xmain", false},
        {"main", "", false},
        {"", "", true},
        {"*", "", true},
        {"*", "capture", true},
        {"cap*", "capture", true},
        {"cap*", "cap", true},
        {"*ture", "capture", true},
        {"c*p*e", "capture", true},
        {"c*p*e", "captur", false},
        {"**", "anything", true},
        {"?", "a", true},
        {"?", "", false},
        {"?", "ab", false},
        {"?", "\xC3\xA9", true},  // one character, two bytes
        {"w?n", "win", true},
        {"[abc]", "b", true},
        {"[abc]", "d", false},
        {"win[0-9]", "win7", true},
        {"win[0-9]", "winx", false},
        {"[a-cx-z]", "y", true},
        {"[!a-c]", "d", true},
        {"[!a-c]", "b", false},
        {"[^a-c]", "d", true},
        {"[^a-c]", "a", false},
        {"[]a]", "]", true},   // "]" first belongs to the class
        {"[!]]", "]", false},
        {"[!]]", "x", true},
        {"[a-]", "-", true},   // "-" before "]" is itself
        {"[\\]]", "]", true},
        {"\\*", "*", true},
        {"\\*", "a", false},
        {"\\?x", "?x", true},
        {"a\\[b", "a[b", true},
        {"*[0-9]", "build42", true},
        {"*[0-9]", "build", false},
    };
    for (const auto& c : cases) {
        auto g = Glob::compile(c.pattern);
        ASSERT_TRUE(g) << c.pattern << ": " << g.error().text;
        EXPECT_EQ(g->matches(c.label), c.matches) << c.pattern << " <- " << c.label;
        EXPECT_EQ(g->source(), c.pattern);
    }
}

// "[]" counts as unclosed because a "]" just after "[" belongs to the class. A backslash ending
// the text is reported as such even inside a class.
TEST(Glob, RefusesPatternsThatDoNotParse) {
    struct Case {
        const char* pattern;
        const char* reason;
    };
    const Case cases[] = {
        {"[abc", "unclosed character class"},
        {"[", "unclosed character class"},
        {"[!", "unclosed character class"},
        {"[]", "unclosed character class"},
        {"a\\", "pattern ends with a backslash"},
        {"[a\\", "pattern ends with a backslash"},
        {"[z-a]", "character range out of order"},
    };
    for (const auto& c : cases) {
        auto g = Glob::compile(c.pattern);
        ASSERT_FALSE(g) << c.pattern;
        EXPECT_EQ(g.error().text, c.reason) << c.pattern;
    }
}

// Twenty thousand "a"s, seven stars and a final "b" would drive a matcher that recursed per star
// and per position very deep. Both the miss and the hit must finish.
TEST(Glob, ManyStarsOnALongLabelStayLinearInDepth) {
    auto g = Glob::compile("*a*a*a*a*a*a*a*b");
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->matches(std::string(20000, 'a')));
    EXPECT_TRUE(g->matches(std::string(20000, 'a') + "b"));
}

}  // namespace
