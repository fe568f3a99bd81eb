#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "geo/geo.hpp"

namespace vorlane {

class ByteLines;

// A BlackVue GPS log that cannot be read; what() says why.
class BlackvueLogError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A BlackVue camera whose points all stay closer than this to the first one stood still.
constexpr double STATIONARY_RADIUS_METRES = 10.0;

// Writes the GPS log of a BlackVue video as "<video path without extension>.gpx" beside it, times in UTC.
// Answers the GPX path (empty when the video holds no usable GPS points, and then nothing is written) and
// whether the camera stood still. Throws std::runtime_error naming the video when its boxes or its log
// cannot be read.
std::pair<std::string, bool> gpx_from_blackvue(const std::string& bv_video);

// The UTC points of the GPS log of a BlackVue video, sorted by time; empty without a log.
std::vector<GeotagPoint> get_points_from_bv(const std::string& path);

// The UTC points of a BlackVue GPS log: NMEA lines, each stamped "[<milliseconds>]" by the camera's local
// clock. The clock's lead over GPS time, to the quarter hour, is its time zone, and 1.8 s of the camera's
// delay come off every point. GGA lines that cannot be read are left out and counted in `skipped_lines`.
// Throws BlackvueLogError when a line is not UTF-8 or no RMC sentence gives the date.
std::vector<GeotagPoint> points_from_blackvue_log(std::string_view log, std::size_t& skipped_lines);
// The same, the log read line by line, so that only the points stay in memory. Lines too long to be a
// record are left out and counted in `skipped_lines` too.
std::vector<GeotagPoint> points_from_blackvue_log(ByteLines& lines, std::size_t& skipped_lines);

bool is_video_stationary(double max_distance_from_start);

}  // namespace vorlane
