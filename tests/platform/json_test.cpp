// The strict JSON reader.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/json.h"

namespace {

// One named input for the parameterised suite below; ok says whether parse_json must return a
// value, and name becomes the test's suffix.
struct Case {
    const char* name;
    std::string text;
    bool ok;
};

// Builds depth opening characters followed by as many closing ones, so nested(3, '[', ']') gives
// "[[[]]]", which is three levels of arrays.
std::string nested(int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

class Strict : public ::testing::TestWithParam<Case> {};

TEST_P(Strict, AcceptsOnlyOneWellFormedValue) {
    auto r = platform::parse_json(GetParam().text);
    // On a mismatch, the message shows what the reader made of the text: the dumped value if it
    // accepted it, the error text if it refused it.
    EXPECT_EQ(r.has_value(), GetParam().ok) << (r ? r->dump() : r.error().text);
    if (!r) {
        EXPECT_FALSE(r.error().text.empty());
        // A refusal must carry a message of its own. A text containing "json.exception" fails
        // here, as does an empty one.
        EXPECT_EQ(r.error().text.find("json.exception"), std::string::npos) << r.error().text;
    }
}

// These cases pin the default depth limit: 128 nested arrays pass and 129 fail. An object holding
// 128 arrays also counts as 129 levels. Inputs with embedded NULs are built with explicit lengths
// so the bytes after the NUL stay in the text.
INSTANTIATE_TEST_SUITE_P(
    Texts, Strict,
    ::testing::Values(Case{"object", R"({"captureShortcut": "Alt+N"})", true},
                      Case{"scalar", "42", true},
                      Case{"json_white_space", " \t\r\n{}\n\t ", true},
                      Case{"duplicate_key", R"({"a": 1, "a": 2})", false},
                      Case{"duplicate_nested_key", R"({"a": {"b": 1, "c": {}, "b": 2}})", false},
                      Case{"same_key_in_sibling_objects", R"([{"a": 1}, {"a": 2}])", true},
                      Case{"same_key_at_two_levels", R"({"a": {"a": 1}})", true},
                      Case{"depth_128_arrays", nested(128, '[', ']'), true},
                      Case{"depth_129_arrays", nested(129, '[', ']'), false},
                      Case{"depth_129_mixed", "{\"k\":" + nested(128, '[', ']') + "}", false},
                      Case{"very_deep", nested(100000, '[', ']'), false},
                      Case{"byte_order_mark", "\xEF\xBB\xBF{}", false},
                      Case{"form_feed_is_not_white_space", "\f{}", false},
                      Case{"no_break_space_is_not_white_space", "{}\xC2\xA0", false},
                      Case{"trailing_value", "{} {}", false},
                      Case{"comment", "{} // note", false},
                      Case{"trailing_comma", "[1,]", false},
                      Case{"ill_formed_utf8_in_string", "\"\xC0\xAF\"", false},
                      Case{"empty", "", false},
                      // The input ends at its length, not at a NUL.
                      Case{"nul_after_value", std::string("{\"a\":1}\0garbage", 15), false},
                      Case{"nul_after_value_alone", std::string("[]\0", 3), false},
                      Case{"nul_inside", std::string("[1,\0 2]", 7), false},
                      Case{"nul_escaped_in_string", R"(["\u0000"])", true},
                      Case{"many_sibling_objects", "[" + [] {
                          // Twenty thousand objects, each with the key "k", in one array. Only the
                          // first has no leading comma. A repeated key across sibling objects must
                          // not count as a duplicate.
                          std::string s;
                          for (int i = 0; i < 20000; ++i) s += i ? R"(,{"k":1})" : R"({"k":1})";
                          return s;
                      }() + "]", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonRead, BuildsTheValueAndNamesTheFault) {
    // The result must equal what Json::parse builds from the same text, so the strict reader
    // yields the same structure, not only a yes or no.
    auto v = platform::parse_json(R"({"a": [1, {"b": null}, "x"], "c": {"d": true}, "e": -1.5})");
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, platform::Json::parse(R"({"a": [1, {"b": null}, "x"], "c": {"d": true}, "e": -1.5})"));
    struct Fault {
        std::string text;
        std::string message;
    } faults[] = {
        {R"({"a": {"b": 1, "b": 2}})", "duplicate key \"b\""},
        {std::string(5, '[') + std::string(5, ']'), "nesting deeper than 4 levels"},
        {std::string("{}\0", 3), "a NUL byte at offset 2 is not JSON"},
        {"\xEF\xBB\xBF{}", "a byte order mark is not JSON"},
    };
    for (const auto& f : faults) {
        // With a limit of 4, five nested arrays are one level too many. The messages name the
        // duplicated key, the limit and the NUL's byte offset: in "{}" followed by NUL, the NUL
        // sits at index 2.
        auto r = platform::parse_json(f.text, 4);
        ASSERT_FALSE(r) << f.text;
        EXPECT_EQ(r.error().text, f.message);
    }
}

// Only the syntax of the rest is judged when one top-level string is wanted.
TEST(JsonTopLevelString, ReadsOneMemberAndJudgesOnlyTheSyntaxOfTheRest) {
    struct Case {
        std::string text;
        bool ok;
        std::optional<std::string> value;
    } cases[] = {
        {R"({"k": "v"})", true, "v"},
        {R"({"x": {"k": "nested"}, "k": "top", "y": ["k", "z"]})", true, "top"},
        {R"({"k": "first", "k": "last"})", true, "last"},
        {R"({"k": "first", "k": 1})", true, std::nullopt},
        {R"({"k": {"k": "v"}})", true, std::nullopt},
        {R"({"a": 1, "a": 2})", true, std::nullopt},
        {R"({"k": "v", "d": )" + nested(50000, '[', ']') + "}", true, "v"},
        {R"(["k", "v"])", false, std::nullopt},
        {R"("k")", false, std::nullopt},
        {R"({"k": "v"} {})", false, std::nullopt},
        {R"({"k": "v", "d": [1,]})", false, std::nullopt},
        {std::string("{\"k\":\"v\"}\0x", 11), false, std::nullopt},
        {"\xEF\xBB\xBF{\"k\": \"v\"}", false, std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = platform::json_top_level_string(c.text, "k");
        ASSERT_EQ(r.has_value(), c.ok) << c.text.substr(0, 60);
        if (r) {
            EXPECT_EQ(*r, c.value) << c.text.substr(0, 60);
        }
    }
}

TEST(JsonGet, FindsKeysOfObjectsOnly) {
    auto v = platform::parse_json(R"({"a": {"b": "x"}, "n": 1})");
    ASSERT_TRUE(v);
    EXPECT_EQ(platform::json_get(*v, "n"), platform::Json(1));
    EXPECT_EQ(platform::json_get(*platform::json_get(*v, "a"), "b"), platform::Json("x"));
    EXPECT_FALSE(platform::json_get(*v, "missing"));
    EXPECT_FALSE(platform::json_get(platform::Json::array({1}), "a"));
    EXPECT_FALSE(platform::json_get(platform::Json("a"), "a"));
}

}  // namespace
