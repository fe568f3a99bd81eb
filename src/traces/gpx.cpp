/*
 * Reads GPX files into a time-sorted trace and writes points out as a minimal GPX track. GpxReader
 * parses the document and passes track points, then waypoints, to one method that stores a point,
 * counts it as left out, or throws for unreadable values. The counts become warnings after the
 * walk, so a file that fails gives none. Times are brought to UTC first and turned into local time
 * only on request.
 */
#include "traces/gpx.hpp"

#include <pugixml.hpp>
#include <stdexcept>

#include "base/console.hpp"
#include "base/coordinates.hpp"
#include "base/datetime.hpp"
#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "base/local_time.hpp"
#include "base/text.hpp"
#include "traces/gps_text.hpp"

namespace vorlane {
namespace {

using gps_text::digits_value;
using gps_text::fraction_microseconds;
using gps_text::parse_number;
using gps_text::trim_xml;

const char* const LINE_END =
#ifdef _WIN32
    "\r\n";
#else
    "\n";
#endif

// An xsd:dateTime as UTC: "2011-07-02T17:47:25.2Z", "...+02:00", or without a zone (taken as UTC).
std::optional<DateTime> parse_gpx_time(std::string_view text) {
    text = trim_xml(text);
    // Date and time up to the seconds take 19 characters, so the fixed positions read below exist.
    if (text.size() < 19) return std::nullopt;
    const auto field = [&](size_t at, size_t length) { return text.substr(at, length); };
    // Offset and length of year, month, day, hour, minute and second; the separators between them
    // are checked next.
    constexpr std::pair<size_t, size_t> NUMBERS[] = {{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}};
    for (const auto& [at, length] : NUMBERS)
        if (!all_ascii_digits(field(at, length))) return std::nullopt;
    if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't' && text[10] != ' ') ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    // Each step below removes what it has understood, so whatever remains at the end makes the
    // text invalid.
    std::string_view rest = text.substr(19);
    std::int64_t micros = 0;
    if (!rest.empty() && rest.front() == '.') {
        size_t n = 1;
        while (n < rest.size() && is_ascii_digit(rest[n])) ++n;
        // A dot must be followed by at least one digit.
        if (n == 1) return std::nullopt;
        micros = fraction_microseconds(rest.substr(1, n - 1));
        rest.remove_prefix(n);
    }
    std::int64_t offset_minutes = 0;
    if (rest == "Z" || rest == "z") {
        rest = {};
    } else if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        const int sign = rest.front() == '-' ? -1 : 1;
        std::string_view zone = rest.substr(1);
        // The zone's layout is told by its length: "05:30", "0530" or "05".
        std::string_view hours = zone.substr(0, 2);
        std::string_view minutes;
        if (zone.size() == 5 && zone[2] == ':')
            minutes = zone.substr(3);
        else if (zone.size() == 4)
            minutes = zone.substr(2);
        else if (zone.size() != 2)
            return std::nullopt;
        if (!all_ascii_digits(hours) || !all_ascii_digits(minutes) || hours.size() != 2) return std::nullopt;
        // The sign covers hours and minutes together: "-03:30" gives -210, not -150.
        offset_minutes = sign * (digits_value(hours) * 60 + digits_value(minutes));
        if (digits_value(hours) > 23 || digits_value(minutes) > 59) return std::nullopt;
        rest = {};
    }
    if (!rest.empty()) return std::nullopt;
    try {
        const DateTime local(digits_value(field(0, 4)), digits_value(field(5, 2)), digits_value(field(8, 2)),
                             digits_value(field(11, 2)), digits_value(field(14, 2)), digits_value(field(17, 2)));
        // Local time is ahead of UTC for a positive offset, so the offset is subtracted: 17:47 at
        // +02:00 becomes 15:47 UTC.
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

// Looks at direct children only, so the caller spells out each level of nesting and a matching
// element deeper down is not visited.
template <typename Visit>
void for_each_child(const pugi::xml_node& parent, std::string_view name, Visit visit) {
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name) visit(child);
}

// Without a match the result is pugixml's null node, which tests false and whose text is empty, so
// callers can query it without a separate check.
pugi::xml_node first_child(const pugi::xml_node& parent, std::string_view name) {
    for (const pugi::xml_node& child : parent.children())
        if (child.type() == pugi::node_element && local_name(child) == name) return child;
    return {};
}

// Serves a single read: the points are moved out at the end and the counters are never reset.
class GpxReader {
public:
    GpxReader(const std::string& file, bool local_time) : file_(file), local_time_(local_time) {}

    GpsTrace read() {
        std::string text;
        try {
            text = read_file(file_);
        } catch (const std::runtime_error& error) {
            // Rethrown so that the message names the GPX file like the other failures do.
            fail(error.what());
        }
        // Nodes and the text views taken from them point into this document, so it must outlive
        // the walk.
        pugi::xml_document document;
        const pugi::xml_parse_result parsed = document.load_buffer(text.data(), text.size());
        if (!parsed)
            fail(std::string("it is not well-formed XML (") + parsed.description() + " at byte " +
                 std::to_string(parsed.offset) + ")");
        const pugi::xml_node root = document.document_element();
        if (local_name(root) != "gpx")
            fail("it is not a GPX file (its root element is <" + std::string(root.name()) + ">)");

        // Track points are visited before waypoints wherever they stand in the file, and the point
        // numbers in error messages follow that order.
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
        // Waypoints were appended after the tracks, so the points are not yet in time order.
        sort_trace(points_);
        return std::move(points_);
    }

private:
    // Since this never returns, callers may use a parsed value straight after the check that calls
    // it.
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("Error, GPX file " + file_ + " cannot be read: " + why);
    }

    double coordinate(const pugi::xml_node& point, const char* name, const char* meaning) const {
        const pugi::xml_attribute attribute = point.attribute(name);
        // A missing attribute reads as an empty string here; it is reported as missing before the
        // parsed value is looked at.
        const auto value = parse_number(trim_xml(attribute.value()));
        if (!attribute) fail("point " + std::to_string(seen_) + " has no " + meaning);
        if (!value)
            fail("point " + std::to_string(seen_) + " has the " + meaning + " \"" + attribute.value() +
                 "\", not a number");
        return *value;
    }

    void add(const pugi::xml_node& point) {
        // Counted before any check, so the number in a message is 1-based and includes points that
        // are left out.
        ++seen_;
        GeotagPoint out;
        out.lat = coordinate(point, "lat", "latitude");
        out.lon = coordinate(point, "lon", "longitude");
        // Comes before elevation and time are read, so a malformed time in an out-of-range point
        // does not fail the file, and no point enters both counts.
        if (!valid_position(out.lat, out.lon)) {
            ++out_of_range_;
            return;
        }
        if (const pugi::xml_node ele = first_child(point, "ele")) {
            const std::string_view text = trim_xml(ele.text().get());
            // An absent or empty elevation leaves the point without one, while text that is not a
            // number fails the whole file.
            if (!text.empty()) {
                out.ele = parse_number(text);
                if (!out.ele)
                    fail("point " + std::to_string(seen_) + " has the elevation \"" + std::string(text) +
                         "\", not a number");
            }
        }
        const pugi::xml_node time = first_child(point, "time");
        // A missing or blank time costs only this point; a time that is present but unreadable is
        // an error below.
        if (!time || trim_xml(time.text().get()).empty()) {
            ++without_time_;
            return;
        }
        const auto when = parse_gpx_time(time.text().get());
        if (!when)
            fail("point " + std::to_string(seen_) + " has the time \"" + std::string(trim_xml(time.text().get())) +
                 "\", not a date and time");
        // Converted only after the text's own zone offset has been removed, so the shift is not
        // applied twice.
        out.time = local_time_ ? utc_to_localtime(*when) : *when;
        points_.push_back(out);
    }

    std::string file_;
    bool local_time_;
    GpsTrace points_;
    std::size_t seen_ = 0;
    std::size_t without_time_ = 0;
    std::size_t out_of_range_ = 0;
};

}  // namespace

GpsTrace get_lat_lon_time_from_gpx(const std::string& gpx_file, bool local_time) {
    return GpxReader(gpx_file, local_time).read();
}

// Builds the whole text in memory and hands it over in one write.
void write_gpx(const std::string& filename, const std::vector<GeotagPoint>& points) {
    std::string text;
    for (const char* line : {"<gpx>", "<trk>", "<name>Vorlane GPX</name>", "<trkseg>"})
        text.append(line).append(LINE_END);
    for (const GeotagPoint& point : points) {
        if (point.lat == 0 || point.lon == 0) continue;
        std::string time = point.time.strftime("%Y-%m-%dT%H:%M:%S.%f");
        // The microseconds have six digits; cutting three leaves milliseconds, truncated rather
        // than rounded, so .123987 is written as .123.
        time.resize(time.size() - 3);
        text +=
            "<trkpt lat=\"" + format_double(point.lat) + "\" lon=\"" + format_double(point.lon) + "\">" + LINE_END;
        // A point without an elevation is written with 0, so after reading back the two can no
        // longer be told apart.
        text += "<ele>" + (point.ele ? format_double(*point.ele) : std::string("0")) + "</ele>" + LINE_END;
        text += "<time>" + time + "</time>" + LINE_END;
        text += std::string("</trkpt>") + LINE_END;
    }
    for (const char* line : {"</trkseg>", "</trk>", "</gpx>"}) text.append(line).append(LINE_END);
    write_file_atomically(filename, text);
}

}  // namespace vorlane
