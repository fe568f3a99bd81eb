#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "geo/geo.hpp"

namespace vorlane {

// The geotag points of the images that have a position and a capture time in their EXIF, in list order;
// the others are skipped (with a warning when verbose). An image without altitude tags gives a point
// without elevation. With `capture_times`, it also receives the capture time of every image of the list
// (absent where it cannot be read), so that a caller needs to open each image only once.
std::vector<GeotagPoint> get_points_from_exif(const std::vector<std::string>& file_list, bool verbose,
                                              std::vector<std::optional<DateTime>>* capture_times = nullptr);

// Writes the images' EXIF points, sorted by time (equal times in list order), as the GPX file
// "<import_path>.gpx" and returns its path. Throws std::runtime_error when the file cannot be written.
std::string gpx_from_exif(const std::vector<std::string>& file_list, const std::string& import_path, bool verbose,
                          std::vector<std::optional<DateTime>>* capture_times = nullptr);

}  // namespace vorlane
