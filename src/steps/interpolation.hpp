#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/datetime.hpp"
#include "base/number.hpp"
#include "geo/geo.hpp"

namespace vorlane {

struct InterpolationArgs {
    std::optional<std::string> data;  // "missing_gps" or "identical_timestamps"
    std::optional<std::string> file_in_path;
    std::string file_format = "csv";
    std::int64_t time_column = 0;  // counted from 0
    std::string delimiter = ",";
    bool time_utc = false;
    std::string time_format = "%Y-%m-%dT%H:%M:%SZ";
    bool header = false;
    bool keep_original = false;
    std::optional<std::string> import_path;
    Number max_time_delta = 1.0;  // seconds
    bool verbose = false;
};

// Gives images that lack a position one interpolated between the other images of the import path, or
// spreads equal capture times of images or of the rows of a CSV file apart.
void interpolation(const InterpolationArgs& args);

// The images of a list with a capture time and a position, as points in list order, and those with a
// capture time but no position (latitude or longitude absent or 0). Images without a capture time are
// reported and left out of both.
struct ImagesGeotags {
    std::vector<GeotagPoint> points;
    std::vector<std::pair<std::string, DateTime>> missing;
};
ImagesGeotags get_images_geotags(const std::vector<std::string>& process_file_list);

// The times as texts in time_format, or with time_utc as whole milliseconds since 1970 (cut toward zero).
std::vector<std::string> format_datetime(const std::vector<DateTime>& timestamps, bool time_utc,
                                         const std::string& time_format);

// Where a processed file goes with keep_original: "<folder>/<name without extension>_processed" followed by
// `extension` (with its dot), so data.csv gives data_processed.csv and IMG_1.jpg IMG_1_processed.jpg.
std::string processed_file_path(const std::string& path, const std::string& extension);

}  // namespace vorlane
