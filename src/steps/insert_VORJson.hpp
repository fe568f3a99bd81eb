#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "base/json_format.hpp"

namespace vorlane {

struct InsertVORJsonArgs {
    std::optional<std::string> import_path;
    bool master_upload = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    bool skip_EXIF_insert = false;
    bool keep_original = false;
    std::optional<std::string> video_import_path;
    bool overwrite_all_EXIF_tags = false;
    bool overwrite_EXIF_time_tag = false;
    bool overwrite_EXIF_gps_tag = false;
    bool overwrite_EXIF_direction_tag = false;
    bool overwrite_EXIF_orientation_tag = false;
};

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

// Assembles the description of every image that still needs one, records it as
// vorlane_image_description.json and writes it into the image's ImageDescription. An image whose EXIF
// cannot be written is recorded as failed; returns how many there were, after saying so.
std::size_t insert_VORJson(const InsertVORJsonArgs& args);

// The user, geotag, sequence and import metadata records of one image merged into its description,
// with a new VORPhotoUUID; absent (after a warning on standard error) when a required step failed
// or left no record.
std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image);
// The same, with the warnings written to `warnings`.
std::optional<Json> get_final_vorlane_image_description(const std::string& log_root, const std::string& image,
                                                        std::ostream& warnings);

// Writes the chosen processed values of the description into the image's own EXIF tags, in place.
// Throws when the image's EXIF cannot be loaded or written, or a value the switches ask for is missing.
void overwrite_exif_tags(const std::string& image_path, const Json& description, const ExifOverwrites& overwrites);

}  // namespace vorlane
