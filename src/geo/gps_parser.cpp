/*
 * Turns GPX files and NMEA logs into time-sorted traces of dated positions, in UTC or converted to
 * local time. A GPX file is loaded as a whole XML tree and a malformed number or time in it stops
 * the read, while points lacking a time or out of range are counted and dropped. An NMEA log is
 * split into lines, where RMC sentences supply the date and GGA sentences the time of day and
 * position; a line that fails to parse is only counted. The NMEA helpers pass around views into
 * the log's text, so that text has to outlive them.
 */
#include "geo/gps_parser.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <pugixml.hpp>
#include <tuple>

#include "base/console.hpp"
#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "base/number.hpp"
#include "base/text.hpp"

namespace vorlane {
namespace {

constexpr std::int64_t MICROSECONDS_PER_SECOND = 1000000;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// True for an empty text as well, so callers that need digits to be present check the length too.
bool all_digits(std::string_view text) { return std::all_of(text.begin(), text.end(), is_digit); }

// XML's white space; NMEA lines are trimmed alike.
constexpr std::string_view XML_WHITE_SPACE = " \t\r\n";

std::string_view trim_xml(std::string_view text) { return trim(text, XML_WHITE_SPACE); }

// Neither the characters nor overflow are checked: callers pass only digits they have tested, at
// most six of them. An empty text gives 0, which the zone "+02" without minutes relies on.
int digits_value(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// Up to six digits of a decimal fraction as microseconds; further digits are dropped.
std::int64_t fraction_microseconds(std::string_view digits) {
    // The digits are padded on the right, because their place after the point counts: "25" becomes
    // "250000", a quarter of a second, and "1234567" becomes 123456. No digits give 0.
    std::string six(digits.substr(0, 6));
    six.append(6 - six.size(), '0');
    return digits_value(six);
}

// A finite decimal number taking the whole text (an optional sign, no blanks), else absent.
std::optional<double> parse_number(std::string_view text) {
    // The finiteness test keeps infinities and NaN out of coordinates and elevations, where they
    // would upset comparisons and sorting.
    const auto value = parse_real(text);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

// --- GPX ---

// An xsd:dateTime as UTC: "2011-07-02T17:47:25.2Z", "...+02:00", or without a zone (taken as UTC).
std::optional<DateTime> parse_gpx_time(std::string_view text) {
    text = trim_xml(text);
    // 19 is the length of "2011-07-02T17:47:25". With at least that many characters, the fixed
    // positions read below all exist.
    if (text.size() < 19) return std::nullopt;
    const auto field = [&](size_t at, size_t length) { return text.substr(at, length); };
    constexpr std::pair<size_t, size_t> NUMBERS[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    // Digits are tested before any value is computed, since digits_value would turn other
    // characters into nonsense numbers.
    for (const auto& [at, length] : NUMBERS)
        if (!all_digits(field(at, length))) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    std::string_view rest = text.substr(19);
    std::int64_t micros = 0;
    if (!rest.empty() && rest.front() == '.') {
        // Counts the dot and the digits after it; a dot without digits is refused.
        size_t n = 1;
        while (n < rest.size() && is_digit(rest[n])) ++n;
        if (n == 1) return std::nullopt;
        micros = fraction_microseconds(rest.substr(1, n - 1));
        rest.remove_prefix(n);
    }
    std::int64_t offset_minutes = 0;
    if (rest == "Z" || rest == "z") {
        rest = {};
    } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        const int sign = rest.front() == '-' ? -1 : 1;
        // Accepted after the sign are "02:00", "0200" and "02"; any other length, or five
        // characters without the colon, makes the whole time unreadable.
        std::string_view zone = rest.substr(1);
        std::string_view hours = zone.substr(0, 2);
        std::string_view minutes;
        if (zone.size() == 5 && zone[2] == ':')
            minutes = zone.substr(3);
        else if (zone.size() == 4)
            minutes = zone.substr(2);
        else if (zone.size() != 2)
            return std::nullopt;
        if (!all_digits(hours) || !all_digits(minutes) || hours.size() != 2) return std::nullopt;
        offset_minutes = sign * (digits_value(hours) * 60 + digits_value(minutes));
        if (digits_value(hours) > 23 || digits_value(minutes) > 59) return std::nullopt;
        rest = {};
    }
    // Whatever was not consumed as a fraction or a zone is trailing text and makes the time
    // invalid.
    if (!rest.empty()) return std::nullopt;
    try {
        const DateTime local(digits_value(field(0, 4)), digits_value(field(5, 2)), digits_value(field(8, 2)),
                             digits_value(field(11, 2)), digits_value(field(14, 2)), digits_value(field(17, 2)));
        // The zone is subtracted because local time is UTC plus the offset:
        // "2011-07-02T00:30:00+02:00" has an offset of 120 minutes and becomes 22:30 on 1 July.
        // Doing it on the finished DateTime lets the shift cross days, months and years.
        return local.plus_microseconds(micros - offset_minutes * 60 * MICROSECONDS_PER_SECOND);
    } catch (const std::invalid_argument&) {  // no such date
        return std::nullopt;
    } catch (const std::overflow_error&) {  // shifted out of the calendar
        return std::nullopt;
    }
}

// The element name without a namespace prefix, so that "gpx:trkpt" is read like "trkpt".
std::string_view local_name(const pugi::xml_node& node) {
    const std::string_view name = node.name();
    const size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// Visits direct children only, in document order, and passes over comments and text nodes.
template <typename Visit>
void for_each_child(const pugi::xml_node& parent, std::string_view name, Visit visit) {
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name) visit(child);
}

// Without a match the returned node is a null one, which tests false and whose text reads as empty
// in pugixml.
pugi::xml_node first_child(const pugi::xml_node& parent, std::string_view name) {
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    return {};
}

// Reads one GPX file into a trace. Each point goes through add(), which stores it, counts it as
// left out or ends the read through fail(). The counters span the whole file, so read() is meant
// to be called once per object.
class GpxReader {
public:
    GpxReader(const std::string& file, bool local_time) : file_(file), local_time_(local_time) {}

    GpsTrace read() {
        std::string text;
        try {
            text = read_file(file_);
        } catch (const std::runtime_error& error) {
            // The plain file error is rethrown through fail(), so that unreadable files and bad
            // contents are reported in the same form.
            fail(error.what());
        }
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
        if (!parsed)
            fail(std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
                 std::to_string(parsed.offset) + ")");
        const pugi::xml_node root = document.document_element();
        if (local_name(root) != "gpx")
            fail("it is not a GPX file (its root element is <" + std::string(root.name()) + ">)");

        // The points of all tracks and segments run into one list, and gaps between segments are
        // not marked. Waypoints follow below; other elements of the root, such as routes, are not
        // visited.
        for_each_child(root, "trk", [&](const pugi::xml_node& track) {
            for_each_child(track, "trkseg", [&](const pugi::xml_node& segment) {
                for_each_child(segment, "trkpt", [&](const pugi::xml_node& point) { add(point); });
            });
        });
        for_each_child(root, "wpt", [&](const pugi::xml_node& waypoint) { add(waypoint); });

        if (without_time_ > 0)
            Message() << "Warning, " << without_time_ << " points of the GPX file " << file_
                      << " have no time and are left out.";
        if (out_of_range_ > 0)
            Message() << "Warning, " << out_of_range_ << " points of the GPX file " << file_
                      << " lie outside the latitudes -90 to 90 or the longitudes -180 to 180 and are left out.";
        sort_trace(points_);
        // Moves the points out of the reader, which leaves nothing reliable in it for a second
        // call.
        return std::move(points_);
    }

private:
    // Being noreturn, it lets callers use a value right after the check that calls it.
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("Error, GPX file " + file_ + " cannot be read: " + why);
    }

    double coordinate(const pugi::xml_node& point, const char* name, const char* meaning) const {
        const pugi::xml_attribute attribute = point.attribute(name);
        const auto value = parse_number(trim_xml(attribute.value()));
        // pugixml gives an empty string for a missing attribute, so absence is tested first to
        // keep it apart from a value that is no number.
        if (!attribute) fail("point " + std::to_string(seen_) + " has no " + meaning);
        if (!value)
            fail("point " + std::to_string(seen_) + " has the " + meaning + " \"" + attribute.value() +
                 "\", not a number");
        return *value;
    }

    // The order of the checks decides the outcome. A point out of range is dropped before its
    // elevation and time are looked at, while a bad elevation stops the read even if the point has
    // no time. A dropped point raises just one of the two counters.
    void add(const pugi::xml_node& point) {
        // Counted before anything can fail, so messages number points from 1, with track points
        // first and waypoints after them.
        ++seen_;
        GeotagPoint out;
        out.lat = coordinate(point, "lat", "latitude");
        out.lon = coordinate(point, "lon", "longitude");
        if (!valid_position(out.lat, out.lon)) {
            ++out_of_range_;
            return;
        }
        if (const pugi::xml_node ele = first_child(point, "ele")) {
            const std::string_view text = trim_xml(ele.text().get());
            // An empty elevation element is treated like a missing one; only text that is no
            // number is an error.
            if (!text.empty()) {
                out.ele = parse_number(text);
                if (!out.ele)
                    fail("point " + std::to_string(seen_) + " has the elevation \"" + std::string(text) +
                         "\", not a number");
            }
        }
        const pugi::xml_node time = first_child(point, "time");
        if (!time || trim_xml(time.text().get()).empty()) {
            ++without_time_;
            return;
        }
        // A time that is present but unreadable ends the read, unlike a missing one, which merely
        // drops the point.
        const auto when = parse_gpx_time(time.text().get());
        if (!when)
            fail("point " + std::to_string(seen_) + " has the time \"" + std::string(trim_xml(time.text().get())) +
                 "\", not a date and time");
        out.time = local_time_ ? utc_to_localtime(*when) : *when;
        points_.push_back(out);
    }

    std::string file_;
    bool local_time_;
    GpsTrace points_;
    // Points met so far, including those left out; used as the point number in error messages.
    std::size_t seen_ = 0;
    std::size_t without_time_ = 0;
    std::size_t out_of_range_ = 0;
};

// --- NMEA sentences ---

// The fields of a sentence, the address ("GPGGA") first, after its checksum (when it has one) is checked.
std::vector<std::string_view> sentence_fields(std::string_view sentence, std::string_view type,
                                              size_t fields_needed, size_t standard_fields) {
    // The returned fields are views into the caller's sentence, not copies. The checksum is judged
    // before the address and the field count, so a damaged sentence is reported as a checksum
    // mismatch first.
    sentence = trim_xml(sentence);
    if (sentence.empty() || sentence.front() != '$') throw NmeaError("a sentence starts with $");
    std::string_view body = sentence.substr(1);
    bool has_checksum = false;
    if (const size_t star = body.find('*'); star != std::string_view::npos) {
        const std::string_view hex = body.substr(star + 1);
        unsigned expected = 0;
        const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), expected, 16);
        // from_chars stops at the first character that is no hexadecimal digit and would accept
        // "5" or "5x", hence the tests of length and end.
        if (hex.size() != 2 || error != std::errc() || end != hex.data() + hex.size())
            throw NmeaError("the checksum \"" + std::string(hex) + "\" is not two hexadecimal digits");
        body = body.substr(0, star);
        unsigned actual = 0;
        // The checksum is the exclusive or of the bytes between $ and *. For the five letters
        // GPGGA alone it is 0x56.
        for (char c : body) actual ^= static_cast<unsigned char>(c);
        if (actual != expected) throw NmeaChecksumError("checksum mismatch");
        has_checksum = true;
    }
    std::vector<std::string_view> fields;
    size_t start = 0;
    // Empty fields are kept, so "a,,b" gives three fields and the fixed field numbers used by the
    // parsers stay right.
    while (true) {
        const size_t comma = body.find(',', start);
        fields.push_back(
            body.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    const std::string_view address = fields.front();
    // Two characters of talker and three of type: the talker may be anything here, only the type
    // has to match.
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
    // A dot must be followed by digits, so "174725." is refused while "174725" and "174725.2"
    // pass.
    if (whole.size() != 6 || !all_digits(whole) || !all_digits(fraction) ||
        (dot != std::string_view::npos && fraction.empty()))
        throw NmeaError("\"" + std::string(text) + "\" is not a time of day");
    const int hours = digits_value(whole.substr(0, 2));
    const int minutes = digits_value(whole.substr(2, 2));
    const int seconds = digits_value(whole.substr(4, 2));
    if (hours > 23 || minutes > 59 || seconds > 59)
        throw NmeaError("\"" + std::string(text) + "\" is not a time of day");
    // For "174725.2" this is 64045 seconds plus 200000 microseconds, 64045200000 in all. The
    // 64-bit constant makes the multiplication 64 bits wide; an int could not hold the result.
    return (hours * 3600 + minutes * 60 + seconds) * MICROSECONDS_PER_SECOND + fraction_microseconds(fraction);
}

// ddmm.mmmm (degree_digits 2) or dddmm.mmmm (3) and its hemisphere, as signed decimal degrees.
std::optional<double> parse_coordinate(std::string_view value, std::string_view hemisphere, size_t degree_digits,
                                       const char* positive, const char* negative, double limit) {
    // An empty value means the receiver had no position; the hemisphere is not looked at then.
    if (value.empty()) return std::nullopt;
    const std::string_view degrees = value.substr(0, degree_digits);
    // The start is capped at the length because substr throws when it lies beyond the end of a
    // short value.
    const std::string_view minutes_text = value.substr(std::min(degree_digits, value.size()));
    // Exactly two digits must stand before the dot. This catches a value with the wrong number of
    // degree digits: "1131.0" read with three leaves "1.0" and is refused.
    const bool minutes_shape = minutes_text.size() >= 2 && all_digits(minutes_text.substr(0, 2)) &&
                               (minutes_text.size() == 2 || minutes_text[2] == '.');
    // A plain number, -1 when there is none (GCC 12 takes an optional made by a conditional for
    // uninitialized).
    const double minutes = minutes_shape ? parse_number(minutes_text).value_or(-1.0) : -1.0;
    if (degrees.size() != degree_digits || !all_digits(degrees) || !(minutes >= 0.0 && minutes < 60.0))
        throw NmeaError("\"" + std::string(value) + "\" is not a latitude or longitude");
    // "4807.038" is 48 degrees and 7.038 minutes, so 48 + 7.038 / 60 = 48.1173.
    double result = digits_value(degrees) + minutes / 60;
    // Tested before the sign is applied, so one limit serves both hemispheres: "9000.0" is
    // accepted as a latitude, "9000.1" is not.
    if (result > limit) throw NmeaError("\"" + std::string(value) + "\" is out of range");
    if (hemisphere == negative)
        result = -result;
    else if (hemisphere != positive)
        throw NmeaError("\"" + std::string(hemisphere) + "\" is not a hemisphere");
    return result;
}

// --- NMEA logs ---

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// Where the text holds a talker (two capital letters: "GP", "GN", "GL", ...) followed by the sentence type,
// as in "GNRMC"; npos when it holds none.
size_t find_talker_and_type(std::string_view text, std::string_view type) {
    // The search starts at 2 so that two characters always precede a match. A match without two
    // capitals before it is skipped and the search goes on.
    for (size_t at = text.find(type, 2); at != std::string_view::npos; at = text.find(type, at + 1))
        if (is_upper(text[at - 2]) && is_upper(text[at - 1])) return at - 2;
    return std::string_view::npos;
}

// A line that holds a sentence of the type from any talker: "$GPGGA", "$GNGGA", ...
bool mentions_sentence(std::string_view line, std::string_view type) {
    // Every $ in the line is tried, so a sentence behind leftover characters of a broken one is
    // still noticed. The cut after the $ is just long enough for talker and type, and result 0
    // means they follow it directly.
    for (size_t at = line.find('$'); at != std::string_view::npos; at = line.find('$', at + 1))
        if (find_talker_and_type(line.substr(at + 1, 2 + type.size()), type) == 0) return true;
    return false;
}

// The talker of a line that is a sentence of the type ("GN" of "$GNGGA,..."), blanks before it allowed.
std::optional<std::string_view> talker_of(std::string_view line, std::string_view type) {
    const size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos || line[first] != '$') return std::nullopt;
    // The views returned point into the line's own text, which lets the caller keep a talker while
    // it goes on to other lines.
    const std::string_view address = line.substr(first + 1, 2 + type.size());
    if (find_talker_and_type(address, type) != 0) return std::nullopt;
    return address.substr(0, 2);
}

std::optional<RmcSentence> dated_rmc(std::string_view line) {
    if (!talker_of(line, "RMC")) return std::nullopt;
    try {
        RmcSentence rmc = parse_rmc(trim_xml(line));
        // The status of the sentence is not consulted: a date counts even when `valid` is false. A
        // sentence without a date and one that does not parse both come back as absent.
        if (rmc.date) return rmc;
    } catch (const NmeaError&) {
    }
    return std::nullopt;
}

// The lines of a text, without their line ends.
std::vector<std::string_view> text_lines(const std::string& text) {
    std::vector<std::string_view> lines;
    // Empty lines are kept, a last line without a line end is included, and a final newline adds
    // no extra line. The views stay valid only as long as `text` does.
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

// Carries the current date from line to line: a GGA sentence has only a time of day, so it gets
// the date of the nearest dated RMC line before it, or the first one in the log when none came
// before.
NmeaPositions read_nmea_positions(const std::vector<std::string_view>& lines, bool local_time) {
    NmeaPositions out;
    std::optional<DateTime> date = first_rmc_date(lines);
    // The talker and UTC time of the last position taken: multi-GNSS receivers may report one fix under
    // several talkers ("$GPGGA" and "$GLGGA" of one second), and one point per fix is enough.
    std::string_view last_talker;
    std::optional<DateTime> last_time;
    for (std::string_view line : lines) {
        // RMC is tested first, so a garbled line that mentions both types is handled as RMC alone
        // and its position is not used.
        if (is_rmc_line(line)) {
            if (const auto rmc = dated_rmc(line))
                date = rmc->date;
            else
                ++out.left_out;
            continue;
        }
        if (!is_gga_line(line)) continue;
        // is_gga_line also accepts a sentence in the middle of a line; such a line has no talker
        // here, is not parsed and counts as left out.
        const std::optional<std::string_view> talker = talker_of(line, "GGA");
        std::optional<GgaSentence> gga;
        if (talker) {
            try {
                gga = parse_gga(trim_xml(line));
            } catch (const NmeaError&) {
            }
        }
        // Receivers without a fix write all-zero coordinates; a real position at exactly 0, 0 is unlikely.
        if (!gga || !gga->lat || (*gga->lat == 0.0 && *gga->lon == 0.0)) {
            ++out.left_out;
        } else if (!date) {
            ++out.undated;
        } else {
            const DateTime time = date->plus_microseconds(gga->time_of_day);
            // The comparison is made in UTC, before any conversion. After "$GPGGA" at 10:00:00, a
            // "$GLGGA" of that time is passed over without being counted, and so is a third
            // talker, since the remembered one stays GP. The same talker repeating a time is kept,
            // and an absent last_time equals no time.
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
    // Ten fields reach up to the altitude, the last one read here; without a checksum all 15 of
    // the standard sentence are required.
    const auto fields = sentence_fields(sentence, "GGA", 10, 15);
    GgaSentence gga;
    if (fields[1].empty()) throw NmeaError("the sentence has no time");
    gga.time_of_day = parse_time_of_day(fields[1]);
    gga.lat = parse_coordinate(fields[2], fields[3], 2, "N", "S", 90.0);
    gga.lon = parse_coordinate(fields[4], fields[5], 3, "E", "W", 180.0);
    // With this check callers need to test only one of the two coordinates.
    if (gga.lat.has_value() != gga.lon.has_value()) throw NmeaError("the sentence has half a position");
    if (!fields[6].empty()) {
        if (fields[6].size() > 2 || !all_digits(fields[6]))
            throw NmeaError("\"" + std::string(fields[6]) + "\" is not a fix quality");
        gga.fix_quality = digits_value(fields[6]);
    }
    if (!fields[9].empty()) {
        gga.altitude = parse_number(fields[9]);
        if (!gga.altitude) throw NmeaError("\"" + std::string(fields[9]) + "\" is not an altitude");
    }
    return gga;
}

// Reads only the status and the date; position and time in the sentence are not examined, so
// faults in them go unnoticed.
RmcSentence parse_rmc(std::string_view sentence) {
    const auto fields = sentence_fields(sentence, "RMC", 10, 12);
    RmcSentence rmc;
    rmc.valid = fields[2] == "A";
    const std::string_view date = fields[9];
    // An empty date is not an error: the sentence is returned with its date absent.
    if (date.empty()) return rmc;
    if (date.size() != 6 || !all_digits(date)) throw NmeaError("\"" + std::string(date) + "\" is not a date");
    // The date is ddmmyy with a two-digit year that is split at 68: "020711" is 2 July 2011, year
    // 68 is 2068 and 69 is 1969.
    const int yy = digits_value(date.substr(4, 2));
    try {
        rmc.date = DateTime(yy <= 68 ? 2000 + yy : 1900 + yy, digits_value(date.substr(2, 2)),
                            digits_value(date.substr(0, 2)));
    } catch (const std::invalid_argument&) {
        throw NmeaError("\"" + std::string(date) + "\" is not a date");
    }
    return rmc;
}

// Looser than is_gga_line: no $ is needed, so an RMC line that lost its start is still recognised
// and counted as left out.
bool is_rmc_line(std::string_view line) { return find_talker_and_type(line, "RMC") != std::string_view::npos; }

bool is_gga_line(std::string_view line) { return mentions_sentence(line, "GGA"); }

void sort_trace(GpsTrace& points) {
    std::sort(points.begin(), points.end(), [](const GeotagPoint& a, const GeotagPoint& b) {
        return std::tie(a.time, a.lat, a.lon, a.ele) < std::tie(b.time, b.lat, b.lon, b.ele);
    });
}

GpsTrace get_lat_lon_time_from_gpx(const std::string& gpx_file, bool local_time) {
    return GpxReader(gpx_file, local_time).read();
}

GpsTrace get_lat_lon_time_from_nmea(const std::string& nmea_file, bool local_time) {
    std::string text;
    try {
        // `text` stays alive to the end of the function, which the line views need; the positions
        // built from them are plain values.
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
    // Points are collected in file order, which need not be time order. When no line gave a usable
    // position, the trace returned is empty and nothing is thrown.
    sort_trace(positions.points);
    return positions.points;
}

}  // namespace vorlane
