#include "base/datetime.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(DateTimeTest, FormatsWithPythonDirectives) {
    const DateTime t(2021, 3, 4, 10, 11, 12, 345678);
    EXPECT_EQ(t.strftime("%Y_%m_%d_%H_%M_%S_%f"), "2021_03_04_10_11_12_345678");
    EXPECT_EQ(t.strftime("%Y:%m:%d %H:%M:%S.%f"), "2021:03:04 10:11:12.345678");
    EXPECT_EQ(t.strftime("%a %b %d %y %I%p %j %% %Z"), "Thu Mar 04 21 10AM 063 % ");
    EXPECT_EQ(t.str(), "2021-03-04 10:11:12.345678");
    EXPECT_EQ(DateTime(2021, 3, 4).str(), "2021-03-04 00:00:00");
}

TEST(DateTimeTest, ParsesLikePythonStrptime) {
    const struct {
        const char* text;
        const char* format;
        const char* expected;  // str() of the result, or nullptr when the text does not match
    } cases[] = {
        {"2021_05_06_10_11_12_345000", "%Y_%m_%d_%H_%M_%S_%f", "2021-05-06 10:11:12.345000"},
        {"2021_05_06_10_11_12_5", "%Y_%m_%d_%H_%M_%S_%f", "2021-05-06 10:11:12.500000"},
        {"2021_05_06_10_11_12_1234000", "%Y_%m_%d_%H_%M_%S_%f", nullptr},  // more than six digits
        {"2021:3:4 7:8:9", "%Y:%m:%d %H:%M:%S", "2021-03-04 07:08:09"},
        {"2021-03-04T10:11:12Z", "%Y-%m-%dT%H:%M:%SZ", "2021-03-04 10:11:12"},
        {"2021-03-04t10:11:12z", "%Y-%m-%dT%H:%M:%SZ", "2021-03-04 10:11:12"},  // letters match either case
        {"2021-02-30", "%Y-%m-%d", nullptr},
        {"2021-03-04 extra", "%Y-%m-%d", nullptr},
        {"04 Mar 2021  10:11", "%d %b %Y %H:%M", "2021-03-04 10:11:00"},  // a blank matches several
        {"20210304101112", "%Y%m%d%H%M%S", "2021-03-04 10:11:12"},
        {"2021_03_04", "%Y_%m_%d", "2021-03-04 00:00:00"},
        {"12:00:00 PM", "%I:%M:%S %p", "1900-01-01 12:00:00"},
        {"2021-03-04T10:11:12+02:00", "%Y-%m-%dT%H:%M:%S%z", "2021-03-04 10:11:12"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.format);
        const auto parsed = DateTime::try_strptime(c.text, c.format);
        if (c.expected == nullptr) {
            EXPECT_FALSE(parsed.has_value());
        } else {
            ASSERT_TRUE(parsed.has_value());
            EXPECT_EQ(parsed->strftime("%Y-%m-%d %H:%M:%S.%f"), std::string(c.expected).size() == 19
                                                                    ? std::string(c.expected) + ".000000"
                                                                    : std::string(c.expected));
        }
    }
    EXPECT_THROW(DateTime::strptime("x", "%Y"), std::invalid_argument);
}

TEST(DateTimeTest, ArithmeticRoundsToTheMicrosecondAndRollsOver) {
    const DateTime t(2014, 3, 31);
    EXPECT_EQ(t.plus_seconds(24 * 3600 + 10 * 60 + 11).str(), "2014-04-01 00:10:11");
    EXPECT_EQ(DateTime(2020, 2, 28, 23, 59, 59).plus_seconds(1.0).str(), "2020-02-29 00:00:00");
    EXPECT_EQ(DateTime(2000, 1, 1).plus_seconds(1.0 / 3).microsecond(), 333333);
    EXPECT_EQ(DateTime(2000, 1, 1).plus_seconds(-0.5).str(), "1999-12-31 23:59:59.500000");
    EXPECT_DOUBLE_EQ(DateTime(2000, 1, 1, 0, 0, 1, 500000).seconds_since(DateTime(2000, 1, 1)), 1.5);
    EXPECT_EQ(seconds_to_microseconds(0.0000005), 0);  // ties go to even
    EXPECT_EQ(seconds_to_microseconds(0.0000015), 2);
    EXPECT_THROW(DateTime(9999, 12, 31, 23, 59, 59).plus_seconds(1), std::overflow_error);
    EXPECT_THROW(DateTime(2021, 2, 29), std::invalid_argument);
}

TEST(DateTimeTest, UnixMicrosecondsAndCalendarFieldsAgree) {
    EXPECT_EQ(DateTime().unix_microseconds(), 0);
    const DateTime t = DateTime::from_unix_microseconds(1614852672345678LL);  // 2021-03-04 10:11:12.345678 UTC
    EXPECT_EQ(t.str(), "2021-03-04 10:11:12.345678");
    EXPECT_EQ(t.weekday(), 3);
    EXPECT_EQ(DateTime(2000, 12, 31).day_of_year(), 366);
    EXPECT_EQ(DateTime(1, 1, 1).weekday(), 0);
    EXPECT_EQ(DateTime(9999, 12, 31).str(), "9999-12-31 00:00:00");
}

}  // namespace
}  // namespace vorlane
