#include "base/gps_time.hpp"

#include <array>

namespace vorlane {
namespace {

// The UTC dates from which TAI - UTC took a new value, since the GPS epoch (when it was 19 s).
struct LeapSecond {
    int year, month, day;
    int tai_minus_utc;
};
constexpr std::array<LeapSecond, 18> LEAP_SECONDS = {{
    {1981, 7, 1, 20},
    {1982, 7, 1, 21},
    {1983, 7, 1, 22},
    {1985, 7, 1, 23},
    {1988, 1, 1, 24},
    {1990, 1, 1, 25},
    {1991, 1, 1, 26},
    {1992, 7, 1, 27},
    {1993, 7, 1, 28},
    {1994, 7, 1, 29},
    {1996, 1, 1, 30},
    {1997, 7, 1, 31},
    {1999, 1, 1, 32},
    {2006, 1, 1, 33},
    {2009, 1, 1, 34},
    {2012, 7, 1, 35},
    {2015, 7, 1, 36},
    {2017, 1, 1, 37},
}};

constexpr int GPS_BEHIND_TAI = 19;  // seconds

}  // namespace

DateTime gps_start() { return DateTime(1980, 1, 6); }

int gps_leap_seconds(const DateTime& gps_time) {
    // A new count holds from the midnight UTC it starts at, which the GPS clock shows that many seconds later.
    // The inserted second itself (23:59:60 UTC) thereby reads as the following 00:00:00, as in Unix time.
    for (auto it = LEAP_SECONDS.rbegin(); it != LEAP_SECONDS.rend(); ++it) {
        const int leap = it->tai_minus_utc - GPS_BEHIND_TAI;
        if (gps_time >= DateTime(it->year, it->month, it->day).plus_microseconds(leap * 1000000LL)) return leap;
    }
    return 0;
}

DateTime convert_from_gps_time(double gps_time, std::optional<std::int64_t> gps_week) {
    if (gps_week) return gps_start().plus_seconds(static_cast<double>(*gps_week) * SECS_IN_WEEK + gps_time);
    const DateTime gps = gps_start().plus_seconds(gps_time);
    return gps.plus_microseconds(-gps_leap_seconds(gps) * 1000000LL);
}

}  // namespace vorlane
