// The strict JSON reader.
#include <gtest/gtest.h>

#include <string>

#include "platform/json.h"

namespace {

struct Case {
    const char* name;
    std::string text;
    bool ok;
};

std::string nested(int depth, char open, char close) { return std::string(depth, open) + std::string(depth, close); }

class Strict : public ::testing::TestWithParam<Case> {};

TEST_P(Strict, AcceptsOnlyOneWellFormedValue) {
    auto r = platform::parse_json(GetParam().text);
    EXPECT_EQ(r.has_value(), GetParam().ok) << (r ? r->dump() : r.error().text);
    if (!r) {
        EXPECT_FALSE(r.error().text.empty());
        EXPECT_EQ(r.error().text.find("json.exception"), std::string::npos) << r.error().text;
    }
}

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
                      Case{"empty", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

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
