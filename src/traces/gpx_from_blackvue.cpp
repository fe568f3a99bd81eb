#include "traces/gpx_from_blackvue.hpp"

#include <optional>
#include <stdexcept>

#include "base/console.hpp"
#include "base/number.hpp"
#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "base/utf8.hpp"
#include "traces/gpx.hpp"
#include "traces/nmea.hpp"
#include "video/blackvue_box.hpp"
#include "video/byte_lines.hpp"

namespace vorlane {
namespace {

// Time zones are whole hours or lie on a half or quarter hour (India +5:30, Nepal +5:45).
constexpr std::int64_t MICROSECONDS_PER_QUARTER_HOUR = 900LL * 1000000LL;
// The camera stamps a line this long after the receiver's fix.
constexpr std::int64_t CAMERA_DELAY_MICROSECONDS = 1800000;
// Milliseconds since 1970 of the last moment of the year 9999.
constexpr std::int64_t LAST_STAMP_MILLISECONDS = 253402300799999;

// NMEA sentences are at most 82 characters; a longer line of a camera's log is not one of its records.
constexpr std::size_t MAX_LOG_LINE = 4096;

// The milliseconds of the first "[<digits>]" of the line; absent without one.
std::optional<std::string_view> camera_stamp(std::string_view line) {
    for (size_t open = line.find('['); open != std::string_view::npos; open = line.find('[', open + 1)) {
        size_t end = open + 1;
        while (end < line.size() && is_ascii_digit(line[end])) ++end;
        if (end > open + 1 && end < line.size() && line[end] == ']') return line.substr(open + 1, end - open - 1);
    }
    return std::nullopt;
}

std::optional<DateTime> camera_time(std::string_view digits) {
    const std::optional<std::int64_t> milliseconds = parse_integer(digits);
    if (!milliseconds || *milliseconds > LAST_STAMP_MILLISECONDS) return std::nullopt;
    return DateTime::from_unix_microseconds(*milliseconds * 1000);
}

// A GGA sentence of a receiver without a fix: its fix quality field is 0 or empty.
bool is_without_fix(std::string_view sentence) {
    for (int field = 0; field < 6; ++field) {
        const size_t comma = sentence.find(',');
        if (comma == std::string_view::npos) return false;
        sentence.remove_prefix(comma + 1);
    }
    const std::string_view quality = sentence.substr(0, sentence.find_first_of(",*"));
    return quality.empty() || quality == "0";
}

}  // namespace

std::vector<GeotagPoint> points_from_blackvue_log(std::string_view log, std::size_t& skipped_lines) {
    const MemoryBytes bytes(log);
    ByteLines lines(bytes, 0, bytes.size(), MAX_LOG_LINE);
    return points_from_blackvue_log(lines, skipped_lines);
}

std::vector<GeotagPoint> points_from_blackvue_log(ByteLines& lines, std::size_t& skipped_lines) {
    std::vector<GeotagPoint> points;
    std::optional<DateTime> stamp;
    std::optional<std::int64_t> first_gps_time;  // microseconds since midnight UTC
    std::optional<DateTime> first_gps_date;
    size_t line_number = 0;
    while (const std::optional<std::string_view> next_line = lines.next()) {
        const std::string_view line = *next_line;
        line_number = lines.line_number();
        if (!is_valid_utf8(line))
            throw BlackvueLogError("line " + std::to_string(line_number) + " of the GPS log is not UTF-8 text");
        const std::string_view sentence =
            line.substr(std::min(line.size(), line.find_first_not_of("[]0123456789")));

        if (is_gga_line(sentence)) {
            if (const auto digits = camera_stamp(line)) {
                const std::optional<DateTime> time = camera_time(*digits);
                if (!time) {
                    ++skipped_lines;
                    continue;
                }
                stamp = time;
            }
            try {
                const GgaSentence gga = parse_gga(sentence);
                if (gga.fix_quality != 0 && gga.lat && gga.lon) {
                    if (!stamp) {
                        ++skipped_lines;  // no camera time yet to place it at
                    } else {
                        if (!first_gps_time) first_gps_time = gga.time_of_day;
                        points.push_back({*stamp, *gga.lat, *gga.lon, gga.altitude});
                    }
                }
            } catch (const NmeaError&) {
                if (!is_without_fix(sentence)) ++skipped_lines;
            }
        }

        if (!first_gps_date && is_rmc_line(sentence)) {
            try {
                const RmcSentence rmc = parse_rmc(sentence);
                if (rmc.valid && rmc.date) first_gps_date = rmc.date;
            } catch (const NmeaChecksumError&) {
            } catch (const NmeaError&) {
                Message()
                    << "Warning: Error in parsing gps trace to extract date information, nmea parsing failed";
            }
        }
    }
    skipped_lines += lines.overlong_lines();
    if (points.empty()) return points;
    if (!first_gps_date) throw BlackvueLogError("no valid RMC sentence in the GPS log gives the date");

    // The camera clock runs on local time: its lead over GPS time, to the quarter hour, is its time zone.
    const DateTime first_fix = first_gps_date->plus_microseconds(*first_gps_time);
    const std::int64_t lead = points.front().time.microseconds_since(first_fix);
    const std::int64_t correction =
        -divide_rounded_half_even(lead, MICROSECONDS_PER_QUARTER_HOUR) * MICROSECONDS_PER_QUARTER_HOUR;
    try {
        for (GeotagPoint& point : points)
            point.time = point.time.plus_microseconds(correction - CAMERA_DELAY_MICROSECONDS);
    } catch (const std::overflow_error&) {
        throw BlackvueLogError("the GPS log's times leave the calendar");
    }
    sort_trace(points);
    return points;
}

std::vector<GeotagPoint> get_points_from_bv(const std::string& path) {
    const FileBytes file(path);
    try {
        const std::optional<Mp4Box> box = find_blackvue_box(file);
        if (!box) return {};
        const std::optional<Mp4Box> log = blackvue_gps_box(file, *box);
        if (!log) return {};
        // Read a block at a time: a log may be hundreds of megabytes.
        ByteLines lines(file, log->payload_offset, log->end, MAX_LOG_LINE);
        std::size_t skipped = 0;
        std::vector<GeotagPoint> points = points_from_blackvue_log(lines, skipped);
        if (skipped > 0)
            Message() << "Warning, " << skipped << " GPS log lines of " << path
                      << " could not be read and were left out.";
        return points;
    } catch (const Mp4Error& error) {
        throw std::runtime_error("error parsing blackvue GPS information of " + path + ": " + error.what());
    } catch (const BlackvueLogError& error) {
        throw std::runtime_error("error reading the GPS log of " + path + ": " + error.what());
    }
}

std::pair<std::string, bool> gpx_from_blackvue(const std::string& bv_video) {
    const std::vector<GeotagPoint> points = get_points_from_bv(bv_video);
    if (points.empty()) return {"", true};
    const std::string gpx = without_extension(bv_video) + ".gpx";
    write_gpx(gpx, points);
    return {gpx, is_video_stationary(get_max_distance_from_start(points))};
}

bool is_video_stationary(double max_distance_from_start) {
    return max_distance_from_start < STATIONARY_RADIUS_METRES;
}

}  // namespace vorlane
