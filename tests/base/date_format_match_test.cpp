// The matcher is reached through DateTime::strptime, which also checks the calendar.
#include "base/date_format_match.hpp"

#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "base/datetime.hpp"

namespace vorlane {
namespace {

// Parts that the format leaves out come from 1900-01-01 00:00:00, which is why a time alone lands
// on that day. A short %f is filled up on the right, so "5" means 500000 microseconds. %z has to
// match, but its offset does not shift the result: 10:11:12+02:00 stays 10:11:12. February 30 fits
// the pattern and still fails, because the calendar is checked as well.
TEST(DateFormatMatchTest, MatchesEachDirectiveTheWaysItCan) {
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
            // This must stop the test on failure, since the next check dereferences the result.
            ASSERT_TRUE(parsed.has_value());
            // An expected text of 19 characters, such as "2021-03-04 10:11:12", has no fraction,
            // whereas %f prints six digits, so zeros are added before comparing.
            EXPECT_EQ(parsed->strftime("%Y-%m-%d %H:%M:%S.%f"), std::string(c.expected).size() == 19
                                                                    ? std::string(c.expected) + ".000000"
                                                                    : std::string(c.expected));
        }
    }
    // strptime reports a mismatch by throwing, where try_strptime returns an empty result.
    EXPECT_THROW(DateTime::strptime("x", "%Y"), std::invalid_argument);
}

}  // namespace
}  // namespace vorlane
