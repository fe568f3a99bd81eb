// traces/: GPS traces read from files and media: GPX, NMEA, GoPro telemetry, BlackVue logs, the images' EXIF.
#pragma once

#include <string>
#include <vector>

#include "geo/geo.hpp"

namespace vorlane {

// Reads the track points (every track, every segment) and the waypoints of a GPX 1.0 or 1.1 file, or of
// the bare form write_gpx writes. Times are UTC; with local_time they become the machine's local time.
// Points without a time are left out with a warning. Throws std::runtime_error naming the file when it
// cannot be read or is not a GPX file, or when a point holds a value that is not a number or a time.
GpsTrace get_lat_lon_time_from_gpx(const std::string& gpx_file, bool local_time);

// Writes the points as a GPX track to filename, replacing any file there. Points at latitude or
// longitude exactly 0 are left out. Throws std::runtime_error when the file cannot be written.
void write_gpx(const std::string& filename, const std::vector<GeotagPoint>& points);

}  // namespace vorlane
