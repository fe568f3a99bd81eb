#include "base/datetime.hpp"

#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

namespace vorlane {
namespace {

constexpr std::int64_t MICROS_PER_SECOND = 1000000;
constexpr std::int64_t MICROS_PER_DAY = 86400 * MICROS_PER_SECOND;
constexpr std::int64_t MAX_TICKS = 3652059LL * MICROS_PER_DAY;  // 10000-01-01, exclusive

constexpr std::array<const char*, 12> MONTH_NAMES = {"January",   "February", "March",    "April",
                                                     "May",       "June",     "July",     "August",
                                                     "September", "October",  "November", "December"};
constexpr std::array<const char*, 7> DAY_NAMES = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                  "Friday", "Saturday", "Sunday"};

bool is_leap(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int days_in_month(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Days from 0001-01-01 to the given date (proleptic Gregorian calendar).
std::int64_t days_from_civil(int year, int month, int day) {
    const std::int64_t y = year - 1;
    std::int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    for (int m = 1; m < month; ++m) days += days_in_month(year, m);
    return days + day - 1;
}

struct Civil {
    int year, month, day;
};

Civil civil_from_days(std::int64_t days) {
    // 400-year cycles of 146097 days, then 100-, 4- and 1-year steps, as Python's ord2ymd.
    std::int64_t n400 = days / 146097;
    std::int64_t n = days % 146097;
    std::int64_t n100 = n / 36524;
    n %= 36524;
    std::int64_t n4 = n / 1461;
    n %= 1461;
    std::int64_t n1 = n / 365;
    n %= 365;
    int year = static_cast<int>(n400 * 400 + n100 * 100 + n4 * 4 + n1 + 1);
    if (n1 == 4 || n100 == 4) return {year - 1, 12, 31};
    int month = 1;
    while (n >= days_in_month(year, month)) {
        n -= days_in_month(year, month);
        ++month;
    }
    return {year, month, static_cast<int>(n) + 1};
}

std::string pad(int value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

// --- strptime: a small backtracking matcher with Python's regular expressions per directive ---

struct Fields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, microsecond = 0;
    int hour12 = -1;
    int ampm = -1;  // 0 am, 1 pm
    int yday = -1;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

int to_int(std::string_view digits) {
    int v = 0;
    for (char c : digits) v = v * 10 + (c - '0');
    return v;
}

bool iequals_prefix(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(word[i])))
            return false;
    }
    return true;
}

// Candidate lengths of a numeric directive in the order Python's alternation tries them.
// `two` accepts a two-character piece, `one` a one-character piece.
std::vector<size_t> numeric_candidates(std::string_view text, const std::function<bool(std::string_view)>& two,
                                       const std::function<bool(std::string_view)>& one) {
    std::vector<size_t> out;
    if (text.size() >= 2 && is_digit(text[0]) && is_digit(text[1]) && two(text.substr(0, 2))) out.push_back(2);
    if (!text.empty() && is_digit(text[0]) && one(text.substr(0, 1))) out.push_back(1);
    return out;
}

// One way a directive can match the start of the text: how many characters it takes and what it sets.
struct Candidate {
    size_t length;
    std::function<void(Fields&)> set;
};
using Candidates = std::vector<Candidate>;

using Setter = std::function<void(Fields&, std::string_view)>;

// The same setter for each length, given the piece of the text of that length.
Candidates of_lengths(const std::vector<size_t>& lengths, std::string_view rest, const Setter& set) {
    Candidates out;
    for (size_t len : lengths)
        out.push_back({len, [set, piece = rest.substr(0, len)](Fields& x) { set(x, piece); }});
    return out;
}

Candidates when(
    bool matches, size_t length, std::function<void(Fields&)> set = [](Fields&) {}) {
    if (!matches) return {};
    return {{length, std::move(set)}};
}

bool any_piece(std::string_view) { return true; }

Candidates month_name_candidates(char d, std::string_view rest) {
    Candidates out;
    for (size_t m = 0; m < MONTH_NAMES.size(); ++m) {
        const std::string_view full = MONTH_NAMES[m];
        for (std::string_view name : {full, full.substr(0, 3)}) {
            if (d == 'B' && name.size() == 3 && full.size() != 3) continue;
            if ((d == 'b' || d == 'h') && name.size() != 3) continue;
            if (iequals_prefix(rest, name))
                out.push_back({name.size(), [m](Fields& x) { x.month = static_cast<int>(m) + 1; }});
        }
    }
    return out;
}

Candidates day_name_candidates(char d, std::string_view rest) {
    Candidates out;
    for (const char* day_name : DAY_NAMES) {
        const std::string_view name =
            d == 'A' ? std::string_view(day_name) : std::string_view(day_name).substr(0, 3);
        if (iequals_prefix(rest, name)) out.push_back({name.size(), [](Fields&) {}});
    }
    return out;
}

// "Z", or a sign, two digits of hours and two of minutes, with an optional colon between them.
Candidates zone_offset_candidates(std::string_view rest) {
    if (!rest.empty() && rest[0] == 'Z') return when(true, 1);
    if (rest.size() < 5 || (rest[0] != '+' && rest[0] != '-')) return {};
    const auto two_digits = [&](size_t at) {
        return at + 1 < rest.size() && is_digit(rest[at]) && is_digit(rest[at + 1]);
    };
    size_t k = 1;
    if (!two_digits(k)) return {};
    k += 2;
    if (k < rest.size() && rest[k] == ':') ++k;
    if (!two_digits(k) || rest[k] > '5') return {};
    return when(true, k + 2);
}

Candidates fraction_candidates(std::string_view rest) {
    std::vector<size_t> lengths;
    size_t n = 0;
    while (n < 6 && n < rest.size() && is_digit(rest[n])) ++n;
    for (size_t len = n; len >= 1; --len) lengths.push_back(len);
    return of_lengths(lengths, rest, [](Fields& x, std::string_view s) {
        std::string digits(s);
        digits.append(6 - digits.size(), '0');
        x.microsecond = to_int(digits);
    });
}

Candidates day_of_year_candidates(std::string_view rest) {
    std::vector<size_t> lengths;
    for (size_t len = 3; len >= 1; --len) {
        if (rest.size() < len) continue;
        bool digits = true;
        for (size_t k = 0; k < len; ++k) digits = digits && is_digit(rest[k]);
        const int v = digits ? to_int(rest.substr(0, len)) : 0;
        if (digits && v >= 1 && v <= 366) lengths.push_back(len);
    }
    return of_lengths(lengths, rest, [](Fields& x, std::string_view s) { x.yday = to_int(s); });
}

// The ways the directive %d can match the start of `rest`, in the order Python's regular expression for
// it tries them. Throws std::invalid_argument for a directive Python does not know.
Candidates directive_candidates(char d, std::string_view rest, std::string_view format) {
    const auto from_one_to = [](std::string_view high) {
        return [high](std::string_view s) { return s >= "01" && s <= high; };
    };
    const auto up_to = [](std::string_view high) { return [high](std::string_view s) { return s <= high; }; };
    const auto not_zero = [](std::string_view s) { return s != "0"; };
    switch (d) {
        case 'Y':
            return when(rest.size() >= 4 && is_digit(rest[0]) && is_digit(rest[1]) && is_digit(rest[2]) &&
                            is_digit(rest[3]),
                        4, [piece = rest.substr(0, 4)](Fields& x) { x.year = to_int(piece); });
        case 'y':
            return when(rest.size() >= 2 && is_digit(rest[0]) && is_digit(rest[1]), 2,
                        [piece = rest.substr(0, 2)](Fields& x) {
                            const int v = to_int(piece);
                            x.year = v <= 68 ? 2000 + v : 1900 + v;
                        });
        case 'm':
            return of_lengths(numeric_candidates(rest, from_one_to("12"), not_zero), rest,
                              [](Fields& x, std::string_view s) { x.month = to_int(s); });
        case 'd': {
            auto lengths = numeric_candidates(rest, from_one_to("31"), not_zero);
            if (rest.size() >= 2 && rest[0] == ' ' && is_digit(rest[1]) && rest[1] != '0') lengths.push_back(2);
            return of_lengths(lengths, rest, [](Fields& x, std::string_view s) {
                x.day = to_int(s.substr(s[0] == ' ' ? 1 : 0));
            });
        }
        case 'H':
            return of_lengths(numeric_candidates(rest, up_to("23"), any_piece), rest,
                              [](Fields& x, std::string_view s) { x.hour = to_int(s); });
        case 'I':
            return of_lengths(numeric_candidates(rest, from_one_to("12"), not_zero), rest,
                              [](Fields& x, std::string_view s) { x.hour12 = to_int(s); });
        case 'M':
            return of_lengths(numeric_candidates(rest, up_to("59"), any_piece), rest,
                              [](Fields& x, std::string_view s) { x.minute = to_int(s); });
        case 'S':
            return of_lengths(numeric_candidates(rest, up_to("61"), any_piece), rest,
                              [](Fields& x, std::string_view s) { x.second = to_int(s); });
        case 'f': return fraction_candidates(rest);
        case 'j': return day_of_year_candidates(rest);
        case 'b':
        case 'B':
        case 'h': return month_name_candidates(d, rest);
        case 'a':
        case 'A': return day_name_candidates(d, rest);
        case 'p': {
            if (iequals_prefix(rest, "am")) return when(true, 2, [](Fields& x) { x.ampm = 0; });
            return when(iequals_prefix(rest, "pm"), 2, [](Fields& x) { x.ampm = 1; });
        }
        case 'z': return zone_offset_candidates(rest);
        case 'Z': return when(iequals_prefix(rest, "UTC") || iequals_prefix(rest, "GMT"), 3);
        case '%': return when(!rest.empty() && rest[0] == '%', 1);
        default:
            throw std::invalid_argument("'" + std::string(1, d) + "' is a bad directive in format '" +
                                        std::string(format) + "'");
    }
}

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Matches the text against the format from the given positions, trying each way a directive can match
// until the rest of the text matches the rest of the format.
class Matcher {
public:
    Matcher(std::string_view text, std::string_view format) : text_(text), format_(format) {}

    bool run(Fields& out) { return match(0, 0, out); }

private:
    std::string_view text_;
    std::string_view format_;

    bool match(size_t ti, size_t fi, Fields& f) {
        if (fi == format_.size()) return ti == text_.size();
        const char fc = format_[fi];
        if (is_space(fc)) return match_blanks(ti, fi, f);
        if (fc != '%' || fi + 1 >= format_.size()) {
            return ti < text_.size() &&
                   std::tolower(static_cast<unsigned char>(text_[ti])) ==
                       std::tolower(static_cast<unsigned char>(fc)) &&
                   match(ti + 1, fi + 1, f);
        }
        for (const Candidate& candidate : directive_candidates(format_[fi + 1], text_.substr(ti), format_)) {
            Fields copy = f;
            candidate.set(copy);
            if (match(ti + candidate.length, fi + 2, copy)) {
                f = copy;
                return true;
            }
        }
        return false;
    }

    // A run of white space in the format matches one or more white space characters, the longest first.
    bool match_blanks(size_t ti, size_t fi, Fields& f) {
        size_t fj = fi;
        while (fj < format_.size() && is_space(format_[fj])) ++fj;
        size_t end = ti;
        while (end < text_.size() && is_space(text_[end])) ++end;
        for (size_t k = end; k > ti; --k) {
            if (match(k, fj, f)) return true;
        }
        return false;
    }
};

}  // namespace

std::int64_t seconds_to_microseconds(double seconds) {
    double whole = 0;
    const double fraction = std::modf(seconds, &whole);
    return static_cast<std::int64_t>(whole) * MICROS_PER_SECOND +
           static_cast<std::int64_t>(std::nearbyint(fraction * 1e6));
}

DateTime::DateTime(int year, int month, int day, int hour, int minute, int second, int microsecond) {
    if (year < 1 || year > 9999) throw std::invalid_argument("year " + std::to_string(year) + " is out of range");
    if (month < 1 || month > 12) throw std::invalid_argument("month must be in 1..12");
    if (day < 1 || day > days_in_month(year, month)) throw std::invalid_argument("day is out of range for month");
    if (hour < 0 || hour > 23) throw std::invalid_argument("hour must be in 0..23");
    if (minute < 0 || minute > 59) throw std::invalid_argument("minute must be in 0..59");
    if (second < 0 || second > 59) throw std::invalid_argument("second must be in 0..59");
    if (microsecond < 0 || microsecond > 999999) throw std::invalid_argument("microsecond must be in 0..999999");
    ticks_ = days_from_civil(year, month, day) * MICROS_PER_DAY +
             ((hour * 60LL + minute) * 60LL + second) * MICROS_PER_SECOND + microsecond;
}

DateTime DateTime::from_unix_microseconds(std::int64_t microseconds) {
    return DateTime().plus_microseconds(microseconds);
}

DateTime DateTime::utc_now() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return from_unix_microseconds(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

DateTime DateTime::strptime(std::string_view text, std::string_view format) {
    Fields f;
    if (!Matcher(text, format).run(f)) {
        throw std::invalid_argument("time data '" + std::string(text) + "' does not match format '" +
                                    std::string(format) + "'");
    }
    if (f.hour12 >= 0) f.hour = f.hour12 % 12 + (f.ampm == 1 ? 12 : 0);
    if (f.yday >= 0 && format.find("%m") == std::string_view::npos &&
        format.find("%d") == std::string_view::npos) {
        return DateTime(f.year, 1, 1)
            .plus_microseconds((f.yday - 1) * MICROS_PER_DAY)
            .plus_microseconds(((f.hour * 60LL + f.minute) * 60LL + f.second) * MICROS_PER_SECOND + f.microsecond);
    }
    return DateTime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.microsecond);
}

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
            case 'w': out += std::to_string((weekday() + 1) % 7); break;
            case 'z':
            case 'Z': break;  // a value without a zone has neither offset nor zone name
            case '%': out += '%'; break;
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
int DateTime::hour() const { return static_cast<int>(ticks_ % MICROS_PER_DAY / (3600 * MICROS_PER_SECOND)); }
int DateTime::minute() const {
    return static_cast<int>(ticks_ % (3600 * MICROS_PER_SECOND) / (60 * MICROS_PER_SECOND));
}
int DateTime::second() const { return static_cast<int>(ticks_ % (60 * MICROS_PER_SECOND) / MICROS_PER_SECOND); }
int DateTime::microsecond() const { return static_cast<int>(ticks_ % MICROS_PER_SECOND); }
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
    if (!std::isfinite(seconds) || std::fabs(seconds) > 4e11) throw std::overflow_error("date value out of range");
    return plus_microseconds(seconds_to_microseconds(seconds));
}

double DateTime::seconds_since(const DateTime& earlier) const {
    // As Python's timedelta.total_seconds(): the microseconds divided by 10**6.
    return static_cast<double>(ticks_ - earlier.ticks_) / 1e6;
}

std::int64_t DateTime::microseconds_since(const DateTime& earlier) const { return ticks_ - earlier.ticks_; }

}  // namespace vorlane
