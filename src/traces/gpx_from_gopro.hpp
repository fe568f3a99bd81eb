#pragma once

#include <string>
#include <vector>

#include "geo/geo.hpp"

namespace vorlane {

// Copies the GoPro telemetry track ("gpmd"; the last one when there are several) of an MP4 video to
// "<video path without extension>.bin" beside it and returns that path. Throws std::runtime_error when the
// file is not an MP4 file or has no telemetry track, or when ffprobe or ffmpeg fail.
std::string extract_bin(const std::string& path);

// The GPS points of a GoPro video, in telemetry order, each timed within its payload. Samples taken without
// a fix are left out, with one warning that counts them.
std::vector<GeotagPoint> get_points_from_gpmf(const std::string& path);

// Writes the GPS points of a GoPro video, sorted by time, as "<video path without extension>.gpx" beside
// it and returns that path. Every failure is thrown to the caller.
std::string gpx_from_gopro(const std::string& gopro_video);

}  // namespace vorlane
