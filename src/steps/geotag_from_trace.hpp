// steps/: the processing steps and the side tools, with the pieces several of them share.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "geo/geo.hpp"

namespace vorlane {

// How the images are placed on a GPS trace, whatever the trace comes from.
struct GeotagOptions {
    double offset_time = 0.0;          // seconds, camera clock minus GPS clock
    double offset_angle = 0.0;         // degrees
    bool local_time = false;           // the trace's UTC times become the machine's local time
    double sub_second_interval = 0.0;  // seconds between shots, for sub-second capture times; 0: none
    bool use_gps_start_time = false;   // the earliest image lies at the trace's start
    bool verbose = false;
};

// Geotags the images against one trace file; `geotag_source` is "gpx" or "nmea". Failures of the whole
// trace record every image as failed; a file that cannot be read ends the run. `known_capture_times`,
// when given, are the images' EXIF capture times already read by the caller, used in place of reading
// every image again.
void geotag_from_gps_trace(const std::vector<std::string>& process_file_list, const std::string& geotag_source,
                           const std::string& trace_path, const GeotagOptions& options,
                           const std::vector<std::optional<DateTime>>* known_capture_times = nullptr);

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
