/*
 * Holds decimal_to_dms and normalize_bearing to exact results, including truncated seconds and
 * bearings outside one full turn.
 */
#include "base/coordinates.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(CoordinatesTest, DecimalToDmsTruncatesSeconds) {
    EXPECT_EQ(decimal_to_dms(47.5, 10000000),
              (std::array<Rational, 3>{Rational{47, 1}, Rational{30, 1}, Rational{0, 10000000}}));
    // 0.123456789 degrees are 7.40740734 minutes, and the 0.40740734 left over are 24.4444404
    // seconds, stored as 244444404 over 10000000.
    EXPECT_EQ(decimal_to_dms(8.123456789, 10000000),
              (std::array<Rational, 3>{Rational{8, 1}, Rational{7, 1}, Rational{244444404, 10000000}}));
    EXPECT_EQ(decimal_to_dms(0.0, 100),
              (std::array<Rational, 3>{Rational{0, 1}, Rational{0, 1}, Rational{0, 100}}));
}

TEST(CoordinatesTest, NormalizeBearingWithAndWithoutHexCorrection) {
    const struct {
        double bearing;
        bool check_hex;
        double expected;
    } cases[] = {
        {-10, false, 350},  {361, true, 210.0},   {65535, true, 0.0}, {65534, true, 359.0},
        {400, true, 249.0}, {360, false, 0},      {360, true, 0},     {720.5, false, 0.5},
        {361, false, 1},    {359.5, true, 359.5}, {-720, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bearing << " check_hex=" << c.check_hex);
        const double result = normalize_bearing(c.bearing, c.check_hex);
        EXPECT_EQ(result, c.expected);
        // -0.0 compares equal to 0, so the sign needs its own check; -720 is a case where it could
        // appear.
        EXPECT_FALSE(std::signbit(result));
    }
}

}  // namespace
}  // namespace vorlane
