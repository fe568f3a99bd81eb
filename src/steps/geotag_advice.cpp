/*
 * Words advice for photos whose times do not fit a GPS trace. trace_coverage_line counts the
 * capture times that miss the trace once the offset is subtracted, and suggests an offset that
 * lines up both starts. local_time_command_line repeats the arguments of the current run with
 * --local_time added.
 */
#include "steps/geotag_advice.hpp"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <stdexcept>

#include "base/command_line.hpp"
#include "base/datetime.hpp"

namespace vorlane {
namespace {

constexpr double LOOKUP_TOLERANCE_SECONDS = 1.0;  // the lookup extrapolates this far beyond either end
constexpr const char* SHOWN_TIME = "%Y-%m-%d %H:%M:%S";

bool has(const std::vector<std::string>& args, const char* token) {
    return std::find(args.begin(), args.end(), token) != args.end();
}

// Seconds as a user types them: whole seconds without a fraction, others to the microsecond.
std::string seconds_text(std::int64_t microseconds) {
    // The sign is kept apart because the whole part of -0.5 seconds is 0 and would lose it.
    const char* sign = microseconds < 0 ? "-" : "";
    // Negating as unsigned also works for the smallest 64-bit value, which has no positive
    // counterpart.
    const std::uint64_t magnitude =
        microseconds < 0 ? 0 - static_cast<std::uint64_t>(microseconds) : static_cast<std::uint64_t>(microseconds);
    char text[48];
    // -1500000 gives "-1.500000", trimmed below to "-1.5". 10000000 gives "10.000000": the
    // trimming stops at the point, which is then removed, so the zero of "10" stays.
    std::snprintf(text, sizeof text, "%s%" PRIu64 ".%06" PRIu64, sign, magnitude / MICROSECONDS_PER_SECOND,
                  magnitude % MICROSECONDS_PER_SECOND);
    std::string out = text;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
    return out;
}

bool misses(const DateTime& capture_time, double offset_time, const DateTime& first, const DateTime& last) {
    try {
        const DateTime t = capture_time.plus_seconds(-offset_time);
        // At most one difference is positive, and exactly one second is still covered: for a trace
        // from 10:00:00 and no offset, 09:59:59 counts as inside and 09:59:58 as a miss.
        return first.seconds_since(t) > LOOKUP_TOLERANCE_SECONDS ||
               t.seconds_since(last) > LOOKUP_TOLERANCE_SECONDS;
    } catch (const std::overflow_error&) {
        return true;  // shifted out of the calendar
    }
}

// Whether the capture time, shifted by the offset, falls on the trace's first point.
bool starts_at(const DateTime& capture_time, double offset_time, const DateTime& first) {
    try {
        return capture_time.plus_seconds(-offset_time) == first;
    } catch (const std::overflow_error&) {
        return false;
    }
}

}  // namespace

std::string local_time_command_line() {
    std::vector<std::string> args = run_arguments();
    // Without known arguments there is no command to repeat, so callers must expect an empty text.
    if (args.empty()) return "";
    if (!has(args, "--advanced")) args.insert(args.begin(), "--advanced");
    args.push_back("--local_time");
    if (!has(args, "--rerun")) args.push_back("--rerun");
    return command_line(args);
}

std::optional<std::string> trace_coverage_line(const std::vector<GeotagPoint>& trace,
                                               const std::vector<std::optional<DateTime>>& capture_times,
                                               double offset_time, const std::string& trace_file) {
    if (trace.size() < 2) return std::nullopt;
    // Only the two end points are looked at, so the trace must be sorted by time.
    const DateTime& first = trace.front().time;
    const DateTime& last = trace.back().time;
    std::size_t timed = 0;
    std::size_t missing = 0;
    std::optional<DateTime> earliest;
    std::optional<DateTime> latest;
    for (const auto& time : capture_times) {
        if (!time) continue;
        ++timed;
        missing += misses(*time, offset_time, first, last) ? 1 : 0;
        // The span covers every image with a time, not just those that miss the trace.
        if (!earliest || *time < *earliest) earliest = time;
        if (!latest || *time > *latest) latest = time;
    }
    // Past this point earliest and latest are set, since an image counted as missing has a time.
    if (missing == 0) return std::nullopt;

    std::string line = "Warning, the times of " + std::to_string(missing) + " of " + std::to_string(timed) +
                       " images lie outside the GPS trace " + trace_file + ": the trace runs from " +
                       first.strftime(SHOWN_TIME) + " to " + last.strftime(SHOWN_TIME) + ", the photos from " +
                       earliest->strftime(SHOWN_TIME) + " to " + latest->strftime(SHOWN_TIME);
    // Suggesting an offset here would only repeat the one in use.
    if (starts_at(*earliest, offset_time, first))
        return line + "; their starts are aligned already: the photos go on after the trace ends.";
    // Measured from the unshifted capture time, so the value replaces the current offset and is
    // not added to it. Photos from 12:00:30 and a trace from 12:00:00 give 30, which misses would
    // subtract again.
    return line + "; --offset_time " + seconds_text(earliest->microseconds_since(first)) +
           " would align their starts.";
}

}  // namespace vorlane
