/*
 * Matches a text against a strptime-like format by backtracking. For each directive,
 * directive_candidates lists the lengths it could take from the rest of the text, each with a
 * setter for the field it fills. Matcher tries them in order on a copy of the fields and recurses
 * into the remaining format, keeping the first choice that lets both text and format end together.
 * Pieces are views into the caller's text, so it must outlive the match.
 */
#include "base/date_format_match.hpp"

#include <cctype>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/text.hpp"

namespace vorlane {
namespace {

// Does no checking of its own: callers pass only digits they have tested, at most six of them,
// which an int holds easily.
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

// Candidate lengths of a numeric directive, the longest first.
// `two` accepts a two-character piece, `one` a one-character piece.
std::vector<size_t> numeric_candidates(std::string_view text, const std::function<bool(std::string_view)>& two,
                                       const std::function<bool(std::string_view)>& one) {
    // With the limits of %m, "12" gives the lengths 2 and 1, while "13" gives only 1 and leaves
    // the 3 to the rest of the format.
    std::vector<size_t> out;
    if (text.size() >= 2 && is_ascii_digit(text[0]) && is_ascii_digit(text[1]) && two(text.substr(0, 2)))
        out.push_back(2);
    if (!text.empty() && is_ascii_digit(text[0]) && one(text.substr(0, 1))) out.push_back(1);
    return out;
}

// One way a directive can match the start of the text: how many characters it takes and what it sets.
struct Candidate {
    size_t length;
    std::function<void(DateFields&)> set;
};
using Candidates = std::vector<Candidate>;

using Setter = std::function<void(DateFields&, std::string_view)>;

// The same setter for each length, given the piece of the text of that length.
Candidates of_lengths(const std::vector<size_t>& lengths, std::string_view rest, const Setter& set) {
    // Each setter holds its own piece by value, because it runs later, when Matcher tries that
    // candidate.
    Candidates out;
    for (size_t len : lengths)
        out.push_back({len, [set, piece = rest.substr(0, len)](DateFields& x) { set(x, piece); }});
    return out;
}

// For directives with a single possible length. Without a setter the text is consumed and no field
// changes.
Candidates when(
    bool matches, size_t length, std::function<void(DateFields&)> set = [](DateFields&) {}) {
    if (!matches) return {};
    return {{length, std::move(set)}};
}

bool any_piece(std::string_view) { return true; }

Candidates month_name_candidates(char d, std::string_view rest) {
    Candidates out;
    for (size_t m = 0; m < MONTH_NAMES.size(); ++m) {
        const std::string_view full = MONTH_NAMES[m];
        for (std::string_view name : {full, full.substr(0, 3)}) {
            // %B takes full names only and %b and %h only the three-letter form. A full name that
            // is itself three letters long, such as May, passes both filters.
            if (d == 'B' && name.size() == 3 && full.size() != 3) continue;
            if ((d == 'b' || d == 'h') && name.size() != 3) continue;
            if (iequals_prefix(rest, name))
                out.push_back({name.size(), [m](DateFields& x) { x.month = static_cast<int>(m) + 1; }});
        }
    }
    return out;
}

Candidates day_name_candidates(char d, std::string_view rest) {
    Candidates out;
    for (const char* day_name : DAY_NAMES) {
        const std::string_view name =
            d == 'A' ? std::string_view(day_name) : std::string_view(day_name).substr(0, 3);
        // The day name must be present but is not recorded, nor compared with the date.
        if (iequals_prefix(rest, name)) out.push_back({name.size(), [](DateFields&) {}});
    }
    return out;
}

// "Z", or a sign, two digits of hours and two of minutes, with an optional colon between them.
Candidates zone_offset_candidates(std::string_view rest) {
    if (!rest.empty() && rest[0] == 'Z') return when(true, 1);
    if (rest.size() < 5 || (rest[0] != '+' && rest[0] != '-')) return {};
    const auto two_digits = [&](size_t at) {
        return at + 1 < rest.size() && is_ascii_digit(rest[at]) && is_ascii_digit(rest[at + 1]);
    };
    // For "+05:30" k goes from 1 to 3 past the hours, to 4 past the colon, and the length is 6;
    // "+0530" gives 5. The offset is consumed without being stored.
    size_t k = 1;
    if (!two_digits(k)) return {};
    k += 2;
    if (k < rest.size() && rest[k] == ':') ++k;
    // A first minute digit above 5 is refused, which keeps the minutes at 59 or less.
    if (!two_digits(k) || rest[k] > '5') return {};
    return when(true, k + 2);
}

Candidates fraction_candidates(std::string_view rest) {
    std::vector<size_t> lengths;
    size_t n = 0;
    while (n < 6 && n < rest.size() && is_ascii_digit(rest[n])) ++n;
    // Stops at 0 without wrapping the unsigned counter; with no digits the list stays empty and
    // the directive fails.
    for (size_t len = n; len >= 1; --len) lengths.push_back(len);
    return of_lengths(lengths, rest, [](DateFields& x, std::string_view s) {
        std::string digits(s);
        // Digits count from the decimal point, so they are padded on the right: "25" becomes
        // 250000 microseconds.
        digits.append(6 - digits.size(), '0');
        x.microsecond = to_int(digits);
    });
}

Candidates day_of_year_candidates(std::string_view rest) {
    std::vector<size_t> lengths;
    for (size_t len = 3; len >= 1; --len) {
        if (rest.size() < len) continue;
        bool digits = true;
        for (size_t k = 0; k < len; ++k) digits = digits && is_ascii_digit(rest[k]);
        const int v = digits ? to_int(rest.substr(0, len)) : 0;
        // The range is tested for each length: "400" is refused at three digits but still offers
        // 40 and 4.
        if (digits && v >= 1 && v <= 366) lengths.push_back(len);
    }
    return of_lengths(lengths, rest, [](DateFields& x, std::string_view s) { x.yday = to_int(s); });
}

// The ways the directive %d can match the start of `rest`, the longest first. Throws std::invalid_argument for any
// other directive.
Candidates directive_candidates(char d, std::string_view rest, std::string_view format) {
    // Comparing as strings gives the numeric order here, since numeric_candidates passes only
    // two-digit pieces to these checks.
    const auto from_one_to = [](std::string_view high) {
        return [high](std::string_view s) { return s >= "01" && s <= high; };
    };
    const auto up_to = [](std::string_view high) { return [high](std::string_view s) { return s <= high; }; };
    const auto not_zero = [](std::string_view s) { return s != "0"; };
    switch (d) {
        case 'Y':
            return when(rest.size() >= 4 && is_ascii_digit(rest[0]) && is_ascii_digit(rest[1]) &&
                            is_ascii_digit(rest[2]) && is_ascii_digit(rest[3]),
                        4, [piece = rest.substr(0, 4)](DateFields& x) { x.year = to_int(piece); });
        case 'y':
            return when(rest.size() >= 2 && is_ascii_digit(rest[0]) && is_ascii_digit(rest[1]), 2,
                        [piece = rest.substr(0, 2)](DateFields& x) {
                            const int v = to_int(piece);
                            // Two-digit years pivot at 68: 68 is 2068 and 69 is 1969.
                            x.year = v <= 68 ? 2000 + v : 1900 + v;
                        });
        case 'm':
            return of_lengths(numeric_candidates(rest, from_one_to("12"), not_zero), rest,
                              [](DateFields& x, std::string_view s) { x.month = to_int(s); });
        case 'd': {
            auto lengths = numeric_candidates(rest, from_one_to("31"), not_zero);
            // A day padded with a blank, such as " 7", also matches; the length of 2 includes the
            // blank, which the setter skips.
            if (rest.size() >= 2 && rest[0] == ' ' && is_ascii_digit(rest[1]) && rest[1] != '0')
                lengths.push_back(2);
            return of_lengths(lengths, rest, [](DateFields& x, std::string_view s) {
                x.day = to_int(s.substr(s[0] == ' ' ? 1 : 0));
            });
        }
        case 'H':
            return of_lengths(numeric_candidates(rest, up_to("23"), any_piece), rest,
                              [](DateFields& x, std::string_view s) { x.hour = to_int(s); });
        case 'I':
            return of_lengths(numeric_candidates(rest, from_one_to("12"), not_zero), rest,
                              [](DateFields& x, std::string_view s) { x.hour12 = to_int(s); });
        case 'M':
            return of_lengths(numeric_candidates(rest, up_to("59"), any_piece), rest,
                              [](DateFields& x, std::string_view s) { x.minute = to_int(s); });
        case 'S':
            // Seconds of 60 and 61 match too, so the caller can receive them.
            return of_lengths(numeric_candidates(rest, up_to("61"), any_piece), rest,
                              [](DateFields& x, std::string_view s) { x.second = to_int(s); });
        case 'f': return fraction_candidates(rest);
        case 'j': return day_of_year_candidates(rest);
        case 'b':
        case 'B':
        case 'h': return month_name_candidates(d, rest);
        case 'a':
        case 'A': return day_name_candidates(d, rest);
        case 'p': {
            if (iequals_prefix(rest, "am")) return when(true, 2, [](DateFields& x) { x.ampm = 0; });
            return when(iequals_prefix(rest, "pm"), 2, [](DateFields& x) { x.ampm = 1; });
        }
        case 'z': return zone_offset_candidates(rest);
        case 'Z': return when(iequals_prefix(rest, "UTC") || iequals_prefix(rest, "GMT"), 3);
        case '%': return when(!rest.empty() && rest[0] == '%', 1);
        // Reached only when matching gets this far: if the text already fails on an earlier part
        // of the format, the result is false and nothing is thrown.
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

    bool run(DateFields& out) { return match(0, 0, out); }

private:
    std::string_view text_;
    std::string_view format_;

    // Matches from text position ti and format position fi to the end of both. The fields in f
    // change only on success, so a failed attempt leaves nothing behind.
    bool match(size_t ti, size_t fi, DateFields& f) {
        if (fi == format_.size()) return ti == text_.size();
        const char fc = format_[fi];
        if (is_space(fc)) return match_blanks(ti, fi, f);
        // A lone % at the end of the format is an ordinary character. Ordinary characters match
        // without regard to case.
        if (fc != '%' || fi + 1 >= format_.size()) {
            return ti < text_.size() &&
                   std::tolower(static_cast<unsigned char>(text_[ti])) ==
                       std::tolower(static_cast<unsigned char>(fc)) &&
                   match(ti + 1, fi + 1, f);
        }
        // For "110" against "%m%d", month 11 leaves "0", which is no day, so the month falls back
        // to 1 and the day becomes 10.
        for (const Candidate& candidate : directive_candidates(format_[fi + 1], text_.substr(ti), format_)) {
            DateFields copy = f;
            candidate.set(copy);
            if (match(ti + candidate.length, fi + 2, copy)) {
                f = copy;
                return true;
            }
        }
        return false;
    }

    // A run of white space in the format matches one or more white space characters, the longest first.
    bool match_blanks(size_t ti, size_t fi, DateFields& f) {
        size_t fj = fi;
        while (fj < format_.size() && is_space(format_[fj])) ++fj;
        size_t end = ti;
        while (end < text_.size() && is_space(text_[end])) ++end;
        // Stops before k reaches ti, so at least one blank is required. Shorter runs are tried
        // because %d can take a blank itself.
        for (size_t k = end; k > ti; --k) {
            if (match(k, fj, f)) return true;
        }
        return false;
    }
};

}  // namespace

// True only when the whole text is used up. Fields the format does not set keep the values out
// came with, and on failure out is unchanged.
bool match_date_format(std::string_view text, std::string_view format, DateFields& out) {
    return Matcher(text, format).run(out);
}

}  // namespace vorlane
