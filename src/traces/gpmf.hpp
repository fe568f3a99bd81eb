#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "base/datetime.hpp"
#include "geo/geo.hpp"

namespace vorlane {

// GoPro telemetry (GPMF) that cannot be read; what() says what and where.
class GpmfError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct GpmfPoint {
    double lat = 0.0;              // degrees
    double lon = 0.0;              // degrees
    double ele = 0.0;              // metres
    std::optional<DateTime> time;  // UTC; "GPS9" samples carry their own, "GPS5" samples are timed by their frame
};

// The GPS samples of one telemetry payload (from one "DVID" item to the next), with the UTC time of its first
// sample.
struct TelemetryFrame {
    std::optional<DateTime> gps_time;
    std::vector<GpmfPoint> points;
    std::size_t without_fix = 0;  // samples left out of `points`: the receiver had no fix
};

// Walks raw GPMF telemetry (the payloads of a "gpmd" track one after another) into its frames with GPS
// points, in order. A payload's "GPS5" samples are its points; a payload without them takes its "GPS9"
// samples (HERO11 and later), each with its own time. Samples without a fix ("GPSF" 0 for "GPS5", the
// sample's fix field for "GPS9") are counted, not kept; a frame of such samples alone has no points.
// Throws GpmfError on an item that runs past the end of the data, a "SCAL" of a size other than 2 or 4, a
// "GPSU" that is not a time, or GPS samples of the wrong size, without their scales or outside the calendar.
std::vector<TelemetryFrame> parse_gpmf(std::string_view telemetry);

// parse_gpmf of a raw telemetry file; throws std::runtime_error when it cannot be read.
std::vector<TelemetryFrame> parse_bin(const std::string& path);

// The times of the frame's points: the first at the frame's GPS time, the others spread evenly up to, but
// not including, `until` (step rounded to the microsecond). Throws GpmfError when the frame has no GPS time.
std::vector<DateTime> interpolate_times(const TelemetryFrame& frame, const DateTime& until);

// The points of the frames, in order, each frame's "GPS5" points timed up to the next frame's GPS time; the
// last frame's are spread over one second. Throws GpmfError for such points in a frame without a GPS time.
std::vector<GeotagPoint> timed_points(const std::vector<TelemetryFrame>& frames);

}  // namespace vorlane
