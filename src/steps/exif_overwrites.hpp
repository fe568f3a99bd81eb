#pragma once
// Writing the processed values of a description into the image's own EXIF tags.

#include <string>

#include "base/json_format.hpp"

namespace vorlane {

class ExifEdit;

// Which of the image's own EXIF tags get the processed values.
struct ExifOverwrites {
    bool overwrite_all_EXIF_tags = false;
    bool overwrite_EXIF_time_tag = false;
    bool overwrite_EXIF_gps_tag = false;
    bool overwrite_EXIF_direction_tag = false;
    bool overwrite_EXIF_orientation_tag = false;

    bool time() const { return overwrite_all_EXIF_tags || overwrite_EXIF_time_tag; }
    bool gps() const { return overwrite_all_EXIF_tags || overwrite_EXIF_gps_tag; }
    bool direction() const { return overwrite_all_EXIF_tags || overwrite_EXIF_direction_tag; }
    bool orientation() const { return overwrite_all_EXIF_tags || overwrite_EXIF_orientation_tag; }
    bool any() const { return time() || gps() || direction() || orientation(); }
};

// Sets the chosen processed values of the description in the edit. Throws when a value the switches ask
// for is missing.
void set_overwritten_tags(ExifEdit& edit, const Json& description, const ExifOverwrites& overwrites);

// Writes the chosen processed values of the description into the image's own EXIF tags, in place.
// Throws when the image's EXIF cannot be loaded or written, or a value the switches ask for is missing.
void overwrite_exif_tags(const std::string& image_path, const Json& description, const ExifOverwrites& overwrites);

}  // namespace vorlane
