// exif/: EXIF and JPEG: reading an image's tags through Exiv2, answering questions of them, writing them back.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "base/datetime.hpp"
#include "base/number.hpp"
#include "base/rational.hpp"
#include "exif/exif_tags.hpp"

namespace vorlane {

// An image's metadata cannot be read, or a value in it cannot be understood; what() names the file.
class ExifError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Rational to double; a zero denominator gives -1.0.
double eval_frac(const Rational& value);

// Parses underscore-separated numeric fields "Y_m_d_H_M_S[_fraction]" into a date-time and whether a
// fraction of a second was taken from the text. Throws std::invalid_argument on fewer than six fields
// or an invalid date.
std::pair<DateTime, bool> format_time(const std::string& text);

// Degrees, minutes, seconds and a hemisphere reference ("N", "E" or empty: positive) to signed degrees;
// absent when the degrees have a zero denominator.
std::optional<double> gps_to_decimal(const std::vector<TagNumber>& values, const std::string& reference);

// The tag names a capture time is read from, in order of precedence.
const std::vector<std::string>& exif_datetime_fields();
const std::vector<std::string>& exif_gps_date_fields();

// The EXIF facts of one image. The file's metadata is read once, when the object is made.
class ExifRead {
public:
    // Throws ExifError when the file cannot be opened or its EXIF data cannot be decoded; a file
    // without EXIF data is fine and answers every question with its default.
    explicit ExifRead(const std::string& filename);

    const std::string& filename() const { return filename_; }
    const TagMap& tags() const { return tags_; }
    // The entries of the EXIF data that could not be read and were left out, one line each.
    const std::vector<std::string>& skipped_entries() const { return skipped_entries_; }

    enum class Kind { Double, Text, Integer };
    using FieldValue = std::variant<std::monostate, std::int64_t, double, std::string>;
    // The value of the first of `names` present in the tag map and that name, or (default, absent).
    std::pair<FieldValue, std::optional<std::string>> _extract_alternative_fields(
        const std::vector<std::string>& names, FieldValue default_value, Kind kind) const;

    // The camera's wall-clock time of capture, from the EXIF tags or else from a file name like
    // 2021_05_06_10_11_12_345.jpg. Throws ExifError on a malformed date-time text.
    std::optional<DateTime> extract_capture_time() const;
    // The GPS date and time stamp (UTC), absent when either tag is missing or the date holds a 0.
    std::optional<DateTime> extract_gps_time() const;
    std::string extract_subsec() const;
    // (longitude, latitude) in degrees, both absent when the image has no position or one outside the
    // valid range.
    std::pair<std::optional<double>, std::optional<double>> extract_lon_lat() const;
    // Why a position the image holds is not given by extract_lon_lat (it is out of range), or absent.
    std::optional<std::string> position_problem() const;
    // Metres, negative below sea level; the whole number 0 when the image has no altitude.
    Number extract_altitude() const;
    // Degrees in [0, 360).
    std::optional<double> extract_direction() const;
    std::string extract_make() const;
    std::string extract_model() const;
    int extract_orientation() const;  // 1 to 8
    std::string extract_image_history() const;
    std::string extract_image_description() const;
    // Whether ImageDescription holds this program's description with every member an upload needs.
    bool vorlane_tag_exists() const;

private:
    [[noreturn]] void fail(const std::string& what) const;
    std::pair<std::optional<double>, std::optional<double>> unchecked_lon_lat() const;
    double first_double(const std::vector<std::string>& names, double default_value, bool* found = nullptr) const;
    std::string first_text(const std::vector<std::string>& names, const std::string& default_value) const;

    std::string filename_;
    TagMap tags_;
    std::vector<std::string> skipped_entries_;
};

// The ImageDescription text of an image, as ExifRead(filename).extract_image_description() gives it; a
// JPEG whose primary directory holds it as text is read without decoding the rest of its EXIF data.
// Throws ExifError like ExifRead.
std::string read_image_description(const std::string& filename);

// Whether a description text is this program's description with every member an upload needs.
bool vorlane_tag_exists(const std::string& description);

}  // namespace vorlane
