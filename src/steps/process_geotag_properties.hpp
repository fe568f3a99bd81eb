#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "exif/exif_read.hpp"
#include "steps/geotag_from_trace.hpp"

namespace vorlane {

// The step's arguments: how images are placed on a trace (GeotagOptions), where the images and the
// trace are, and which images to do.
struct ProcessGeotagPropertiesArgs : GeotagOptions {
    std::optional<std::string> import_path;
    std::string geotag_source = "exif";
    std::optional<std::string> geotag_source_path;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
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

}  // namespace vorlane
