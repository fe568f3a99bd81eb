#pragma once

#include <cstdint>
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

void insert_VORJson(const InsertVORJsonArgs& args);

}  // namespace vorlane
