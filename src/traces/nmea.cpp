#include "traces/nmea.hpp"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/console.hpp"
#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/local_time.hpp"
#include "base/text.hpp"
#include "traces/gps_text.hpp"

namespace vorlane {
namespace {

using gps_text::digits_value;
using gps_text::fraction_microseconds;
using gps_text::parse_number;
using gps_text::trim_xml;

// The fields of a sentence, the address ("GPGGA") first, after its checksum (when it has one) is checked.
std::vector<std::string_view> sentence_fields(std::string_view sentence, std::string_view type,
                                              size_t fields_needed, size_t standard_fields) {
    sentence = trim_xml(sentence);
    if (sentence.empty() || sentence.front() != '$') throw NmeaError("a sentence starts with $");
    std::string_view body = sentence.substr(1);
    bool has_checksum = false;
    if (const size_t star = body.find('*'); star != std::string_view::npos) {
        const std::string_view hex = body.substr(star + 1);
        unsigned expected = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), expected, 16);
        if (hex.size() != 2 || error != std::errc() || end != hex.data() + hex.size())
            throw NmeaError("the checksum \"" + std::string(hex) + "\" is not two hexadecimal digits");
        body = body.substr(0, star);
        unsigned actual = 0;
        for (char c : body) actual ^= static_cast<unsigned char>(c);
        if (actual != expected) throw NmeaChecksumError("checksum mismatch");
        has_checksum = true;
    }
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = body.find(',', start);
        fields.push_back(
            body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::string_view address = fields.front();
    if (address.size() != 5 || address.substr(2) != type)
        throw NmeaError("not a " + std::string(type) + " sentence");
    // Without a checksum, only the full field count tells a whole sentence from a cut one.
    if (fields.size() < (has_checksum ? fields_needed : standard_fields))
        throw NmeaError("the sentence is truncated");
    return fields;
}

// hhmmss with an optional fraction, as microseconds since midnight.
std::int64_t parse_time_of_day(std::string_view text) {
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.size() != 6 || !all_ascii_digits(whole) || !all_ascii_digits(fraction) ||
        (dot != std::string_view::npos && fraction.empty()))
        throw NmeaError("\"" + std::string(text) + "\" is not a time of day");
    const int hours = digits_value(whole.substr(0, 2));
    const int minutes = digits_value(whole.substr(2, 2));
    const int seconds = digits_value(whole.substr(4, 2));
    if (hours > 23 || minutes > 59 || seconds > 59)
        throw NmeaError("\"" + std::string(text) + "\" is not a time of day");
    return (hours * 3600 + minutes * 60 + seconds) * MICROSECONDS_PER_SECOND + fraction_microseconds(fraction);
}

// ddmm.mmmm (degree_digits 2) or dddmm.mmmm (3) and its hemisphere, as signed decimal degrees.
std::optional<double> parse_coordinate(std::string_view value, std::string_view hemisphere, size_t degree_digits,
                                       const char* positive, const char* negative, double limit) {
    if (value.empty()) return std::nullopt;
    const std::string_view degrees = value.substr(0, degree_digits);
    const std::string_view minutes_text = value.substr(std::min(degree_digits, value.size()));
    const bool minutes_shape = minutes_text.size() >= 2 && all_ascii_digits(minutes_text.substr(0, 2)) &&
                               (minutes_text.size() == 2 || minutes_text[2] == '.');
    // A plain number, -1 when there is none (GCC 12 takes an optional made by a conditional for
    // uninitialized).
    const double minutes = minutes_shape ? parse_number(minutes_text).value_or(-1.0) : -1.0;
    if (degrees.size() != degree_digits || !all_ascii_digits(degrees) || !(minutes >= 0.0 && minutes < 60.0))
        throw NmeaError("\"" + std::string(value) + "\" is not a latitude or longitude");
    double result = digits_value(degrees) + minutes / 60;
    if (result > limit) throw NmeaError("\"" + std::string(value) + "\" is out of range");
    if (hemisphere == negative)
        result = -result;
    else if (hemisphere != positive)
        throw NmeaError("\"" + std::string(hemisphere) + "\" is not a hemisphere");
    return result;
}

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Where the text holds a talker (two capital letters: "GP", "GN", "GL", ...) followed by the sentence type,
// as in "GNRMC"; npos when it holds none.
size_t find_talker_and_type(std::string_view text, std::string_view type) {
    for (size_t at = text.find(type, 2); at != std::string_view::npos; at = text.find(type, at + 1))
        if (is_upper(text[at - 2]) && is_upper(text[at - 1])) return at - 2;
    return std::string_view::npos;
}

// A line that holds a sentence of the type from any talker: "$GPGGA", "$GNGGA", ...
bool mentions_sentence(std::string_view line, std::string_view type) {
    for (size_t at = line.find('$'); at != std::string_view::npos; at = line.find('$', at + 1))
        if (find_talker_and_type(line.substr(at + 1, 2 + type.size()), type) == 0) return true;
    return false;
}

// The talker of a line that is a sentence of the type ("GN" of "$GNGGA,..."), blanks before it allowed.
std::optional<std::string_view> talker_of(std::string_view line, std::string_view type) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '$') return std::nullopt;
    const std::string_view address = line.substr(first + 1, 2 + type.size());
    if (find_talker_and_type(address, type) != 0) return std::nullopt;
    return address.substr(0, 2);
}

std::optional<RmcSentence> dated_rmc(std::string_view line) {
    if (!talker_of(line, "RMC")) return std::nullopt;
    try {
        RmcSentence rmc = parse_rmc(trim_xml(line));
        if (rmc.date) return rmc;
    } catch (const NmeaError&) {
        // A broken RMC line dates nothing, as one without a date.
    }
    return std::nullopt;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> text_lines(const std::string& text) {
    std::vector<std::string_view> lines;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The date of the first dated RMC line, for the GGA lines that come before any.
std::optional<DateTime> first_rmc_date(const std::vector<std::string_view>& lines) {
    for (std::string_view line : lines) {
        if (!is_rmc_line(line)) continue;
        if (const auto rmc = dated_rmc(line)) return rmc->date;
    }
    return std::nullopt;
}

// The dated positions of an NMEA log, in file order, and how many lines were left out.
struct NmeaPositions {
    GpsTrace points;
    std::size_t left_out = 0;  // RMC or GGA lines that do not parse or hold no position
    std::size_t undated = 0;   // positions of a log without any dated RMC line
};

NmeaPositions read_nmea_positions(const std::vector<std::string_view>& lines, bool local_time) {
    NmeaPositions out;
    std::optional<DateTime> date = first_rmc_date(lines);
    // The talker and UTC time of the last position taken: multi-GNSS receivers may report one fix under
    // several talkers ("$GPGGA" and "$GLGGA" of one second), and one point per fix is enough.
    std::string_view last_talker;
    std::optional<DateTime> last_time;
    for (std::string_view line : lines) {
        if (is_rmc_line(line)) {
            if (const auto rmc = dated_rmc(line))
                date = rmc->date;
            else
                ++out.left_out;
            continue;
        }
        if (!is_gga_line(line)) continue;
        const std::optional<std::string_view> talker = talker_of(line, "GGA");
        std::optional<GgaSentence> gga;
        if (talker) {
            try {
                gga = parse_gga(trim_xml(line));
            } catch (const NmeaError&) {
                // Counted below among the lines left out.
            }
        }
        // Receivers without a fix write all-zero coordinates; a real position at exactly 0, 0 is unlikely.
        if (!gga || !gga->lat || (*gga->lat == 0.0 && *gga->lon == 0.0)) {
            ++out.left_out;
        } else if (!date) {
            ++out.undated;
        } else {
            const DateTime time = date->plus_microseconds(gga->time_of_day);
            if (time == last_time && *talker != last_talker) continue;
            last_talker = *talker;
            last_time = time;
            out.points.push_back(
                {local_time ? utc_to_localtime(time) : time, *gga->lat, *gga->lon, gga->altitude});
        }
    }
    return out;
}

}  // namespace

GgaSentence parse_gga(std::string_view sentence) {
    const auto fields = sentence_fields(sentence, "GGA", 10, 15);
    GgaSentence gga;
    if (fields[1].empty()) throw NmeaError("the sentence has no time");
    gga.time_of_day = parse_time_of_day(fields[1]);
    gga.lat = parse_coordinate(fields[2], fields[3], 2, "N", "S", 90.0);
    gga.lon = parse_coordinate(fields[4], fields[5], 3, "E", "W", 180.0);
    if (gga.lat.has_value() != gga.lon.has_value()) throw NmeaError("the sentence has half a position");
    if (!fields[6].empty()) {
        if (fields[6].size() > 2 || !all_ascii_digits(fields[6]))
            throw NmeaError("\"" + std::string(fields[6]) + "\" is not a fix quality");
        gga.fix_quality = digits_value(fields[6]);
    }
    if (!fields[9].empty()) {
        gga.altitude = parse_number(fields[9]);
        if (!gga.altitude) throw NmeaError("\"" + std::string(fields[9]) + "\" is not an altitude");
    }
    return gga;
}

RmcSentence parse_rmc(std::string_view sentence) {
    const auto fields = sentence_fields(sentence, "RMC", 10, 12);
    RmcSentence rmc;
    rmc.valid = fields[2] == "A";
    const std::string_view date = fields[9];
    if (date.empty()) return rmc;
    if (date.size() != 6 || !all_ascii_digits(date))
        throw NmeaError("\"" + std::string(date) + "\" is not a date");
    const int yy = digits_value(date.substr(4, 2));
    try {
        rmc.date = DateTime(yy <= 68 ? 2000 + yy : 1900 + yy, digits_value(date.substr(2, 2)),
                            digits_value(date.substr(0, 2)));
    } catch (const std::invalid_argument&) {
        throw NmeaError("\"" + std::string(date) + "\" is not a date");
    }
    return rmc;
}

bool is_rmc_line(std::string_view line) { return find_talker_and_type(line, "RMC") != std::string_view::npos; }

bool is_gga_line(std::string_view line) { return mentions_sentence(line, "GGA"); }

GpsTrace get_lat_lon_time_from_nmea(const std::string& nmea_file, bool local_time) {
    std::string text;
    try {
        text = read_file(nmea_file);
    } catch (const std::runtime_error& error) {
        throw std::runtime_error("Error, NMEA log " + nmea_file + " cannot be read: " + error.what());
    }
    NmeaPositions positions = read_nmea_positions(text_lines(text), local_time);
    if (positions.left_out > 0)
        Message() << "Warning, " << positions.left_out << " RMC or GGA lines of the NMEA log " << nmea_file
                  << " cannot be read or hold no position, and are left out.";
    if (positions.undated > 0)
        Message() << "Warning, the NMEA log " << nmea_file << " has no RMC sentence with a date, so its "
                  << positions.undated << " positions cannot be dated and are left out.";
    sort_trace(positions.points);
    return positions.points;
}

}  // namespace vorlane
