/*
 * Reads the EXIF tags of an image and turns them into capture time, position, altitude, direction
 * and descriptive texts. Constructing an ExifRead loads the tags once; the extract methods then
 * work on that map without opening the file again. Most of them go through a lookup that takes the
 * first present name from a list of alternatives. Absent data gives a default or an empty
 * optional, while malformed data raises an ExifError naming the file. Free functions at the end
 * read the description alone and check its JSON for the members an upload needs.
 */
#include "exif/exif_read.hpp"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>
#include <utility>

#include "base/capture_time.hpp"
#include "base/coordinates.hpp"
#include "base/description_record.hpp"
#include "base/json_format.hpp"
#include "base/text.hpp"
#include "exif/exif_structure.hpp"
#include "exif/jpeg_exif.hpp"

namespace vorlane {
namespace {

// A rational is written as it is stored, neither reduced nor divided, so 0/0 is printable and
// 10/20 stays "10/20".
std::string number_text(const TagNumber& number) {
    if (const auto* i = std::get_if<std::int64_t>(&number)) return std::to_string(*i);
    if (const auto* r = std::get_if<Rational>(&number))
        return std::to_string(r->numerator) + "/" + std::to_string(r->denominator);
    return format_double(std::get<double>(number));
}

// A text tag's text; numeric values read as text are their numbers separated by blanks.
std::string values_text(const TagValues& values) {
    if (const auto* text = std::get_if<std::string>(&values)) return *text;
    std::string text;
    // Three rationals 40/1, 26/1 and 46/1 become "40/1 26/1 46/1"; an empty list gives an empty
    // text.
    for (const TagNumber& number : std::get<std::vector<TagNumber>>(values)) {
        if (!text.empty()) text += ' ';
        text += number_text(number);
    }
    return text;
}

bool is_ascii_blank(char c) { return WHITE_SPACE_AND_SEPARATORS.find(c) != std::string_view::npos; }

std::string_view strip(std::string_view text) { return trim(text, WHITE_SPACE_AND_SEPARATORS); }

// Whether a UTF-8 text consists of white space alone (Unicode spaces included).
bool is_blank(std::string_view text) {
    static const std::vector<std::string_view> wide_spaces = {
        "\u0085", "\u00A0", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
        "\u2007", "\u2008", "\u2009", "\u200A", "\u2028", "\u2029", "\u202F", "\u205F", "\u3000"};
    // Blanks are removed from the front until nothing is left or another character turns up. An
    // empty text therefore counts as blank.
    while (!text.empty()) {
        if (is_ascii_blank(text.front())) {
            text.remove_prefix(1);
            continue;
        }
        bool matched = false;
        for (std::string_view space : wide_spaces) {
            if (text.substr(0, space.size()) == space) {
                // These spaces take two or three bytes in UTF-8, so the whole sequence is removed
                // at once.
                text.remove_prefix(space.size());
                matched = true;
                break;
            }
        }
        if (!matched) return false;
    }
    return true;
}

// A whole decimal number with optional sign and surrounding white space.
std::optional<std::int64_t> parse_integer_text(std::string_view text) { return parse_integer(strip(text)); }

// A double that must fit an int, truncated toward zero.
std::optional<int> truncate_to_int(double value) {
    // The comparison is negated so that NaN, for which it is false, is refused too. The limit of
    // 2e9 lies below the largest int, 2147483647, which keeps the cast defined.
    if (!(std::abs(value) < 2e9)) return std::nullopt;
    return static_cast<int>(value);
}

// Order is priority: the time of the original comes before the digitized one, and the unqualified
// tag is the last resort.
const std::vector<std::string> SUBSEC_FIELDS = {"Image SubSecTimeOriginal",  "EXIF SubSecTimeOriginal",
                                                "Image SubSecTimeDigitized", "EXIF SubSecTimeDigitized",
                                                "Image SubSecTime",          "EXIF SubSecTime"};
const std::vector<std::string> ALTITUDE_FIELDS = {"GPS GPSAltitude", "EXIF GPS GPSAltitude"};
const std::vector<std::string> ALTITUDE_REF_FIELDS = {"GPS GPSAltitudeRef", "EXIF GPS GPSAltitudeRef"};
// The direction of the image is preferred; the track, the direction of movement, only stands in
// for it.
const std::vector<std::string> DIRECTION_FIELDS = {"GPS GPSImgDirection", "EXIF GPS GPSImgDirection",
                                                   "GPS GPSTrack", "EXIF GPS GPSTrack"};

}  // namespace

// A zero denominator yields -1.0, which looks the same as a genuine -1/1. Callers that must tell
// the two apart test the denominator first, as gps_to_decimal and first_double do.
double eval_frac(const Rational& value) {
    if (value.denominator == 0) return -1.0;
    return static_cast<double>(value.numerator) / static_cast<double>(value.denominator);
}

// Expects year, month, day, hour, minute, second and perhaps a fraction, joined by underscores.
// The flag in the result says whether the text held a fraction other than zero. Every text refused
// here is reported as std::invalid_argument, which extract_capture_time relies on.
std::pair<DateTime, bool> format_time(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        // A text without an underscore, the empty one included, gives a single field and is
        // refused by the count below.
        const size_t end = text.find('_', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (fields.size() < 6)
        throw std::invalid_argument("\"" + text + "\" has " + std::to_string(fields.size()) +
                                    " numeric fields, a date and time needs 6");
    std::int64_t time_fields[3];
    for (int i = 0; i < 3; ++i) {
        const std::string& field = fields[static_cast<size_t>(3 + i)];
        // Fields beyond 10^9 could only give dates past the year 9999.
        const auto value =
            all_ascii_digits(field) && field.size() <= 12 ? parse_integer_text(field) : std::nullopt;
        if (!value || *value > 1000000000)
            throw std::invalid_argument("\"" + field + "\" in \"" + text + "\" is not a time field");
        time_fields[i] = *value;
    }
    // Only the date goes through the calendar check; the time of day is added to its midnight
    // further down.
    const auto date = DateTime::try_strptime(fields[0] + "_" + fields[1] + "_" + fields[2], "%Y_%m_%d");
    if (!date) throw std::invalid_argument("\"" + text + "\" does not hold a valid date");

    std::int64_t fraction_micros = 0;
    bool has_subsec = false;
    if (fields.size() == 7) {
        const std::string& field = fields[6];
        if (!all_ascii_digits(field) || field.empty())
            throw std::invalid_argument("\"" + field + "\" in \"" + text + "\" is not a fraction of a second");
        // A fraction of zeros alone counts as none, so the caller still looks for a sub-second
        // tag.
        if (field.find_first_not_of('0') != std::string::npos) {
            // The digits are decimals, not a count of units: "5" is 0.5 s or 500000 microseconds,
            // "05" is 50000.
            fraction_micros = seconds_to_microseconds(std::strtod(("0." + field).c_str(), nullptr));
            has_subsec = true;
        }
    }
    // Times past the end of a minute or day roll over: 2020_01_01_24_00_00 becomes midnight of 2
    // January. With fields of at most 10^9 the sum stays below 3.7 * 10^12 seconds, so its
    // microseconds still fit in 64 bits.
    const std::int64_t seconds = time_fields[0] * 3600 + time_fields[1] * 60 + time_fields[2];
    try {
        return {date->plus_microseconds(seconds * 1000000 + fraction_micros), has_subsec};
    } catch (const std::overflow_error&) {
        // Translated so that callers need to catch one type only.
        throw std::invalid_argument("\"" + text + "\" is not a valid date and time");
    }
}

// Adds up degrees, minutes and seconds: 40/1, 30/1, 36/1 with N gives 40 + 0.5 + 0.01 = 40.51, and
// with S -40.51. Values after the third are ignored.
std::optional<double> gps_to_decimal(const std::vector<TagNumber>& values, const std::string& reference) {
    if (values.size() < 3)
        throw std::invalid_argument("degrees, minutes and seconds need 3 values, not " +
                                    std::to_string(values.size()));
    double parts[3];
    for (size_t i = 0; i < 3; ++i) {
        const auto* rational = std::get_if<Rational>(&values[i]);
        if (rational == nullptr) throw std::invalid_argument("degrees, minutes and seconds must be rationals");
        // Cameras that put the fraction in the minutes write the seconds as 0/0: a zero denominator in
        // the minutes or seconds stands for 0. Without the degrees there is no coordinate.
        if (rational->denominator == 0) {
            if (i == 0) return std::nullopt;
            parts[i] = 0.0;
        } else {
            parts[i] = eval_frac(*rational);
        }
    }
    // The reference is searched for inside "NE", so N, E and also an empty text give plus, and
    // other texts such as S or W give minus.
    const double sign = std::string_view("NE").find(reference) != std::string_view::npos ? 1.0 : -1.0;
    return sign * (parts[0] + parts[1] / 60.0 + parts[2] / 3600.0);
}

// The order is the order of preference in extract_capture_time. The list is built on the first
// call and lives until the program ends, so the reference may be kept.
const std::vector<std::string>& exif_datetime_fields() {
    static const std::vector<std::string> fields = {"EXIF DateTimeOriginal",
                                                    "Image DateTimeOriginal",
                                                    "EXIF DateTimeDigitized",
                                                    "Image DateTimeDigitized",
                                                    "EXIF DateTime",
                                                    "Image DateTime",
                                                    "GPS GPSDate",
                                                    "EXIF GPS GPSDate",
                                                    "EXIF DateTimeModified"};
    return fields;
}

// extract_capture_time compares against these two names literally, so a change here has to be
// repeated there and in the list above.
const std::vector<std::string>& exif_gps_date_fields() {
    static const std::vector<std::string> fields = {"GPS GPSDate", "EXIF GPS GPSDate"};
    return fields;
}

ExifRead::ExifRead(const std::string& filename) : filename_(filename) {
    // Called before the read so that the setting is already in place when the tags are loaded.
    mute_exif_library();
    // Every failure of the file or of the library, whatever its type, is this file's EXIF error.
    try {
        tags_ = read_exif_tags(filename, skipped_entries_);
    } catch (const std::exception& error) {
        throw ExifError("cannot read the EXIF data of " + filename + ": " + error.what());
    }
}

// Does not return. The callers count on this: they use a pointer or optional right after the check
// that calls fail.
void ExifRead::fail(const std::string& what) const { throw ExifError(filename_ + ": " + what); }

// The first name present in the map decides, even if a later one would be easier to read: a tag of
// the wrong kind fails and the search does not go on. The name in the result is empty exactly when
// the default was used, which is how callers tell a default from an equal stored value.
std::pair<ExifRead::FieldValue, std::optional<std::string>> ExifRead::_extract_alternative_fields(
    const std::vector<std::string>& names, FieldValue default_value, Kind kind) const {
    for (const std::string& name : names) {
        const auto found = tags_.find(name);
        if (found == tags_.end()) continue;
        const TagValues& values = found->second;
        // Text never fails, since numbers are written out as text.
        if (kind == Kind::Text) return {values_text(values), name};
        const auto* numbers = std::get_if<std::vector<TagNumber>>(&values);
        if (kind == Kind::Double) {
            // Only the first value counts, and it must be a rational; a whole number or a text is
            // refused.
            const Rational* rational =
                numbers && !numbers->empty() ? std::get_if<Rational>(&numbers->front()) : nullptr;
            if (rational == nullptr) fail(name + " is not a rational number");
            return {eval_frac(*rational), name};
        }
        std::optional<std::int64_t> integer;
        if (numbers == nullptr) {
            integer = parse_integer_text(std::get<std::string>(values));
        } else if (!numbers->empty()) {
            const TagNumber& first = numbers->front();
            if (const auto* i = std::get_if<std::int64_t>(&first)) {
                integer = *i;
            } else if (const auto* r = std::get_if<Rational>(&first)) {
                // Integer division drops the fraction, so 7/2 gives 3. With a zero denominator the
                // result stays empty and fails below.
                if (r->denominator != 0) integer = r->numerator / r->denominator;
            } else if (const double d = std::get<double>(first); std::abs(d) < 9e18) {
                // The bound of 9e18 is below the largest 64-bit integer, about 9.22e18, and NaN
                // does not pass the comparison, so the cast is defined.
                integer = static_cast<std::int64_t>(d);
            }
        }
        if (!integer) fail(name + " \"" + values_text(values) + "\" is not an integer");
        return {*integer, name};
    }
    return {std::move(default_value), std::nullopt};
}

double ExifRead::first_double(const std::vector<std::string>& names, double default_value, bool* found) const {
    // A rational with a zero denominator holds no value: such a tag counts as absent.
    std::vector<std::string> readable;
    for (const std::string& name : names) {
        const auto tag = tags_.find(name);
        const auto* numbers = tag == tags_.end() ? nullptr : std::get_if<std::vector<TagNumber>>(&tag->second);
        const Rational* first = numbers && !numbers->empty() ? std::get_if<Rational>(&numbers->front()) : nullptr;
        // Only a leading rational with a zero denominator removes a name. Absent tags are kept
        // because the lookup skips them, and tags of another kind are kept so that the lookup
        // reports them. With GPSImgDirection 0/0 and GPSTrack 90/1 the result is 90.
        if (first == nullptr || first->denominator != 0) readable.push_back(name);
    }
    auto [value, name] = _extract_alternative_fields(readable, default_value, Kind::Double);
    if (found) *found = name.has_value();
    return std::get<double>(value);
}

// A tag that is present but empty counts as found and gives an empty text, not the default.
std::string ExifRead::first_text(const std::vector<std::string>& names, const std::string& default_value) const {
    return std::get<std::string>(_extract_alternative_fields(names, default_value, Kind::Text).first);
}

// Uses the first date tag present; a GPS date is passed on to extract_gps_time, and with no date
// tag at all the file name is tried. An unreadable tag is an error and does not lead to the file
// name.
std::optional<DateTime> ExifRead::extract_capture_time() const {
    auto [value, name] = _extract_alternative_fields(exif_datetime_fields(), std::monostate{}, Kind::Text);
    if (name && (*name == "GPS GPSDate" || *name == "EXIF GPS GPSDate")) return extract_gps_time();
    if (!name) {
        // Without a separator find_last_of returns npos, and adding 1 wraps to 0, so the whole
        // name is kept.
        std::string base = filename_.substr(filename_.find_last_of("/\\") + 1);
        // Cuts off the last four characters, the length of ".jpg"; a shorter name becomes empty
        // instead of underflowing the length.
        base = base.size() >= 4 ? base.substr(0, base.size() - 4) : std::string();
        // A name that does not fit the format gives an empty result, not an error.
        return DateTime::try_strptime(base + "000", CAPTURE_TIME_FORMAT);
    }

    const std::string& text = std::get<std::string>(value);
    std::string normalised;
    std::string piece;
    // Keeps a piece only if it is made of digits, and drops it whole otherwise. "2018:06:13
    // 14:05:09.25" becomes "2018_06_13_14_05_09_25", the form format_time splits again.
    auto keep_piece = [&] {
        if (!piece.empty() && all_ascii_digits(piece)) normalised += (normalised.empty() ? "" : "_") + piece;
        piece.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == ':' || c == '.' || c == '-' || c == ',' || c == '_')
            keep_piece();
        else
            piece += c;
    }
    // The last piece has no separator after it, so it is added here; without this the seconds or
    // the fraction would be lost.
    keep_piece();

    DateTime capture_time;
    bool has_subsec = false;
    try {
        std::tie(capture_time, has_subsec) = format_time(normalised);
    } catch (const std::invalid_argument& error) {
        fail("the capture time \"" + text + "\" of " + *name + " cannot be read: " + error.what());
    }
    // A fraction already in the text wins: the "0" adds nothing, so the sub-second tag is not
    // counted on top of it.
    const std::string subsec = has_subsec ? "0" : std::string(strip(extract_subsec()));
    if (!all_ascii_digits(subsec)) fail("the sub-second time \"" + subsec + "\" is not a number");
    if (subsec.empty()) return capture_time;
    try {
        // The tag's digits are decimals as well: "25" adds 0.25 s.
        return capture_time.plus_seconds(std::strtod(("0." + subsec).c_str(), nullptr));
    } catch (const std::overflow_error& error) {
        fail("the capture time " + capture_time.str() + " cannot take its sub-seconds: " + error.what());
    }
}

// Combines the GPS date with the GPS time stamp. If either tag is missing there is no time,
// whereas a tag that is present but malformed raises an error.
std::optional<DateTime> ExifRead::extract_gps_time() const {
    const auto date_tag = tags_.find("GPS GPSDate");
    const auto stamp_tag = tags_.find("GPS GPSTimeStamp");
    if (date_tag == tags_.end() || stamp_tag == tags_.end()) return std::nullopt;

    const std::string date = values_text(date_tag->second);
    std::vector<std::int64_t> ymd;
    size_t start = 0;
    while (true) {
        const size_t end = date.find(':', start);
        // Blanks around a number are accepted, but an empty part, as in "2020::01", is not.
        const auto number =
            parse_integer_text(std::string_view(date).substr(start, end == std::string::npos ? end : end - start));
        if (!number) fail("the GPS date \"" + date + "\" is not a date");
        ymd.push_back(*number);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (ymd.size() != 3) fail("the GPS date \"" + date + "\" is not a date");
    // A zero year, month or day, as in "0000:00:00", is treated as no time given instead of an
    // error.
    if (ymd[0] == 0 || ymd[1] == 0 || ymd[2] == 0) return std::nullopt;

    const auto* stamp = std::get_if<std::vector<TagNumber>>(&stamp_tag->second);
    double hms[3];
    for (size_t i = 0; i < 3; ++i) {
        const Rational* rational = stamp && stamp->size() > i ? std::get_if<Rational>(&(*stamp)[i]) : nullptr;
        if (rational == nullptr) fail("the GPS time stamp needs three rationals");
        hms[i] = eval_frac(*rational);
    }
    // Fractions of the hour and minute are dropped here; that of the second is put back below, so
    // 27.5 gives 27 and 500000 microseconds.
    const auto hour = truncate_to_int(hms[0]), minute = truncate_to_int(hms[1]), second = truncate_to_int(hms[2]);
    auto in_int = [](std::int64_t v) {
        return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
    };
    const auto invalid = [&](const std::string& reason) {
        return "the GPS date \"" + date + "\" and time " + format_double(hms[0]) + ":" + format_double(hms[1]) +
               ":" + format_double(hms[2]) + " are not a valid time: " + reason;
    };
    // This check must come before the casts to int below, which would otherwise silently change a
    // number that is too large.
    if (!hour || !minute || !second || !in_int(ymd[0]) || !in_int(ymd[1]) || !in_int(ymd[2]))
        fail(invalid("a field is out of range"));
    try {
        const double fraction = floor_mod(hms[2], 1.0);
        const DateTime time(static_cast<int>(ymd[0]), static_cast<int>(ymd[1]), static_cast<int>(ymd[2]), *hour,
                            *minute, *second);
        return time.plus_microseconds(static_cast<std::int64_t>(fraction * 1000000));
    } catch (const std::invalid_argument& error) {
        fail(invalid(error.what()));
    } catch (const std::overflow_error& error) {
        fail(invalid(error.what()));
    }
}

std::string ExifRead::extract_subsec() const { return first_text(SUBSEC_FIELDS, ""); }

// Returns longitude first, without checking the ranges. Both tags must come from the same group,
// so a latitude from one is never paired with a longitude from the other.
std::pair<std::optional<double>, std::optional<double>> ExifRead::unchecked_lon_lat() const {
    for (const std::string prefix : {"GPS ", "EXIF GPS "}) {
        const auto lat = tags_.find(prefix + "GPSLatitude");
        const auto lon = tags_.find(prefix + "GPSLongitude");
        if (lat == tags_.end() || lon == tags_.end()) continue;
        auto coordinate = [&](const TagMap::const_iterator& tag, const std::string& ref_name) {
            const auto ref = tags_.find(ref_name);
            // Without its reference the sign of a coordinate is unknown, so this is an error and
            // not a case for a default.
            if (ref == tags_.end()) fail(tag->first + " has no " + ref_name);
            const auto* values = std::get_if<std::vector<TagNumber>>(&tag->second);
            if (values == nullptr) fail(tag->first + " is a text, not degrees, minutes and seconds");
            try {
                return gps_to_decimal(*values, values_text(ref->second));
            } catch (const std::invalid_argument& error) {
                fail(tag->first + ": " + error.what());
            }
        };
        const std::optional<double> latitude = coordinate(lat, prefix + "GPSLatitudeRef");
        const std::optional<double> longitude = coordinate(lon, prefix + "GPSLongitudeRef");
        // Degrees with a zero denominator end the search; the second group is not tried after
        // that.
        if (!latitude || !longitude) break;
        return {longitude, latitude};
    }
    return {std::nullopt, std::nullopt};
}

// A position out of range looks the same as a missing one here; position_problem tells them apart.
// Note that the pair holds longitude first while valid_position takes latitude first.
std::pair<std::optional<double>, std::optional<double>> ExifRead::extract_lon_lat() const {
    const auto [lon, lat] = unchecked_lon_lat();
    if (!lat || !lon || !valid_position(*lat, *lon)) return {std::nullopt, std::nullopt};
    return {lon, lat};
}

// An empty result means either a valid position or none at all.
std::optional<std::string> ExifRead::position_problem() const {
    const auto [lon, lat] = unchecked_lon_lat();
    if (!lat || !lon || valid_position(*lat, *lon)) return std::nullopt;
    return "the position " + format_double(*lat) + ", " + format_double(*lon) +
           " is outside the latitudes -90 to 90 or the longitudes -180 to 180";
}

Number ExifRead::extract_altitude() const {
    bool found = false;
    const double altitude = first_double(ALTITUDE_FIELDS, 0.0, &found);
    // The reference is read and checked even if there is no altitude, so a bad one fails in both
    // cases. Without the tag it counts as 0.
    const auto [ref_value, ref_name] =
        _extract_alternative_fields(ALTITUDE_REF_FIELDS, std::int64_t{0}, Kind::Integer);
    const std::int64_t ref = std::get<std::int64_t>(ref_value);
    if (ref != 0 && ref != 1) fail("the altitude reference " + std::to_string(ref) + " is neither 0 nor 1");
    // Reference 1 means below sea level: 1234/10 with it gives -123.4.
    const int sign = ref == 0 ? 1 : -1;
    if (!found) return Number(0);
    return Number(altitude * sign);
}

std::optional<double> ExifRead::extract_direction() const {
    bool found = false;
    const double direction = first_double(DIRECTION_FIELDS, 0.0, &found);
    // Absence must not be reported as the default 0.0, which is a direction in its own right.
    if (!found) return std::nullopt;
    return normalize_bearing(direction, true);
}

std::string ExifRead::extract_make() const { return first_text({"EXIF LensMake", "Image Make"}, "none"); }

std::string ExifRead::extract_model() const { return first_text({"EXIF LensModel", "Image Model"}, "none"); }

int ExifRead::extract_orientation() const {
    const auto value = std::get<std::int64_t>(
        _extract_alternative_fields({"Image Orientation"}, std::int64_t{1}, Kind::Integer).first);
    // Numbers outside 1 to 8 fall back to 1, the same as a missing tag, but a value that is no
    // integer has already failed in the lookup.
    return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
}

// The default is an empty JSON object, so a reader can parse the result without a special case.
std::string ExifRead::extract_image_history() const { return first_text({"Image Tag 0x9213"}, "{}"); }

std::string ExifRead::extract_image_description() const { return first_text({"Image ImageDescription"}, "{}"); }

bool ExifRead::vorlane_tag_exists() const {
    const auto tag = tags_.find("Image ImageDescription");
    // The qualified name is needed because the method hides the free function of the same name.
    return tag != tags_.end() && vorlane::vorlane_tag_exists(values_text(tag->second));
}

// For a JPEG this looks up the single description entry and avoids loading the whole tag map. No
// EXIF block or no such entry gives "{}", the same default as extract_image_description.
std::string read_image_description(const std::string& filename) {
    try {
        const ImageFileStart start = read_image_file_start(filename);
        if (start.is_jpeg) {
            const std::string_view block = jpeg_exif_data(start.bytes, start.header);
            if (block.empty()) return "{}";
            PrimaryEntry entry = primary_entry(readable_exif(block).tiff, 0x010E);
            if (entry.kind == PrimaryEntry::Kind::absent) return "{}";
            if (entry.kind == PrimaryEntry::Kind::text) return std::move(entry.text);
        }
    } catch (const std::exception& error) {
        // The fallback below stands outside the try block, so its own ExifError is not wrapped a
        // second time.
        throw ExifError("cannot read the EXIF data of " + filename + ": " + error.what());
    }
    // Another kind of file, or a description of another type: the library's reading of the whole data.
    return ExifRead(filename).extract_image_description();
}

// True only if the text is a JSON object in which each required member is present, not null and,
// if a text, not blank. Other values, such as 0 or false, count as present.
bool vorlane_tag_exists(const std::string& description_text) {
    const Json description = parse_json_text(description_text);
    if (!description.is_object()) return false;
    for (const std::string_view key : UPLOAD_REQUIRED_MEMBERS) {
        const auto member = description.find(std::string(key));
        if (member == description.end() || member->is_null()) return false;
        // Unicode spaces count as blank too, so a member holding just a no-break space is treated
        // as missing.
        if (member->is_string() && is_blank(member->get_ref<const std::string&>())) return false;
    }
    return true;
}

}  // namespace vorlane
