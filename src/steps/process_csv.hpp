/*
 * Declares the step that writes the rows of a CSV file into the EXIF data of a folder's images,
 * with its options. Both paths must be given although their types are optional; otherwise the step
 * throws std::runtime_error.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorlane {

struct ProcessCsvArgs {
    std::optional<std::string> import_path;
    std::optional<std::string> csv_path;
    // When absent, images take the rows in order, the first image the first row.
    std::optional<std::int64_t> filename_column;  // columns counted from 1
    std::optional<std::int64_t> timestamp_column;
    std::optional<std::int64_t> latitude_column;
    std::optional<std::int64_t> longitude_column;
    std::optional<std::int64_t> heading_column;
    std::optional<std::int64_t> altitude_column;
    std::optional<std::int64_t> gps_week_column;
    std::string time_format = "%Y:%m:%d %H:%M:%S.%f";
    bool convert_gps_time = false;
    bool convert_utc_time = false;
    std::string delimiter = ",";
    bool header = false;
    std::optional<std::string> meta_columns;
    std::optional<std::string> meta_names;
    std::optional<std::string> meta_types;
    bool verbose = false;
    bool keep_original = false;
};

void process_csv(const ProcessCsvArgs& args);

}  // namespace vorlane
