#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/csv.hpp"
#include "base/datetime.hpp"
#include "base/json_format.hpp"

namespace vorlane {

// Epoch numbers below this count seconds since 1970, larger ones milliseconds.
inline constexpr double MILLISECONDS_PRECISION_CUT_OFF = 10000000000.0;

// The meta data types a CSV column can have, as typed on the command line.
inline constexpr std::array<std::string_view, 5> CSV_META_DATA_TYPES = {"string", "double", "long", "date",
                                                                        "boolean"};

// The time of a CSV cell: with time_utc an epoch number (seconds or milliseconds, see above) read as UTC,
// otherwise a text in time_format (one ending in ".%f" also takes times without a fraction). Throws
// std::invalid_argument saying what is wrong with the text.
DateTime format_time(const std::string& timestamp, bool time_utc, const std::string& time_format);

// Meta data columns (from 0), names and types ("string", ...), matched by position.
struct MetaDataSpec {
    std::vector<std::size_t> columns;
    std::vector<std::string> names;
    std::vector<std::string> types;
};

// Checks the three comma-separated option texts; nothing when none is given. Throws std::invalid_argument
// with the message for the user.
std::optional<MetaDataSpec> validate_meta_data(const std::optional<std::string>& meta_columns,
                                               const std::optional<std::string>& meta_names,
                                               const std::optional<std::string>& meta_types);

// Finds the row of an image (an absolute path) among the file names of a CSV file, by the first rule that
// gives one: the name is the image path; the longest name that ends the image path after a folder
// separator ("b/IMG_1.jpg" for /x/b/IMG_1.jpg); the longest base name that ends the image's base name
// (the same name first, then "0001.jpg" for GOPR0001.jpg); the longest base name without extension that
// ends the image's ("IMG_1.png" or "IMG_1" for IMG_1.jpg). A match never starts inside a number ("1.jpg"
// is no match for IMG_11.jpg). Among rows of one name the first wins; names may use "\" between folders.
class ImageRows {
public:
    explicit ImageRows(const std::vector<std::string>& file_names);

    std::optional<std::size_t> get_image_index(const std::string& image) const;

private:
    std::unordered_map<std::string, std::size_t> by_path_;
    std::unordered_map<std::string, std::size_t> by_name_;
    std::unordered_map<std::string, std::size_t> by_stem_;
};

// The columns (from 0) that hold each value, absent when not given.
struct CsvColumns {
    std::optional<std::size_t> filename = std::nullopt;
    std::optional<std::size_t> timestamp = std::nullopt;
    std::optional<std::size_t> latitude = std::nullopt;
    std::optional<std::size_t> longitude = std::nullopt;
    std::optional<std::size_t> heading = std::nullopt;
    std::optional<std::size_t> altitude = std::nullopt;
    std::optional<std::size_t> gps_week = std::nullopt;
};

// What one row says about an image; each value absent when its column is not given.
struct CsvGeotag {
    std::optional<DateTime> time;
    std::optional<double> latitude = std::nullopt;
    std::optional<double> longitude = std::nullopt;
    std::optional<double> heading = std::nullopt;
    std::optional<double> altitude = std::nullopt;
};

struct CsvTimeOptions {
    bool convert_gps_time = false;  // seconds on the GPS time scale, with or without a week column
    bool convert_utc_time = false;  // an epoch number
    std::string time_format = "%Y:%m:%d %H:%M:%S.%f";
};

// Reads the values of one row. Throws std::runtime_error naming the file, the line and the column of a
// cell that is missing or cannot be read.
CsvGeotag parse_csv_geotag_data(const CsvRow& row, const CsvColumns& columns, const CsvTimeOptions& time,
                                const std::string& csv_path);

// The meta tags object of one row ({"strings": [{"key": ..., "value": ...}], ...}); empty when there is
// nothing. A missing cell is reported and its field left out, as is a value that does not convert.
Json parse_csv_meta_data(const CsvRow& row, const MetaDataSpec& meta);

// The text of a cell; throws std::runtime_error naming the file, line and column when the row is shorter.
const std::string& csv_cell(const CsvRow& row, std::size_t column, const std::string& csv_path);

}  // namespace vorlane
