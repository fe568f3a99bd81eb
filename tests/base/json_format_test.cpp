/*
 * Pins down the exact text the JSON writers produce and the input that the reader and writers
 * refuse. Numbers are checked through format_double() first, then one record goes through the
 * compact, one-line and indented forms. The remaining tests cover bad bytes, values that JSON
 * cannot express, and nesting. The reader signals refusal with a discarded value, the writers with
 * std::runtime_error, so callers must handle the two differently.
 */
#include "base/json_format.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace vorlane {
namespace {

// Whole numbers keep ".0" so they read back as doubles. The exponent form starts at 1e16 and is
// also used for 1e-05, while 1e15 and 0.0001 are written out. Negative zero keeps its sign, and
// NaN and the infinities become bare words.
TEST(JsonFormatTest, DoublesUseTheShortestTextThatReadsBack) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.0, "12.0"},
        {0.5, "0.5"},
        {47.105000000000004, "47.105000000000004"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1.5e16, "1.5e+16"},
        {-0.0, "-0.0"},
        {0.0, "0.0"},
        {-33.5, "-33.5"},
        {123456789.125, "123456789.125"},
        {2.5e-300, "2.5e-300"},
        {1.7976931348623157e308, "1.7976931348623157e+308"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {-std::numeric_limits<double>::infinity(), "-Infinity"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(format_double(c.value), c.text);
    }
}

TEST(JsonFormatTest, ThreeFormsShareOrderEscapingAndNumbers) {
    Json record = Json::object();
    // "b" goes in before "a" so that a writer that sorts keys would fail.
    record["b"] = 1;
    record["a"] = 12.0;
    record["name"] = "Zo\xc3\xab \xf0\x9f\x98\x80 \"q\"\n";  // ë and an emoji
    record["list"] = Json::array({true, nullptr, Json::object()});
    record["empty"] = Json::array();

    EXPECT_EQ(json_compact_text(record),
              R"({"b":1,"a":12.0,"name":"Zo\u00eb \ud83d\ude00 \"q\"\n","list":[true,null,{}],"empty":[]})");
    EXPECT_EQ(
        json_line_text(record),
        R"({"b": 1, "a": 12.0, "name": "Zo\u00eb \ud83d\ude00 \"q\"\n", "list": [true, null, {}], "empty": []})");
    // Empty arrays and objects stay on one line even in the indented form.
    EXPECT_EQ(json_property_text(record),
              "{\n"
              "    \"b\": 1,\n"
              "    \"a\": 12.0,\n"
              "    \"name\": \"Zo\\u00eb \\ud83d\\ude00 \\\"q\\\"\\n\",\n"
              "    \"list\": [\n"
              "        true,\n"
              "        null,\n"
              "        {}\n"
              "    ],\n"
              "    \"empty\": []\n"
              "}");
}

TEST(JsonFormatTest, InvalidUtf8AndControlCharactersStayAscii) {
    // The invalid byte 0xFF becomes the replacement character U+FFFD instead of an error, and DEL
    // is escaped although it is ASCII.
    const Json value = std::string("a\xff\x01\x7f");
    EXPECT_EQ(json_compact_text(value), R"("a\ufffd\u0001\u007f")");
}

TEST(JsonFormatTest, ValuesWithoutJsonTextAreRefused) {
    // The binary value sits inside an object, so the refusal must also work below the top level.
    const Json binary = Json::binary({1, 2, 3});
    EXPECT_THROW(json_compact_text(Json{{"x", binary}}), std::runtime_error);
}

// The object counts as one level and the arrays as depth - 1, so nested(3) is {"a": [[1]]}. depth
// must be at least 1, since a negative count would turn into a huge size.
std::string nested(int depth, const std::string& inner = "1") {
    return "{\"a\": " + std::string(static_cast<size_t>(depth - 1), '[') + inner +
           std::string(static_cast<size_t>(depth - 1), ']') + "}";
}

// Deep nesting from a file is not JSON to the program: it would exhaust the stack of every recursive
// reader and writer, and indentation grows with the square of the depth.
TEST(JsonFormatTest, TextNestedPastTheBoundIsNotJson) {
    // dump() leaves out the one space after the colon, hence one character less; equal sizes
    // otherwise show that no level was lost.
    EXPECT_EQ(parse_json_text(nested(MAX_JSON_DEPTH)).dump().size(), nested(MAX_JSON_DEPTH).size() - 1);
    EXPECT_TRUE(parse_json_text(nested(MAX_JSON_DEPTH + 1)).is_discarded());
    EXPECT_TRUE(parse_json_text(nested(20000)).is_discarded());
    // nested(5, "[]") is 6 levels deep because the empty inner array counts too: a bound of 6
    // takes it and 5 does not.
    EXPECT_TRUE(parse_json_text(nested(5, "[]"), 6).is_object());
    EXPECT_TRUE(parse_json_text(nested(5, "[]"), 5).is_discarded());
    // Brackets inside strings, escaped quotes included, are text.
    EXPECT_EQ(parse_json_text(R"({"a": "[[[[\"{{{{"})", 1), (Json{{"a", "[[[[\"{{{{"}}));
    EXPECT_TRUE(parse_json_text("{\"a\": ").is_discarded());
    // Without the size limit this would be valid JSON, the number 1 after blanks.
    EXPECT_TRUE(parse_json_text(std::string(MAX_JSON_TEXT_SIZE + 1, ' ') + "1").is_discarded());
}

TEST(JsonFormatTest, TheWriterRefusesValuesNestedPastTheBound) {
    Json deep = 1;
    const auto wrap = [&deep](int levels) {
        for (int i = 0; i < levels; ++i) {
            Json outer = Json::array();
            outer.push_back(std::move(deep));  // moved, not copied: a copy recurses as deep as the value
            deep = std::move(outer);
        }
    };
    // The number inside adds no level, so this value stands exactly at the bound and must still be
    // written.
    wrap(MAX_JSON_DEPTH);
    EXPECT_NO_THROW(json_property_text(deep));
    // Built in memory 20,000 deep: refused at the bound, long before the stack runs out.
    wrap(20000);
    EXPECT_THROW(json_property_text(deep), std::runtime_error);
    EXPECT_THROW(json_compact_text(deep), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
