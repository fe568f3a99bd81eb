/*
 * Carries the geotag step's options in one struct, so that a caller sets only the fields that
 * differ from their defaults.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct ProcessGeotagPropertiesArgs {
    // Stays unset until given, which keeps a missing path apart from an empty one.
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

void process_geotag_properties(const ProcessGeotagPropertiesArgs& args);

}  // namespace vorlane
