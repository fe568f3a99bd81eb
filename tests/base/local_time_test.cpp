#include "base/local_time.hpp"

#include <gtest/gtest.h>

#include "support/scoped_time_zone.hpp"

namespace vorlane {
namespace {

using test::ScopedTimeZone;

TEST(LocalTimeTest, LocalTimeUsesTheOffsetInForceAtThatTime) {
    // Central Europe: +1 h in winter, +2 h in summer, switching at 01:00 UTC on the last Sunday of March.
    const ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(utc_to_localtime(DateTime(2021, 1, 15, 12, 0, 0, 250)), DateTime(2021, 1, 15, 13, 0, 0, 250));
    EXPECT_EQ(utc_to_localtime(DateTime(2021, 7, 15, 12, 0, 0)), DateTime(2021, 7, 15, 14, 0, 0));
    EXPECT_EQ(utc_to_localtime(DateTime(2021, 3, 28, 0, 59, 59)), DateTime(2021, 3, 28, 1, 59, 59));
    EXPECT_EQ(utc_to_localtime(DateTime(2021, 3, 28, 1, 0, 0)), DateTime(2021, 3, 28, 3, 0, 0));
    const ScopedTimeZone utc("UTC0");
    EXPECT_EQ(utc_to_localtime(DateTime(2021, 7, 15, 12, 0, 0)), DateTime(2021, 7, 15, 12, 0, 0));
}

}  // namespace
}  // namespace vorlane
