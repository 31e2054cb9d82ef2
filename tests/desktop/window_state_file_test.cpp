/*
 * Pins the text format of the saved window state: what parse_window_state accepts, what makes it
 * refuse a text as a whole, and the exact characters format_window_state writes. Rows are built
 * from one shared field list and the record it stands for, so a row can change a single point of
 * an otherwise good file. The last test writes a cache and parses it back, which ties the two
 * directions together.
 */
#include "desktop/window_state_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace plenora::desktop {
namespace {

// "main" with every field away from its default, in file order.
constexpr std::string_view main_fields =
    R"("width": 800, "height": 600, "x": -10, "y": 20, "prev_x": 5, "prev_y": 6,
       "maximized": true, "visible": false, "decorated": false, "fullscreen": true)";
// The values of main_fields in the same order, so the two must be changed together. The six
// numbers all differ, so a mix-up of two of them shows.
const WindowRecord main_record{800, 600, -10, 20, 5, 6, true, false, false, true};

// Wraps the fields as the record of main, which puts them two levels deep: the top-level object
// and the record.
std::string object_with(std::string_view fields) {
    return "{\"main\": {" + std::string(fields) + "}}";
}

std::string nested(std::size_t levels) {
    // levels counts every object and array, the top-level object included.
    std::string inner;
    // The two objects are levels 1 and 2, so nested(128) puts 126 brackets around the 0 and
    // nested(129) puts 127.
    for (std::size_t i = 2; i < levels; ++i) inner += "[";
    inner += "0";
    for (std::size_t i = 2; i < levels; ++i) inner += "]";
    return object_with(std::string(main_fields) + R"(, "extra": )" + inner);
}

// A text and the cache it must parse to; what names the row when it fails.
struct Accepted {
    const char* what;
    std::string text;
    WindowStateCache expected;
};

TEST(WindowStateReader, AcceptsEveryAllowedForm) {
    // Visible and decorated are true here because the array rows that use this record spell them
    // so.
    const WindowRecord zero_sized{0, 0, 0, 0, 0, 0, false, true, true, false};
    // Some rows test more than their title says. The skipped "Width" holds -1.5, which would be
    // illegal as a width, so field names are matched by case. The row of limits uses 2^32 - 1 and
    // both ends of the signed 32-bit range, and its -0 must be read as the integer 0.
    const std::vector<Accepted> rows = {
        {"empty object", "{}", {}},
        {"whitespace between every token",
         " \t\r\n{ \"main\" :\n{" + std::string(main_fields) + "\t}\r\n} \n",
         {{"main", main_record}}},
        {"fields in any order",
         object_with(R"("fullscreen": true, "decorated": false, "visible": false, "maximized": true,
                        "prev_y": 6, "prev_x": 5, "y": 20, "x": -10, "height": 600, "width": 800)"),
         {{"main", main_record}}},
        {"unknown members with any value are skipped",
         object_with(R"("note": {"a": [1, 2.5, {"width": "x"}], "b": null}, )" +
                     std::string(main_fields) +
                     R"(, "Width": -1.5, "tags": ["x", true], "zero": null)"),
         {{"main", main_record}}},
        {"a record as an array of the ten values",
         R"({"main": [800, 600, -10, 20, 5, 6, true, false, false, true]})",
         {{"main", main_record}}},
        {"a repeated label: the later record wins",
         R"({"main": [1, 1, 1, 1, 1, 1, false, true, true, false], "main": {)" +
             std::string(main_fields) + "}}",
         {{"main", main_record}}},
        {"the limits of each field's type",
         object_with(
             R"("width": 4294967295, "height": 0, "x": -2147483648, "y": 2147483647, "prev_x": 0,
                        "prev_y": -0, "maximized": false, "visible": true, "decorated": true, "fullscreen": false)"),
         {{"main", {4294967295u, 0, INT32_MIN, INT32_MAX, 0, 0, false, true, true, false}}}},
        {"labels are case-sensitive and unescaped",
         R"({"Main": [0,0,0,0,0,0,false,true,true,false], "win\u0064ow-1": [0,0,0,0,0,0,false,true,true,false]})",
         {{"Main", zero_sized}, {"window-1", zero_sized}}},
        {"nesting exactly 128 levels deep", nested(128), {{"main", main_record}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto parsed = parse_window_state(row.text);
        // ASSERT rather than EXPECT, because the next line reads the value and there is none after
        // a refusal.
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, row.expected);
    }
}

TEST(WindowStateReader, RejectsTheWholeFile) {
    // A file the reader accepts, so a row built from it is refused for what was cut off or added.
    const std::string good = object_with(main_fields);
    // The array rows list the values in file order, with one of them wrong. The oversized numbers
    // are the first past each limit: 4294967296 for a width, 2147483648 for x and 2^64 for the
    // number type. A field named twice is refused, although a repeated label in the test above is
    // accepted.
    const std::vector<std::pair<const char*, std::string>> rows = {
        {"nothing at all", ""},
        {"a file cut short by a crash", good.substr(0, good.size() / 2)},
        {"a byte-order mark", "\xEF\xBB\xBF" + good},
        {"a top level that is an array", "[" + good + "]"},
        {"a top level that is a number", "1"},
        {"a top level that is null", "null"},
        {"a record that is not an object or array", R"({"main": 5})"},
        {"a record without \"fullscreen\"",
         object_with(R"("width": 1, "height": 1, "x": 0, "y": 0, "prev_x": 0, "prev_y": 0,
                        "maximized": false, "visible": true, "decorated": true)")},
        {"a field named twice", object_with(std::string(main_fields) + R"(, "x": 3)")},
        {"a width written as 800.0",
         object_with(R"("width": 800.0, "height": 600, "x": 0, "y": 0, "prev_x": 0,
                                                   "prev_y": 0, "maximized": false, "visible": true,
                                                   "decorated": true, "fullscreen": false)")},
        {"an integer in exponent form",
         R"({"main": [8e2, 600, 0, 0, 0, 0, false, true, true, false]})"},
        {"a negative width", R"({"main": [-1, 600, 0, 0, 0, 0, false, true, true, false]})"},
        {"a width past 32 bits",
         R"({"main": [4294967296, 600, 0, 0, 0, 0, false, true, true, false]})"},
        {"an x past 32 bits", R"({"main": [1, 1, 2147483648, 0, 0, 0, false, true, true, false]})"},
        {"an x below 32 bits",
         R"({"main": [1, 1, -2147483649, 0, 0, 0, false, true, true, false]})"},
        {"a number past 64 bits",
         R"({"main": [18446744073709551616, 1, 0, 0, 0, 0, false, true, true, false]})"},
        {"a boolean given as 1", R"({"main": [1, 1, 0, 0, 0, 0, 1, true, true, false]})"},
        {"a boolean given as a string",
         R"({"main": [1, 1, 0, 0, 0, 0, "true", true, true, false]})"},
        {"a field given as null", R"({"main": [1, 1, null, 0, 0, 0, false, true, true, false]})"},
        // Followed by the real value, so only the container itself can reject it.
        {"a field given as an object", object_with(R"("width": {}, )" + std::string(main_fields))},
        {"a field given as an array", object_with(R"("x": [1], )" + std::string(main_fields))},
        {"an array of nine values", R"({"main": [1, 1, 0, 0, 0, 0, false, true, true]})"},
        {"an array of eleven values",
         R"({"main": [1, 1, 0, 0, 0, 0, false, true, true, false, false]})"},
        {"an array with a nested value",
         R"({"main": [1, 1, 0, 0, 0, 0, false, true, true, [false]]})"},
        {"a second value after the object", good + " {}"},
        {"text after the object", good + "x"},
        {"a comment", "/* saved */" + good},
        {"nesting 129 levels deep", nested(129)},
    };
    for (const auto& [what, text] : rows) {
        SCOPED_TRACE(what);
        // One bad value loses the whole file: no cache with the remaining windows comes back.
        EXPECT_FALSE(parse_window_state(text).has_value());
    }
}

TEST(WindowStateWriter, WritesTheExactLayout) {
    // An empty cache is written on one line, with no break between the braces.
    EXPECT_EQ(format_window_state({}), "{}");
    EXPECT_EQ(format_window_state({{"main", main_record}}),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 800,\n"
              "    \"height\": 600,\n"
              "    \"x\": -10,\n"
              "    \"y\": 20,\n"
              "    \"prev_x\": 5,\n"
              "    \"prev_y\": 6,\n"
              "    \"maximized\": true,\n"
              "    \"visible\": false,\n"
              "    \"decorated\": false,\n"
              "    \"fullscreen\": true\n"
              "  }\n"
              "}");
}

TEST(WindowStateWriter, SeparatesWindowsAndReadsBack) {
    // The third label holds quotes, a backslash, a line break and a control character, so it
    // survives the round trip only if the writer escapes and the reader unescapes them. Its record
    // names six numbers and leaves the booleans at their defaults.
    const WindowStateCache cache = {{"main", main_record},
                                    {"window-1", WindowRecord{}},
                                    {"odd \"label\"\\\n\x01", {1, 2, 3, 4, 5, 6}}};
    const std::string text = format_window_state(cache);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // The text ends with the closing brace itself.
    EXPECT_NE(text.back(), '\n');
    // Windows come in the cache's own order, each block but the last closed with a comma.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 * 12);
    // The 37 breaks counted above are one after the opening brace and twelve for each window: its
    // label line, ten fields and its closing brace.
    EXPECT_NE(text.find("  },\n  \""), std::string::npos);
    EXPECT_NE(text.find("\n  }\n}"), std::string::npos);
    EXPECT_NE(text.find(R"("odd \"label\"\\\n\u0001": {)"), std::string::npos);
    const auto parsed = parse_window_state(text);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, cache);
}

}  // namespace
}  // namespace plenora::desktop
