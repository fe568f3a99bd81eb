/*
 * Keeps a date and time as one count of microseconds since 0001-01-01 and works the calendar out
 * of it on demand. The field constructor checks the ranges and turns the fields into ticks; the
 * accessors undo this by division, with civil_from_days finding year, month and day. Parsing takes
 * its fields from match_date_format and then builds the value through the constructor, while
 * formatting reads the accessors. Shifts go through plus_microseconds, which keeps the count from
 * 0 up to, but not including, MAX_TICKS.
 */
#include "base/datetime.hpp"

#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "base/date_format_match.hpp"

namespace vorlane {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1000000;
constexpr std::int64_t MICROS_PER_DAY = 86400 * MICROS_PER_SECOND;
constexpr std::int64_t MAX_TICKS = 3652059LL * MICROS_PER_DAY;  // 10000-01-01, exclusive

bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// The month must already be known to be 1 to 12, as it indexes the table directly.
int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian calendar).
std::int64_t days_from_civil(int year, int month, int day) {
    // Counts the complete years before this one, so that the divisions add one leap day for each
    // leap year already over. For 1970-01-01, y is 1969 and the sum is 718685 + 492 - 19 + 4 =
    // 719162 days, which is UNIX_EPOCH_TICKS in days.
    const std::int64_t y = year - 1;
    std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += days_in_month(year, m);
    return days + day - 1;
}

struct Civil {
    int year, month, day;
};

Civil civil_from_days(std::int64_t days) {
    // 400-year cycles of 146097 days, then 100-, 4- and 1-year steps; the last day of a leap cycle is 31
    // December of the year before the step would end.
    std::int64_t n400 = days / 146097;
    std::int64_t n = days % 146097;
    // Reaches 4 on the last day of a 400-year cycle, since 146096 / 36524 is 4 with nothing left
    // over.
    std::int64_t n100 = n / 36524;
    n %= 36524;
    std::int64_t n4 = n / 1461;
    n %= 1461;
    std::int64_t n1 = n / 365;
    n %= 365;
    int year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    // Day 1460 gives n1 = 4 and year 5, but it is 31 December of year 4, hence the step back by
    // one year.
    if (n1 == 4 || n100 == 4) return {year - 1, 12, 31};
    int month = 1;
    // n is the zero-based day of the year. In a common year 59 loses 31 and then 28, which leaves
    // 0 in month 3: 1 March.
    while (n >= days_in_month(year, month)) {
        n -= days_in_month(year, month);
        ++month;
    }
    return {year, month, static_cast<int>(n) + 1};
}

// The width counts digits without the sign, and longer numbers are not cut: 7 at width 2 gives
// "07", -7 gives "-07".
std::string pad(int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

}  // namespace

std::int64_t seconds_to_microseconds(double seconds) {
    double whole = 0;
    // Both parts carry the sign of the input, so -1.5 becomes -1000000 - 500000. A fraction that
    // rounds up to 1000000 simply carries into the next second. The whole part must fit the
    // integer type, which plus_seconds ensures before calling.
    const double fraction = std::modf(seconds, &whole);
    return static_cast<std::int64_t>(whole) * MICROS_PER_SECOND +
           static_cast<std::int64_t>(std::nearbyint(fraction * 1e6));
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    if (year < 1 || year > 9999) throw std::invalid_argument("year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) throw std::invalid_argument("month must be in 1..12");
    // Must follow the month check, because days_in_month looks the month up unchecked.
    if (day < 1 || day > days_in_month(year, month)) throw std::invalid_argument("day is out of range for month");
    if (hour < 0 || hour > 23) throw std::invalid_argument("hour must be in 0..23");
    if (minute < 0 || minute > 59) throw std::invalid_argument("minute must be in 0..59");
    if (second < 0 || second > 59) throw std::invalid_argument("second must be in 0..59");
    if (microsecond < 0 || microsecond > 999999) throw std::invalid_argument("microsecond must be in 0..999999");
    ticks_ = days_from_civil(year, month, day) * MICROS_PER_DAY +
             ((hour * 60LL + minute) * 60LL + second) * MICROS_PER_SECOND + microsecond;
}

DateTime DateTime::from_unix_microseconds(std::int64_t microseconds) {
    // A default DateTime is the Unix epoch, so the offset can be added as it is; negative values
    // give dates before 1970.
    return DateTime().plus_microseconds(microseconds);
}

DateTime DateTime::utc_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return from_unix_microseconds(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

DateTime DateTime::strptime(std::string_view text, std::string_view format) {
    DateFields f;
    if (!match_date_format(text, format, f)) {
        throw std::invalid_argument("time data '" + std::string(text) + "' does not match format '" +
                                    std::string(format) + "'");
    }
    // A 12-hour value takes precedence over f.hour. The remainder turns 12 into 0 first: 12 AM
    // gives 0, 12 PM gives 12 and 3 PM gives 15; without an AM or PM mark the hour counts as AM.
    if (f.hour12 >= 0) f.hour = f.hour12 % 12 + (f.ampm == 1 ? 12 : 0);
    // The day of the year decides the date only if the format names neither %m nor %d. Day 60 of
    // 2021 is 59 days after 1 January, thus 1 March.
    if (f.yday >= 0 && format.find("%m") == std::string_view::npos &&
        format.find("%d") == std::string_view::npos) {
        return DateTime(f.year, 1, 1)
            .plus_microseconds((f.yday - 1) * MICROS_PER_DAY)
            .plus_microseconds(((f.hour * 60LL + f.minute) * 60LL + f.second) * MICROS_PER_SECOND + f.microsecond);
    }
    // The constructor rejects fields that match the format but form no date, such as 30 February,
    // with the same exception type as a mismatch.
    return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond);
}

// A directive unknown to the matcher also ends as an empty result, since it throws the same type
// as a mismatch.
std::optional<DateTime> DateTime::try_strptime(std::string_view text, std::string_view format) {
    try {
        return strptime(text, format);
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::string DateTime::strftime(std::string_view format) const {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        // A lone % at the very end has no directive after it and is written as it stands.
        if (format[i] != '%' || i + 1 == format.size()) {
            out += format[i];
            continue;
        }
        const char d = format[++i];
        switch (d) {
            case 'Y': out += pad(year(), 4); break;
            case 'y': out += pad(year() % 100, 2); break;
            case 'm': out += pad(month(), 2); break;
            case 'd': out += pad(day(), 2); break;
            case 'H': out += pad(hour(), 2); break;
            // Hours 0 and 12 are both written as 12; 13 becomes 01.
            case 'I': out += pad(hour() % 12 == 0 ? 12 : hour() % 12, 2); break;
            case 'p': out += hour() < 12 ? "AM" : "PM"; break;
            case 'M': out += pad(minute(), 2); break;
            case 'S': out += pad(second(), 2); break;
            case 'f': out += pad(microsecond(), 6); break;
            case 'j': out += pad(day_of_year(), 3); break;
            case 'b':
            case 'h': out += std::string(MONTH_NAMES[month() - 1]).substr(0, 3); break;
            case 'B': out += MONTH_NAMES[month() - 1]; break;
            case 'a': out += std::string(DAY_NAMES[weekday()]).substr(0, 3); break;
            case 'A': out += DAY_NAMES[weekday()]; break;
            // Shifts from Monday as 0 to Sunday as 0: Sunday is 6 here and (6 + 1) % 7 gives 0.
            case 'w': out += std::to_string((weekday() + 1) % 7); break;
            case 'z':
            case 'Z': break;  // a value without a zone has neither offset nor zone name
            case '%': out += '%'; break;
            // An unknown directive is copied unchanged, whereas strptime throws for one.
            default: out += '%'; out += d;
        }
    }
    return out;
}

std::string DateTime::str() const {
    std::string text = strftime("%Y-%m-%d %H:%M:%S");
    if (microsecond() != 0) text += "." + pad(microsecond(), 6);
    return text;
}

int DateTime::year() const { return civil_from_days(ticks_ / MICROS_PER_DAY).year; }
int DateTime::month() const { return civil_from_days(ticks_ / MICROS_PER_DAY).month; }
int DateTime::day() const { return civil_from_days(ticks_ / MICROS_PER_DAY).day; }
// Ticks are never negative, so the remainder is the time since midnight, even for dates before
// 1970.
int DateTime::hour() const { return static_cast<int>(ticks_ % MICROS_PER_DAY / (3600 * MICROS_PER_SECOND)); }
int DateTime::minute() const {
    return static_cast<int>(ticks_ % (3600 * MICROS_PER_SECOND) / (60 * MICROS_PER_SECOND));
}
int DateTime::second() const { return static_cast<int>(ticks_ % (60 * MICROS_PER_SECOND) / MICROS_PER_SECOND); }
int DateTime::microsecond() const { return static_cast<int>(ticks_ % MICROS_PER_SECOND); }
// Day 0, 0001-01-01, is a Monday in this calendar. For 1970-01-01, 719162 % 7 is 3, a Thursday.
int DateTime::weekday() const { return static_cast<int>(ticks_ / MICROS_PER_DAY % 7); }
int DateTime::day_of_year() const {
    const std::int64_t days = ticks_ / MICROS_PER_DAY;
    return static_cast<int>(days - days_from_civil(civil_from_days(days).year, 1, 1)) + 1;
}

std::int64_t DateTime::unix_microseconds() const { return ticks_ - UNIX_EPOCH_TICKS; }

DateTime DateTime::plus_microseconds(std::int64_t microseconds) const {
    const std::int64_t result = ticks_ + microseconds;
    if (result < 0 || result >= MAX_TICKS) throw std::overflow_error("date value out of range");
    return DateTime(result);
}

DateTime DateTime::plus_seconds(double seconds) const {
    // NaN needs the finite check, as it would pass the comparison. The whole supported range spans
    // about 3.2e11 seconds, so the limit refuses no shift that could succeed, and it keeps the
    // integer conversion and the later sum from overflowing.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 4e11) throw std::overflow_error("date value out of range");
    return plus_microseconds(seconds_to_microseconds(seconds));
}

double DateTime::seconds_since(const DateTime& earlier) const {
    // The microseconds divided by 10^6 in double precision, not whole seconds plus a fraction.
    return static_cast<double>(ticks_ - earlier.ticks_) / 1e6;
}

std::int64_t DateTime::microseconds_since(const DateTime& earlier) const { return ticks_ - earlier.ticks_; }

}  // namespace vorlane
