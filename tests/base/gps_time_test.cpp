#include "base/gps_time.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorlane {
namespace {

// Pairs of GPS seconds and UTC times as published (GPS time runs ahead of UTC by the leap seconds).
TEST(GpsTimeTest, GpsSecondsBecomeUtcWithTheLeapSecondsOfTheirDate) {
    const struct {
        double gps_seconds;
        DateTime utc;
    } cases[] = {
        {0, DateTime(1980, 1, 6)},
        {46828799, DateTime(1981, 6, 30, 23, 59, 59)},  // before the first leap second
        {46828801, DateTime(1981, 7, 1)},               // after it
        {1000000000, DateTime(2011, 9, 14, 1, 46, 25)},
        {1167264016, DateTime(2016, 12, 31, 23, 59, 59)},
        {1167264016.25, DateTime(2016, 12, 31, 23, 59, 59, 250000)},
        {1167264018, DateTime(2017, 1, 1)},
        {1270425618.5, DateTime(2020, 4, 9, 0, 0, 0, 500000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gps_seconds);
        EXPECT_EQ(convert_from_gps_time(c.gps_seconds), c.utc);
    }
    // The inserted second 2016-12-31 23:59:60 has no time of its own and reads as the next midnight.
    EXPECT_EQ(convert_from_gps_time(1167264017), DateTime(2017, 1, 1));
}

TEST(GpsTimeTest, LeapSecondCountChangesWhenTheGpsClockPassesTheNewUtcDay) {
    EXPECT_EQ(gps_leap_seconds(DateTime(1981, 7, 1)), 0);
    EXPECT_EQ(gps_leap_seconds(DateTime(1981, 7, 1, 0, 0, 1)), 1);
    EXPECT_EQ(gps_leap_seconds(DateTime(2017, 1, 1, 0, 0, 17)), 17);
    EXPECT_EQ(gps_leap_seconds(DateTime(2017, 1, 1, 0, 0, 18)), 18);
    EXPECT_EQ(gps_leap_seconds(DateTime(2030, 1, 1)), 18);
}

TEST(GpsTimeTest, WeekAndSecondsOfWeekStayOnTheGpsScale) {
    EXPECT_EQ(convert_from_gps_time(345600.5, 2100), DateTime(2020, 4, 9, 0, 0, 0, 500000));
    EXPECT_EQ(convert_from_gps_time(0, 1930), DateTime(2017, 1, 1));
    EXPECT_EQ(convert_from_gps_time(604799, 1929), DateTime(2016, 12, 31, 23, 59, 59));
    EXPECT_THROW(convert_from_gps_time(0, 600000), std::overflow_error);
    EXPECT_THROW(convert_from_gps_time(1e300), std::overflow_error);
}

}  // namespace
}  // namespace vorlane
