/*
 * Checks DateTime's formatting, arithmetic and conversion from and to Unix microseconds on exact
 * values, among them leap days and dates in the years 1 and 9999.
 */
#include "base/datetime.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(DateTimeTest, FormatsWithStrftimeDirectives) {
    const DateTime t(2021, 3, 4, 10, 11, 12, 345678);
    EXPECT_EQ(t.strftime("%Y_%m_%d_%H_%M_%S_%f"), "2021_03_04_10_11_12_345678");
    EXPECT_EQ(t.strftime("%Y:%m:%d %H:%M:%S.%f"), "2021:03:04 10:11:12.345678");
    // March 4 is day 31 + 28 + 4 = 63, printed by %j with three digits. %Z prints nothing, which
    // leaves the blank before it at the end.
    EXPECT_EQ(t.strftime("%a %b %d %y %I%p %j %% %Z"), "Thu Mar 04 21 10AM 063 % ");
    EXPECT_EQ(t.str(), "2021-03-04 10:11:12.345678");
    EXPECT_EQ(DateTime(2021, 3, 4).str(), "2021-03-04 00:00:00");
}

TEST(DateTimeTest, ArithmeticRoundsToTheMicrosecondAndRollsOver) {
    const DateTime t(2014, 3, 31);
    // One day, 10 minutes and 11 seconds, so March 31 rolls over into April.
    EXPECT_EQ(t.plus_seconds(24 * 3600 + 10 * 60 + 11).str(), "2014-04-01 00:10:11");
    EXPECT_EQ(DateTime(2020, 2, 28, 23, 59, 59).plus_seconds(1.0).str(), "2020-02-29 00:00:00");
    EXPECT_EQ(DateTime(2000, 1, 1).plus_seconds(1.0 / 3).microsecond(), 333333);
    EXPECT_EQ(DateTime(2000, 1, 1).plus_seconds(-0.5).str(), "1999-12-31 23:59:59.500000");
    EXPECT_DOUBLE_EQ(DateTime(2000, 1, 1, 0, 0, 1, 500000).seconds_since(DateTime(2000, 1, 1)), 1.5);
    // Half a microsecond gives 0 and one and a half give 2; rounding halves up would turn the
    // first into 1.
    EXPECT_EQ(seconds_to_microseconds(0.0000005), 0);  // ties go to even
    EXPECT_EQ(seconds_to_microseconds(0.0000015), 2);
    // One second more would fall in the year 10000.
    EXPECT_THROW(DateTime(9999, 12, 31, 23, 59, 59).plus_seconds(1), std::overflow_error);
    EXPECT_THROW(DateTime(2021, 2, 29), std::invalid_argument);
}

TEST(DateTimeTest, UnixMicrosecondsAndCalendarFieldsAgree) {
    EXPECT_EQ(DateTime().unix_microseconds(), 0);
    const DateTime t = DateTime::from_unix_microseconds(1614852672345678LL);  // 2021-03-04 10:11:12.345678 UTC
    EXPECT_EQ(t.str(), "2021-03-04 10:11:12.345678");
    // Weekdays count from Monday as 0, so this Thursday is 3.
    EXPECT_EQ(t.weekday(), 3);
    EXPECT_EQ(DateTime(2000, 12, 31).day_of_year(), 366);
    EXPECT_EQ(DateTime(1, 1, 1).weekday(), 0);
    EXPECT_EQ(DateTime(9999, 12, 31).str(), "9999-12-31 00:00:00");
}

}  // namespace
}  // namespace vorlane
