#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "exif/exif_read.hpp"
#include "geo/geo.hpp"

namespace vorlane {

struct ProcessGeotagPropertiesArgs {
    std::optional<std::string> import_path;
    std::string geotag_source = "exif";
    std::optional<std::string> geotag_source_path;
    double offset_time = 0.0;   // seconds, camera clock minus GPS clock
    double offset_angle = 0.0;  // degrees
    bool local_time = false;
    double sub_second_interval = 0.0;  // seconds
    bool use_gps_start_time = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
};

// The options a geotag source reads, taken from the step's arguments.
struct GeotagOptions {
    std::string geotag_source_path;  // the trace file, or the folder or file of the videos
    double offset_time = 0.0;        // seconds, camera clock minus GPS clock
    double offset_angle = 0.0;       // degrees
    bool local_time = false;
    double sub_second_interval = 0.0;  // seconds
    bool use_gps_start_time = false;
    bool verbose = false;
};

// Records capture time, position, altitude and heading of every image still to do, from the images'
// EXIF, a GPX or NMEA trace, or the videos the images were sampled from.
void process_geotag_properties(const ProcessGeotagPropertiesArgs& args);

// Geotags each image from its own EXIF; with a time offset, against the GPX trace of the images' EXIF
// positions written to "<import_path>.gpx".
void geotag_from_exif(const std::vector<std::string>& process_file_list, const std::string& import_path,
                      double offset_time, double offset_angle, bool verbose);

// The geotag record of one image from its own EXIF; an empty record when it cannot be made (reported).
Json get_geotag_properties_from_exif(const std::string& image, double offset_angle, bool verbose);
// The same from EXIF data already read; null stands for EXIF data that could not be read.
Json get_geotag_properties_from_exif(const std::string& image, const ExifRead* exif, double offset_angle,
                                     bool verbose);

// Geotags the images against one trace file; `geotag_source` is "gpx" or "nmea". Failures of the whole
// trace record every image as failed; a file that cannot be read ends the run.
void geotag_from_gps_trace(const std::vector<std::string>& process_file_list, const std::string& geotag_source,
                           const GeotagOptions& options);

// The geotag record of one image looked up in a trace at capture_time - offset_time (seconds); an empty
// record when the time lies outside the trace by more than a second (reported).
Json get_geotag_properties_from_gps_trace(const std::string& image, const DateTime& capture_time,
                                          const std::vector<GeotagPoint>& gps_trace, double offset_angle,
                                          double offset_time, bool verbose);

// The capture times of the images, in list order (absent where an image has none). With a positive
// interval (seconds between shots) they are re-estimated to sub-second precision, and the whole result
// is absent when an image has no time or the times do not fit the interval.
std::optional<std::vector<std::optional<DateTime>>> estimate_sub_second_time(const std::vector<std::string>& files,
                                                                             double interval);

// The capture time of one image, absent when it has none or its EXIF or time cannot be read.
std::optional<DateTime> exif_time(const std::string& filename);

}  // namespace vorlane
