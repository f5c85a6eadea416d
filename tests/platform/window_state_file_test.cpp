// The window-state file: what the reader accepts and rejects, the writer's
// exact bytes, the round trip, and when a saved rectangle meets a monitor.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/window.h"
#include "platform/window_state.h"

namespace platform {
namespace {

// A record's fields in object form; `at` replaces one field's text.
std::string fields(std::string_view replaced_key = "", std::string_view value = "") {
    // The same values, in the same order, as SAMPLE and the ten-value array form.
    const std::pair<std::string_view, std::string_view> defaults[] = {
        {"width", "800"}, {"height", "600"},       {"x", "10"},        {"y", "-20"},          {"prev_x", "1"},
        {"prev_y", "2"},  {"maximized", "false"}, {"visible", "true"}, {"decorated", "true"}, {"fullscreen", "false"}};
    std::string out;
    for (auto [key, v] : defaults) {
        // An empty replacement value means the key is left out. For example, record("prev_x")
        // gives a record with nine fields and no prev_x, while record("width", "-1") puts -1 in
        // place of 800.
        if (key == replaced_key && value.empty()) continue;  // left out
        if (!out.empty()) out += ",";
        out += "\"" + std::string(key) + "\":" + std::string(key == replaced_key ? value : v);
    }
    return out;
}
std::string record(std::string_view key = "", std::string_view value = "") { return "{" + fields(key, value) + "}"; }
// Wraps a record under the single label "main".
std::string file(std::string_view body) { return "{\"main\":" + std::string(body) + "}"; }

// The record that fields() and record() produce when nothing is replaced.
const WindowStateRecord SAMPLE{800, 600, 10, -20, 1, 2, false, true, true, false};

// Nests `levels` empty arrays: nested(2) is "[[]]".
std::string nested(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

struct Rejected {
    const char* name;
    std::string text;
};

class Rejects : public ::testing::TestWithParam<Rejected> {};

// One invalid part fails the whole file, even when other records are valid. A repeated label
// counts as invalid if its later record is invalid. Inside a record, a key appearing twice is
// rejected, while unknown keys are allowed. Widths must be whole numbers within 32 bits unsigned,
// positions within int32, and flags must be JSON booleans.
TEST_P(Rejects, TheWholeFile) {
    EXPECT_FALSE(window_state_parse(GetParam().text)) << GetParam().text;
}

// The nesting cases count levels as the file object, the record object, then the arrays: 1 + 1 +
// 126 = 128 is rejected, while the accepted 125 arrays give 127. Anything after the closing brace
// except white space, a NUL included, fails the file, as do a byte order mark and invalid UTF-8 in
// a label.
INSTANTIATE_TEST_SUITE_P(
    Reader, Rejects,
    ::testing::Values(
        Rejected{"empty", ""}, Rejected{"white_space_only", " \n"}, Rejected{"top_level_array", "[]"},
        Rejected{"top_level_number", "5"}, Rejected{"record_is_a_number", file("5")},
        Rejected{"record_is_a_string", file("\"x\"")}, Rejected{"record_is_null", file("null")},
        Rejected{"missing_prev_x", file(record("prev_x"))}, Rejected{"missing_fullscreen", file(record("fullscreen"))},
        Rejected{"field_twice", file("{" + fields() + ",\"x\":10}")},
        Rejected{"field_twice_with_other_value", file("{\"width\":1," + fields() + "}")},
        Rejected{"negative_width", file(record("width", "-1"))},
        Rejected{"fractional_width", file(record("width", "1.5"))},
        Rejected{"width_written_as_fraction", file(record("height", "600.0"))},
        Rejected{"width_with_exponent", file(record("width", "8e2"))},
        Rejected{"width_beyond_32_bits", file(record("width", "4294967296"))},
        Rejected{"width_beyond_64_bits", file(record("width", "18446744073709551616"))},
        Rejected{"x_above_int32", file(record("x", "2147483648"))},
        Rejected{"y_below_int32", file(record("y", "-2147483649"))},
        Rejected{"flag_as_string", file(record("maximized", "\"true\""))},
        Rejected{"flag_as_number", file(record("visible", "1"))},
        Rejected{"number_as_flag", file(record("width", "true"))}, Rejected{"null_position", file(record("x", "null"))},
        Rejected{"object_as_value", file(record("prev_y", "{}"))},
        Rejected{"array_as_value", file(record("height", "[600]"))},
        Rejected{"array_of_nine", file("[800,600,10,-20,1,2,false,true,true]")},
        Rejected{"array_of_eleven", file("[800,600,10,-20,1,2,false,true,true,false,0]")},
        Rejected{"array_wrong_kind", file("[800,600,10,-20,1,2,0,true,true,false]")},
        Rejected{"array_nested_value", file("[800,600,[10],-20,1,2,false,true,true,false]")},
        Rejected{"invalid_second_of_repeated_label", "{\"main\":" + record() + ",\"main\":" + record("y") + "}"},
        Rejected{"nesting_of_128", file("{" + fields() + ",\"deep\":" + nested(126) + "}")},
        Rejected{"bytes_after_the_brace", file(record()) + " x"}, Rejected{"second_object", "{}{}"},
        Rejected{"nul_after_the_brace", std::string("{}\0", 3)},
        Rejected{"nul_and_bytes_after_the_brace", std::string("{}\0x", 4)}, Rejected{"byte_order_mark", "\xEF\xBB\xBF{}"},
        Rejected{"invalid_utf8_in_label", "{\"ma\xC3\x28n\":" + record() + "}"},
        Rejected{"lone_continuation_byte_in_label", "{\"\x80\":" + record() + "}"},
        Rejected{"unterminated", "{\"main\":" + record()}, Rejected{"trailing_comma", "{\"main\":" + record() + ",}"},
        Rejected{"comment", "{/* */}"}, Rejected{"single_quotes", "{'main':" + record() + "}"}),
    [](const auto& info) { return std::string(info.param.name); });

struct Accepted {
    const char* name;
    std::string text;
    WindowStateTable table;
};

class Accepts : public ::testing::TestWithParam<Accepted> {};

// The parsed table must equal the expected one exactly, as a whole.
TEST_P(Accepts, WithTheseRecords) {
    auto table = window_state_parse(GetParam().text);
    ASSERT_TRUE(table) << table.error().text;
    EXPECT_EQ(*table, GetParam().table);
}

// A copy of SAMPLE with one change applied, used for the "-0" case, which reads back as an x of 0.
WindowStateRecord with(auto change) {
    WindowStateRecord r = SAMPLE;
    change(r);
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Reader, Accepts,
    ::testing::Values(
        Accepted{"empty_object", "{}", {}},
        Accepted{"white_space_everywhere", " \t\r\n{ \"main\" :\n{ \"width\" : 800 ,\t\"height\":600,\"x\":10,\"y\":-20,"
                                           "\"prev_x\":1,\"prev_y\":2,\"maximized\":false,\"visible\":true,"
                                           "\"decorated\":true,\"fullscreen\":false }\r\n} \n\t\r ",
                 {{"main", SAMPLE}}},
        Accepted{"fields_in_any_order",
                 file("{\"fullscreen\":false,\"decorated\":true,\"visible\":true,\"maximized\":false,\"prev_y\":2,"
                      "\"prev_x\":1,\"y\":-20,\"x\":10,\"height\":600,\"width\":800}"),
                 {{"main", SAMPLE}}},
        Accepted{"unknown_keys_with_nested_values",
                 file("{\"extra\":{\"width\":-1,\"a\":[1,{\"b\":null}]}," + fields() +
                      ",\"extra\":\"again\",\"z\":[]}"),
                 {{"main", SAMPLE}}},
        Accepted{"array_form", file("[800,600,10,-20,1,2,false,true,true,false]"), {{"main", SAMPLE}}},
        Accepted{"repeated_label_keeps_the_later",
                 "{\"main\":" + record("width", "1") + ",\"other\":" + record() + ",\"main\":" + record() + "}",
                 {{"main", SAMPLE}, {"other", SAMPLE}}},
        Accepted{"nesting_of_127", file("{" + fields() + ",\"deep\":" + nested(125) + "}"), {{"main", SAMPLE}}},
        Accepted{"numbers_at_the_32_bit_limits",
                 file("{\"width\":4294967295,\"height\":0,\"x\":-2147483648,\"y\":2147483647,\"prev_x\":2147483647,"
                      "\"prev_y\":-2147483648,\"maximized\":true,\"visible\":false,\"decorated\":false,"
                      "\"fullscreen\":true}"),
                 {{"main",
                   WindowStateRecord{4294967295u, 0, INT32_MIN, INT32_MAX, INT32_MAX, INT32_MIN, true, false, false,
                                     true}}}},
        Accepted{"minus_zero", file(record("x", "-0")), {{"main", with([](auto& r) { r.x = 0; })}}},
        Accepted{"escaped_and_unicode_labels",
                 "{\"ma\\u0069n\":" + record() + ",\"\\\"q\\\"\\n\":" + record() + ",\"f\xC3\xA9\":" + record() +
                     ",\"\":" + record() + "}",
                 {{"main", SAMPLE}, {"\"q\"\n", SAMPLE}, {"f\xC3\xA9", SAMPLE}, {"", SAMPLE}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Writer, OneRecordIsFourteenLinesWithoutAFinalLineBreak) {
    WindowStateTable table{{"main", {1440, 900, 240, 90, -7, 0, false, true, true, false}}};
    // Two-space indentation, each field written as "key": value in a fixed order with comma
    // separators, and no line break after the last brace.
    EXPECT_EQ(window_state_print(table),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 1440,\n"
              "    \"height\": 900,\n"
              "    \"x\": 240,\n"
              "    \"y\": 90,\n"
              "    \"prev_x\": -7,\n"
              "    \"prev_y\": 0,\n"
              "    \"maximized\": false,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": true,\n"
              "    \"fullscreen\": false\n"
              "  }\n"
              "}");
}

// An empty table is written without any line break.
TEST(Writer, AnEmptyTableIsTwoBraces) { EXPECT_EQ(window_state_print({}), "{}"); }

TEST(Writer, RecordsAreSeparatedAndLabelsEscaped) {
    WindowStateTable table{{"a\"b\\c/\n\t\r\b\f\x01\x1f\x7f\xC3\xA9", SAMPLE}, {"z", SAMPLE}};
    const std::string text = window_state_print(table);
    EXPECT_TRUE(text.starts_with("{\n  \"a\\\"b\\\\c/\\n\\t\\r\\b\\f\\u0001\\u001f\x7f\xC3\xA9\": {\n")) << text;
    // Records are separated by "}," at the end of the previous record, then the next label on its
    // own line.
    EXPECT_NE(text.find("    \"fullscreen\": false\n  },\n  \"z\": {\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("  }\n}")) << text;
}

// The sample covers negative positions, the int32 extremes and a label that needs escaping, all of
// which have to read back unchanged.
TEST(RoundTrip, WrittenTablesReadBackEqualAndArrayRecordsComeBackAsObjects) {
    WindowStateTable table{{"main", {1440, 900, -1920, 0, 100, 50, true, true, true, false}},
                           {"gone", {0, 0, INT32_MIN, INT32_MAX, 0, 0, false, false, false, true}},
                           {"\x01\"\\", SAMPLE}};
    auto back = window_state_parse(window_state_print(table));
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(*back, table);

    auto from_array = window_state_parse(file("[800,600,10,-20,1,2,false,true,true,false]"));
    ASSERT_TRUE(from_array);
    // A record read from the array form is printed in object form, the same bytes as SAMPLE
    // written directly.
    EXPECT_EQ(window_state_print(*from_array), window_state_print({{"main", SAMPLE}}));
}

struct Meeting {
    const char* name;
    Monitor monitor;
    std::int32_t x, y;
    std::uint32_t width, height;
    bool meets;
};

class MonitorIntersects : public ::testing::TestWithParam<Meeting> {};

// As the cases show, a window meets a monitor when one of its corners lies within the monitor. The
// monitor's left and top edges count and its right and bottom edges do not. The window's far
// corners sit at x + width and y + height. So a window covering the whole monitor, with every
// corner outside, does not meet it.
TEST_P(MonitorIntersects, ByItsCorners) {
    const auto& c = GetParam();
    EXPECT_EQ(monitor_intersects(c.monitor, c.x, c.y, c.width, c.height), c.meets);
}

const Monitor PRIMARY{0, 0, 1920, 1080};
// The left monitor spans x from -1280 up to 0, ending exactly where the primary monitor begins.
const Monitor LEFT{-1280, 0, 1280, 1024};

// In the wrap case, INT32_MAX - 9 + 20 wraps to INT32_MIN + 10, which lies within the monitor's
// [INT32_MIN, INT32_MIN + 100) range, so the window meets it. The window at x -1000 meets LEFT,
// but not PRIMARY once the left monitor is gone.
INSTANTIATE_TEST_SUITE_P(
    Store, MonitorIntersects,
    ::testing::Values(Meeting{"inside", PRIMARY, 100, 100, 800, 600, true},
                      Meeting{"only_the_bottom_right_corner", PRIMARY, -700, -500, 800, 600, true},
                      Meeting{"top_left_on_the_left_edge", PRIMARY, 0, 0, 10, 10, true},
                      Meeting{"left_of_the_right_edge", PRIMARY, 1919, 1079, 10, 10, true},
                      Meeting{"on_the_right_edge", PRIMARY, 1920, 0, 10, 10, false},
                      Meeting{"on_the_bottom_edge", PRIMARY, 0, 1080, 10, 10, false},
                      Meeting{"right_corners_on_the_left_edge", PRIMARY, -10, 0, 10, 10, true},
                      Meeting{"covering_the_monitor", PRIMARY, -10, -10, 1940, 1100, false},
                      Meeting{"beside_it", PRIMARY, 2000, 0, 800, 600, false},
                      Meeting{"monitor_left_of_the_primary", LEFT, -1000, 100, 800, 600, true},
                      Meeting{"removed_monitor_position", PRIMARY, -1000, 100, 800, 600, false},
                      Meeting{"sums_wrap_in_32_bits", Monitor{INT32_MIN, 0, 100, 100}, INT32_MAX - 9, 0, 20, 10, true},
                      Meeting{"zero_size_at_a_corner", PRIMARY, 0, 0, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace platform
