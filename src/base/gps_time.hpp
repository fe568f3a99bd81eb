#pragma once

#include <cstdint>
#include <optional>

#include "base/datetime.hpp"

namespace vorlane {

// The start of GPS time, 1980-01-06 00:00:00 UTC.
DateTime gps_start();
inline constexpr std::int64_t SECS_IN_WEEK = 604800;

// The leap seconds UTC has added since the GPS epoch (TAI - UTC - 19 s) at an instant given on the GPS
// time scale: 15 in 2011, 18 from 2017-01-01 on.
int gps_leap_seconds(const DateTime& gps_time);

// The time of a count of seconds on the GPS time scale. With a week number the seconds count from the
// start of that week and the result stays on the GPS scale (as receivers report week and time of week);
// without one they count from the GPS epoch and the result is the UTC time of that instant. Throws
// std::overflow_error when the time leaves the years 1 to 9999.
DateTime convert_from_gps_time(double gps_time, std::optional<std::int64_t> gps_week = std::nullopt);

}  // namespace vorlane
