#pragma once
// Matching a date text against a strptime format, each directive tried in every way it can match.

#include <array>
#include <string_view>

namespace vorlane {

// The English month and day names that %B, %b, %A and %a write and read.
inline constexpr std::array<const char*, 12> MONTH_NAMES = {"January",   "February", "March",    "April",
                                                            "May",       "June",     "July",     "August",
                                                            "September", "October",  "November", "December"};
inline constexpr std::array<const char*, 7> DAY_NAMES = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                         "Friday", "Saturday", "Sunday"};

// The fields a format's directives set; those no directive sets keep their defaults, 1900-01-01 00:00:00.
struct DateFields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    int hour12 = -1;
    int ampm = -1;  // 0 am, 1 pm
    int yday = -1;
};

// Whether the whole text matches the format; fills `out` from the directives when it does. Throws
// std::invalid_argument for a directive the matcher does not know.
bool match_date_format(std::string_view text, std::string_view format, DateFields& out);

}  // namespace vorlane
