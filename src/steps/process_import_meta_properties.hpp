#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "exif/exif_read.hpp"

namespace vorlane {

struct ProcessImportMetaPropertiesArgs {
    std::optional<std::string> import_path;
    std::optional<std::int64_t> orientation;  // degrees: 0, 90, 180 or 270
    std::optional<std::string> device_make;
    std::optional<std::string> device_model;
    std::optional<std::string> GPS_accuracy;
    bool add_file_name = false;
    bool add_import_date = false;
    bool verbose = false;
    bool rerun = false;
    bool skip_subfolders = false;
    std::optional<std::string> video_import_path;
    std::optional<std::string> custom_meta_data;
    std::optional<std::string> camera_uuid;
    bool windows_path = false;
    bool exclude_import_path = false;
    std::optional<std::string> exclude_path;
};

// Records camera make, model, orientation and the meta tags of every image that still needs it.
void process_import_meta_properties(const ProcessImportMetaPropertiesArgs& args);

// Orientation, make, model and the meta tags of ImageHistory, read from one image; absent when its
// EXIF data cannot be read.
std::optional<Json> get_import_meta_properties_exif(const std::string& image, bool verbose);
// The same from EXIF data already read; null stands for EXIF data that could not be read.
std::optional<Json> get_import_meta_properties_exif(const std::string& image, const ExifRead* exif, bool verbose);

// Degrees of rotation (0, 90, 180, 270) to the EXIF orientation code; std::invalid_argument otherwise.
int format_orientation(std::int64_t degrees);

}  // namespace vorlane
