/*
 * Carries the options of the import metadata step in one struct, so that a caller sets only the
 * fields that differ from their defaults.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct ProcessImportMetaPropertiesArgs {
    std::optional<std::string> import_path;
    // Unset means that no orientation was given, which differs from 0, itself a valid value.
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

void process_import_meta_properties(const ProcessImportMetaPropertiesArgs& args);

}  // namespace vorlane
