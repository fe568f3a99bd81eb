#pragma once

#include <cstddef>
#include <optional>
#include <string>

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

// Assembles the description of every image that still needs one, records it as
// vorlane_image_description.json and writes it into the image's ImageDescription. An image whose EXIF
// cannot be written is recorded as failed; returns how many there were, after saying so.
std::size_t insert_VORJson(const InsertVORJsonArgs& args);

}  // namespace vorlane
