#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "base/number.hpp"
#include "log_store/result_recorder.hpp"

namespace vorlane {

// Largest number of images that share one sequence identifier.
inline constexpr std::size_t MAX_SEQUENCE_LENGTH = 500;
// Apparent speed in metres per second above which a sequence gets a warning.
inline constexpr double MAX_CAPTURE_SPEED = 45.0;

struct ProcessSequencePropertiesArgs {
    std::optional<std::string> import_path;
    Number cutoff_distance = 600.0;  // metres
    Number cutoff_time = 60.0;       // seconds
    bool interpolate_directions = false;
    bool keep_duplicates = false;
    Number duplicate_distance = 0.1;  // metres
    Number duplicate_angle = 5;       // degrees
    Number offset_angle = 0.0;        // degrees
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

void process_sequence_properties(const ProcessSequencePropertiesArgs& args);

// The geotag points of some images, as parallel lists.
struct GeotagPointList {
    std::vector<std::string> file_list;
    std::vector<DateTime> capture_times;
    std::vector<double> lats;
    std::vector<double> lons;
    std::vector<double> directions;  // degrees
};

// The geotag record of one image, or nothing when the image has no log root or no geotag success.
std::optional<Json> get_geotag_data(const std::string& log_root, const std::string& image, bool verbose);

// The geotag points of the images that have usable geotag data, in list order; every other image is
// recorded as failed. Clears the duplicate flag of every image it takes.
GeotagPointList load_geotag_points(const std::vector<std::string>& process_file_list, bool verbose);

// Records the sequence record of every image of one piece of a sequence.
void finalize_sequence_processing(const std::string& sequence, const std::vector<std::string>& final_file_list,
                                  const std::vector<double>& final_directions,
                                  const std::vector<DateTime>& final_capture_times, ResultRecorder& recorder);

}  // namespace vorlane
