#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorlane {

inline constexpr std::int64_t MICROSECONDS_PER_SECOND = 1000000;

// A wall-clock date and time without a zone, at microsecond resolution, for the years 1 to 9999.
// Formatting and parsing take the directives %Y %y %m %d %H %I %p %M %S %f (microseconds, up to six digits)
// %j %b %h %B %a %A and %%, English names, and %w in formatting only; a zone (%z, %Z) is read and skipped,
// and formats as nothing.
class DateTime {
public:
    DateTime() = default;  // 1970-01-01 00:00:00

    // Throws std::invalid_argument when a field is out of its range.
    DateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int microsecond = 0);

    static DateTime from_unix_microseconds(std::int64_t microseconds);
    static DateTime utc_now();

    // Throws std::invalid_argument with a message naming the text and the format when the text does
    // not match the format completely.
    static DateTime strptime(std::string_view text, std::string_view format);
    static std::optional<DateTime> try_strptime(std::string_view text, std::string_view format);

    std::string strftime(std::string_view format) const;
    // "2021-03-04 10:11:12", with ".345678" after the seconds when there are microseconds.
    std::string str() const;

    int year() const;
    int month() const;
    int day() const;
    int hour() const;
    int minute() const;
    int second() const;
    int microsecond() const;
    int weekday() const;      // Monday is 0
    int day_of_year() const;  // 1 January is 1

    std::int64_t unix_microseconds() const;

    // Arithmetic throws std::overflow_error when the result leaves the years 1 to 9999.
    DateTime plus_microseconds(std::int64_t microseconds) const;
    // Adds a span given in seconds, rounded to the nearest microsecond (ties to even).
    DateTime plus_seconds(double seconds) const;
    // (*this - earlier) in seconds.
    double seconds_since(const DateTime& earlier) const;
    std::int64_t microseconds_since(const DateTime& earlier) const;

    auto operator<=>(const DateTime&) const = default;

private:
    explicit DateTime(std::int64_t ticks) : ticks_(ticks) {}
    std::int64_t ticks_ = UNIX_EPOCH_TICKS;  // microseconds since 0001-01-01 00:00:00

    static constexpr std::int64_t UNIX_EPOCH_TICKS = 62135596800LL * 1000000LL;
};

// Seconds to whole microseconds: the fraction of a second is rounded to the nearest microsecond, ties to
// even.
std::int64_t seconds_to_microseconds(double seconds);

}  // namespace vorlane
