/*
 * Checks strict number parsing, where the whole text must be a number or the result is nullopt,
 * and a modulo that follows the divisor's sign.
 */
#include "base/number.hpp"

#include <cmath>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/text.hpp"

namespace vorlane {
namespace {

TEST(NumberTest, ParsesWholeTextsWithOneSign) {
    EXPECT_EQ(parse_integer("42"), 42);
    EXPECT_EQ(parse_integer("+42"), 42);
    EXPECT_EQ(parse_integer("-42"), -42);
    EXPECT_EQ(parse_integer("9223372036854775807"), INT64_MAX);
    // "+-4" guards against dropping a plus and then accepting a minus. The last text is INT64_MAX
    // + 1, refused rather than wrapped.
    for (const char* text : {"", "+", "-", "+-4", "++4", " 4", "4 ", "4.0", "0x4", "9223372036854775808"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_integer(text), std::nullopt);
    }
    EXPECT_EQ(parse_real("+.5"), 0.5);
    EXPECT_EQ(parse_real("-1e3"), -1000.0);
    EXPECT_TRUE(std::isinf(*parse_real("inf")));
    EXPECT_TRUE(std::isnan(*parse_real("nan")));
    // "1e999" is out of range and refused, although the word "inf" is accepted above.
    for (const char* text : {"", "+", "+-1", "1.5x", " 1", "1e999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_real(text), std::nullopt);
    }
    // The parsers refuse surrounding blanks, so callers trim first.
    EXPECT_EQ(parse_integer(trim(" \t42\n")), 42);
    EXPECT_EQ(trim("\x1c 7 \x1f", WHITE_SPACE_AND_SEPARATORS), "7");
    EXPECT_EQ(trim("\x1c 7", WHITE_SPACE), "\x1c 7");
}

TEST(NumberTest, FloorModTakesTheSignOfTheDivisor) {
    // The plain remainder is -10, and adding the divisor once gives 350.
    EXPECT_EQ(floor_mod(-10.0, 360.0), 350.0);
    EXPECT_EQ(floor_mod(370.0, 360.0), 10.0);
    EXPECT_EQ(floor_mod(10.0, -360.0), -350.0);
    EXPECT_FALSE(std::signbit(floor_mod(-360.0, 360.0)));  // no negative zero
    EXPECT_EQ(floor_mod(-0.25, 1.0), 0.75);
}

}  // namespace
}  // namespace vorlane
