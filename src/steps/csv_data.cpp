/*
 * Turns CSV text into values for images: it finds the row that belongs to an image path, reads
 * that row's time, position, heading and altitude, and collects further columns as meta tags.
 * validate_meta_data checks the user's option texts beforehand, and parse_csv_meta_data relies on
 * the equally long lists it returns. ImageRows fills its three indexes in the constructor, and
 * lookups only read them. A geotag cell that is missing or unreadable throws with its line and
 * column, while a missing meta data cell is reported and skipped.
 */
#include "steps/csv_data.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "base/console.hpp"
#include "base/description_record.hpp"
#include "base/gps_time.hpp"
#include "base/number.hpp"
#include "base/path_parts.hpp"
#include "base/text.hpp"
#include "base/utils.hpp"
#include "steps/meta_tags.hpp"

namespace vorlane {
namespace {

// A finite decimal number ("12.34", "-1e3", "+.5"), white space around it ignored.
std::optional<double> parse_double(std::string_view text) {
    // A NaN let through here would pass the range test in number_cell, since comparisons with NaN
    // are false.
    const auto value = parse_real(trim(text));
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// Empty parts are kept: "a,,b" gives three parts and an empty text gives one. Dropping them would
// shift later names and types against their columns.
std::vector<std::string> split_at_commas(const std::string& text) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        const size_t comma = text.find(',', start);
        // For the last part comma is npos, and npos - start is still at least the length of the
        // rest, so substr takes all of it.
        parts.emplace_back(trim(std::string_view(text).substr(start, comma - start)));
        if (comma == std::string::npos) return parts;
        start = comma + 1;
    }
}

// The text with its control characters written as "\x00": a NUL byte would end a message where it is shown.
std::string escape_controls(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative without the cast and be
        // taken for control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7f) {
            out += c;
            continue;
        }
        constexpr char HEX[] = "0123456789abcdef";
        // The high four bits give the first digit and the low four the second: a tab (9) becomes
        // "\x09".
        out += {'\\', 'x', HEX[byte >> 4], HEX[byte & 0xf]};
    }
    return out;
}

// A cell in quotes for a message, its control characters escaped.
std::string quoted(const std::string& text) { return "\"" + escape_controls(force_decode(text)) + "\""; }

// Keeps the first row of each key.
void index_first(std::unordered_map<std::string, std::size_t>& index, std::string key, std::size_t row) {
    // emplace leaves an existing entry alone, which is what makes the first row win. Empty keys
    // are dropped, so a blank file name matches no image.
    if (!key.empty()) index.emplace(std::move(key), row);
}

// The row of the longest suffix of `text` (the whole text first) that is a key of the index. A suffix never
// starts inside a number, so that "1.jpg" does not stand for IMG_11.jpg.
std::optional<std::size_t> longest_suffix(const std::unordered_map<std::string, std::size_t>& index,
                                          std::string_view text) {
    for (std::size_t start = 0; start < text.size(); ++start) {
        // For GOPR0001.jpg the suffixes down to "0001.jpg" are tried, then "001.jpg", "01.jpg" and
        // "1.jpg" are skipped because a digit stands before each, and ".jpg" is next. As start
        // grows the suffix shrinks, so the first hit is the longest.
        if (start > 0 && is_ascii_digit(text[start - 1]) && is_ascii_digit(text[start])) continue;
        const auto found = index.find(std::string(text.substr(start)));
        if (found != index.end()) return found->second;
    }
    return std::nullopt;
}

// Columns count from 0 in the code and from 1 in messages, as users type them. [[noreturn]] lets
// row_time end in a catch block without a return.
[[noreturn]] void bad_cell(const char* what, const CsvRow& row, std::size_t column, const std::string& csv_path,
                           const std::string& reason) {
    throw std::runtime_error(std::string("Error, ") + what + " in line " + std::to_string(row.line) + ", column " +
                             std::to_string(column + 1) + " of " + csv_path + ": " + reason + ".");
}

// The number in a cell, which must lie within ±limit when one is given.
std::optional<double> number_cell(const char* what, const CsvRow& row, const std::optional<std::size_t>& column,
                                  const std::string& csv_path, std::optional<double> limit = std::nullopt) {
    // A column that was not given yields no value, but once it is given, the cell must exist and
    // hold a number.
    if (!column) return std::nullopt;
    const std::string& text = csv_cell(row, *column, csv_path);
    const auto value = parse_double(text);
    if (!value) bad_cell(what, row, *column, csv_path, quoted(text) + " is not a number");
    // Both ends are allowed: latitude 90 passes and 90.5 throws.
    if (limit && std::abs(*value) > *limit)
        bad_cell(what, row, *column, csv_path,
                 quoted(text) + " is not between " + format_double(-*limit) + " and " + format_double(*limit));
    return value;
}

DateTime row_time(const CsvRow& row, const CsvColumns& columns, const CsvTimeOptions& options,
                  const std::string& csv_path) {
    // The timestamp column must be set; parse_csv_geotag_data tests that before it calls.
    const std::size_t column = *columns.timestamp;
    const std::string& text = csv_cell(row, column, csv_path);
    // convert_gps_time wins when both switches are on, and the week column is read only in that
    // case.
    if (!options.convert_gps_time) {
        try {
            return format_time(text, options.convert_utc_time, options.time_format);
        } catch (const std::invalid_argument& error) {
            // format_time knows nothing of rows, so its reason gets the line and column here.
            bad_cell("timestamp", row, column, csv_path, error.what());
        }
    }
    const auto seconds = parse_double(text);
    if (!seconds) bad_cell("timestamp", row, column, csv_path, quoted(text) + " is not a number of GPS seconds");
    std::optional<std::int64_t> week;
    if (columns.gps_week) {
        const std::string& week_text = csv_cell(row, *columns.gps_week, csv_path);
        week = parse_integer(trim(week_text));
        if (!week)
            bad_cell("GPS week", row, *columns.gps_week, csv_path, quoted(week_text) + " is not a whole number");
    }
    try {
        return convert_from_gps_time(*seconds, week);
    } catch (const std::overflow_error&) {
        bad_cell("timestamp", row, column, csv_path, "GPS time " + quoted(text) + " is out of range");
    }
}

}  // namespace

DateTime format_time(const std::string& timestamp, bool time_utc, const std::string& time_format) {
    if (time_utc) {
        const auto value = parse_double(timestamp);
        if (!value)
            throw std::invalid_argument(quoted(timestamp) +
                                        " is not a number of seconds or milliseconds since 1970");
        try {
            // 1700000000 lies below the cut-off and is taken as seconds; 1700000000000 lies above
            // it and is divided by 1000, which gives the same moment. Negative numbers are below
            // the cut-off too and so count as seconds.
            return DateTime().plus_seconds(*value < MILLISECONDS_PRECISION_CUT_OFF ? *value : *value / 1000.0);
        } catch (const std::overflow_error&) {
            // Rethrown as invalid_argument so that callers such as row_time need to catch one type
            // for every bad text.
            throw std::invalid_argument("epoch time " + quoted(timestamp) + " is out of range");
        }
    }
    if (const auto time = DateTime::try_strptime(timestamp, time_format)) return *time;
    // Spreadsheets drop a zero fraction of a second: "10:00:00" stands for "10:00:00.000".
    if (time_format.ends_with(".%f")) {
        // Cuts the three characters ".%f", so a format ending in "%S.%f" is tried again ending in
        // "%S".
        const std::string_view without_fraction = std::string_view(time_format).substr(0, time_format.size() - 3);
        if (const auto time = DateTime::try_strptime(timestamp, without_fraction)) return *time;
    }
    throw std::invalid_argument(quoted(timestamp) + " does not match the time format " + time_format);
}

std::optional<MetaDataSpec> validate_meta_data(const std::optional<std::string>& meta_columns,
                                               const std::optional<std::string>& meta_names,
                                               const std::optional<std::string>& meta_types) {
    // This test must come before the next one, or a run without any meta data options would fail
    // as incomplete.
    if (!meta_columns && !meta_names && !meta_types) return std::nullopt;
    if (!meta_columns || !meta_names || !meta_types)
        throw std::invalid_argument(
            "Error, if extracting meta data you need to specify meta_columns, meta_names and meta_types.");
    MetaDataSpec meta;
    for (const std::string& part : split_at_commas(*meta_columns)) {
        const auto number = parse_integer(trim(part));
        if (!number)
            throw std::invalid_argument(
                "Error, meta column numbers could not be extracted. Meta column numbers need to be separated "
                "with commas, example \"7,9,10\"");
        if (*number < 1)
            throw std::invalid_argument(
                "Error, csv column numbers start with 1, one of the meta columns specified is " +
                std::to_string(*number) + ".");
        // "7,9,10" is stored as 6, 8 and 9. The check above keeps 0 from wrapping to a huge index
        // in the cast.
        meta.columns.push_back(static_cast<std::size_t>(*number - 1));
    }
    meta.names = split_at_commas(*meta_names);
    meta.types = split_at_commas(*meta_types);
    // parse_csv_meta_data reads names and types at the position of each column, so a shorter list
    // would be read past its end.
    if (meta.names.size() != meta.columns.size() || meta.types.size() != meta.columns.size())
        throw std::invalid_argument(
            "Error, number of meta data column numbers, types and names must be the same.");
    for (const std::string& type : meta.types) {
        // The comparison is exact: "String" is refused.
        if (std::find(CSV_META_DATA_TYPES.begin(), CSV_META_DATA_TYPES.end(), type) == CSV_META_DATA_TYPES.end())
            throw std::invalid_argument(
                "Error, invalid meta data type, valid types are ['string', 'double', 'long', 'date', 'boolean']");
    }
    return meta;
}

// The indexes hold positions in file_names. A name "b\IMG_1.jpg" is entered as path "b/IMG_1.jpg",
// name "IMG_1.jpg" and stem "IMG_1".
ImageRows::ImageRows(const std::vector<std::string>& file_names) {
    for (std::size_t row = 0; row < file_names.size(); ++row) {
        std::string path = file_names[row];
        std::replace(path.begin(), path.end(), '\\', '/');  // names written on Windows
        const std::string name = name_of(path);
        index_first(by_name_, name, row);
        index_first(by_stem_, std::string(stem_of(name)), row);
        // The path is moved away last because the name is taken from it first.
        index_first(by_path_, std::move(path), row);
    }
}

std::optional<std::size_t> ImageRows::get_image_index(const std::string& image) const {
    if (const auto found = by_path_.find(image); found != by_path_.end()) return found->second;
    // Cuts folders off from the left, so the longest ending is tried first: for /x/b/IMG_1.jpg
    // that is "x/b/IMG_1.jpg", then "b/IMG_1.jpg", then "IMG_1.jpg". Only "/" separates folders
    // here; the image path is not converted as the CSV names are.
    for (std::size_t slash = image.find('/'); slash != std::string::npos; slash = image.find('/', slash + 1)) {
        if (const auto found = by_path_.find(image.substr(slash + 1)); found != by_path_.end())
            return found->second;
    }
    const std::string name = name_of(image);
    // Full names go before stems, so IMG_1.jpg takes a row named IMG_1.jpg even when IMG_1.png
    // stands in an earlier row.
    if (const auto row = longest_suffix(by_name_, name)) return row;
    return longest_suffix(by_stem_, stem_of(name));
}

// Returns a reference into the row, so it is valid only as long as the row is.
const std::string& csv_cell(const CsvRow& row, std::size_t column, const std::string& csv_path) {
    if (column >= row.fields.size())
        throw std::runtime_error("Error, line " + std::to_string(row.line) + " of " + csv_path +
                                 " has no column " + std::to_string(column + 1) + ".");
    return row.fields[column];
}

CsvGeotag parse_csv_geotag_data(const CsvRow& row, const CsvColumns& columns, const CsvTimeOptions& time,
                                const std::string& csv_path) {
    CsvGeotag values;
    if (columns.timestamp) values.time = row_time(row, columns, time, csv_path);
    values.latitude = number_cell("latitude", row, columns.latitude, csv_path, 90.0);
    values.longitude = number_cell("longitude", row, columns.longitude, csv_path, 180.0);
    // No limit is given for the heading: -10 or 370 passes through unchanged.
    values.heading = number_cell("heading", row, columns.heading, csv_path);
    // Metres: higher than any aircraft flies, and within what the EXIF altitude tag holds.
    values.altitude = number_cell("altitude", row, columns.altitude, csv_path, 1e7);
    return values;
}

Json parse_csv_meta_data(const CsvRow& row, const MetaDataSpec& meta) {
    Json record = Json::object();
    for (std::size_t i = 0; i < meta.columns.size(); ++i) {
        if (meta.columns[i] >= row.fields.size()) {
            Message() << "Error, meta data " << meta.names[i] << " could not be extracted.";
            continue;
        }
        // The added "s" makes the type the name of its list: "string" goes to "strings". The cell
        // is handed over as text whatever its type.
        add_meta_tag(record, meta.types[i] + "s", meta.names[i], Json(row.fields[meta.columns[i]]));
    }
    // The tags gather under VOR_META_TAGS within record, and only that inner object is returned.
    // The key is absent when no tag was added.
    return record.contains(VOR_META_TAGS) ? record[VOR_META_TAGS] : Json::object();
}

}  // namespace vorlane
