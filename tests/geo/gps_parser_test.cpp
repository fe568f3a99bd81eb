/*
 * Checks the readers that turn GPX files and NMEA logs into a trace of dated points, and the
 * parsers for single GGA and RMC sentences. Most tests write a small file into a temporary
 * directory, read it back and compare the points together with the warning printed on standard
 * output. Two kinds of trouble are kept apart: points or lines that cannot be used are left out
 * with a counted warning, while a file that cannot be read as a whole throws. An NMEA position
 * takes its time of day from a GGA sentence and its date from an RMC sentence, so the log tests
 * depend on the order of lines.
 */
#include "geo/gps_parser.hpp"

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/scoped_time_zone.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

using test::ScopedTimeZone;
using test::TempDir;
using test::write_text_file;

const std::string GPS_DATA = test::test_data_dir() + "/gps/";

// Prints microseconds and no zone, so expected times are compared as text and a shift by a local
// zone shows in the hours.
std::string iso(const DateTime& t) { return t.strftime("%Y-%m-%dT%H:%M:%S.%f"); }

// Compares one point with its JSON record. A null elevation means that the point must have none,
// which is different from an elevation of 0. The tolerance of 1e-9 degrees is about a tenth of a
// millimetre on the ground and absorbs rounding in the conversion from text.
void expect_point(const GeotagPoint& actual, const Json& expected) {
    EXPECT_EQ(iso(actual.time), expected["time"].get<std::string>());
    EXPECT_NEAR(actual.lat, expected["lat"].get<double>(), 1e-9);
    EXPECT_NEAR(actual.lon, expected["lon"].get<double>(), 1e-9);
    if (expected["ele"].is_null()) {
        EXPECT_FALSE(actual.ele.has_value());
    } else {
        // The fatal check keeps the next line from reading an empty optional. It leaves only this
        // helper, so the calling test goes on with its next point.
        ASSERT_TRUE(actual.ele.has_value());
        EXPECT_NEAR(*actual.ele, expected["ele"].get<double>(), 1e-9);
    }
}

TEST(GpsParserTest, RealFilesGiveTheirExpectedTraces) {
    // The expectations are data: each record names a file, its reader, the number of points, the
    // first and last point and the full list. A new sample file needs a record here and no new
    // code.
    const Json expected = Json::parse(read_file(GPS_DATA + "expected.json"));
    for (const Json& file : expected["files"]) {
        const std::string name = file["file"].get<std::string>();
        SCOPED_TRACE(name);
        // Any reader name other than gpx selects the NMEA reader.
        const GpsTrace trace = file["reader"] == "gpx" ? get_lat_lon_time_from_gpx(GPS_DATA + name, false)
                                                       : get_lat_lon_time_from_nmea(GPS_DATA + name, false);
        // A wrong count ends the test here, before points are picked out of the trace.
        ASSERT_EQ(trace.size(), file["count"].get<size_t>());
        expect_point(trace.front(), file["first"]);
        expect_point(trace.back(), file["last"]);
        ASSERT_EQ(file["points"].size(), trace.size());
        for (size_t i = 0; i < trace.size(); ++i) {
            SCOPED_TRACE(i);
            expect_point(trace[i], file["points"][i]);
        }
    }
}

// Points of both track segments and the waypoints are merged into one trace sorted by time,
// although the file lists a waypoint first and its segments overlap in time.
TEST(GpsParserTest, GpxReadsEveryTrackSegmentAndWaypointButNoRoute) {
    TempDir dir;
    // The elements carry a namespace prefix, so they must be recognised by their local names. The
    // times cover three forms: 12:00:03+02:00 is 10:00:03 in UTC, a time without a zone is taken
    // as UTC, and a fraction of nine digits is cut to six.
    write_text_file(dir / "t.gpx", R"(<?xml version="1.0"?>
<gpx:gpx xmlns:gpx="http://www.topografix.com/GPX/1/1" version="1.1">
  <gpx:wpt lat="47.5" lon="8.5"><gpx:time>2021-05-06T10:00:05Z</gpx:time></gpx:wpt>
  <gpx:rte><gpx:rtept lat="1" lon="1"><gpx:time>2021-05-06T10:00:00Z</gpx:time></gpx:rtept></gpx:rte>
  <gpx:trk>
    <gpx:trkseg>
      <gpx:trkpt lat="47.1" lon="8.1"><gpx:ele>401.5</gpx:ele><gpx:time>2021-05-06T10:00:00Z</gpx:time></gpx:trkpt>
      <gpx:trkpt lat="47.3" lon="8.3"><gpx:time>2021-05-06T10:00:10Z</gpx:time></gpx:trkpt>
    </gpx:trkseg>
    <gpx:trkseg>
      <gpx:trkpt lat="47.2" lon="8.2"><gpx:ele>-2</gpx:ele><gpx:time>2021-05-06T12:00:03+02:00</gpx:time></gpx:trkpt>
      <gpx:trkpt lat="47.4" lon="8.4"><gpx:time>2021-05-06T10:00:15.123456789Z</gpx:time></gpx:trkpt>
    </gpx:trkseg>
  </gpx:trk>
  <gpx:wpt lat="47.0" lon="8.0"><gpx:name>no time</gpx:name></gpx:wpt>
  <gpx:wpt lat="47.6" lon="8.6"><gpx:time>2021-05-06T10:00:03</gpx:time></gpx:wpt>
</gpx:gpx>)");
    GpsTrace trace;
    test::capture_stdout();
    trace = get_lat_lon_time_from_gpx(dir / "t.gpx", false);
    // The capture ends before the first check, because a failure report printed during a capture
    // would be swallowed with the rest.
    const std::string out = test::captured_stdout();
    // Only the waypoint without a time is counted. The route point is skipped without a word,
    // since routes are not read at all.
    EXPECT_EQ(out, "Warning, 1 points of the GPX file " + dir / "t.gpx" + " have no time and are left out.\n");

    // The rows are in order of time. Two points share 10:00:03 and are expected in the order they
    // have in the file, the track point before the waypoint. A point without an elevation element
    // keeps an empty elevation.
    const struct {
        const char* time;
        double lat;
        std::optional<double> ele;
    } expected[] = {
        {"2021-05-06T10:00:00.000000", 47.1, 401.5},        {"2021-05-06T10:00:03.000000", 47.2, -2.0},
        {"2021-05-06T10:00:03.000000", 47.6, std::nullopt}, {"2021-05-06T10:00:05.000000", 47.5, std::nullopt},
        {"2021-05-06T10:00:10.000000", 47.3, std::nullopt}, {"2021-05-06T10:00:15.123456", 47.4, std::nullopt},
    };
    ASSERT_EQ(trace.size(), std::size(expected));
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(iso(trace[i].time), expected[i].time);
        EXPECT_EQ(trace[i].lat, expected[i].lat);
        EXPECT_EQ(trace[i].ele, expected[i].ele);
    }
}

// A round trip through the writer is not free of loss, and this test fixes what changes: times
// keep only milliseconds, and a missing elevation does not stay missing.
TEST(GpsParserTest, GpxWrittenByOurWriterReadsBack) {
    TempDir dir;
    const std::vector<GeotagPoint> points = {
        {DateTime(2021, 5, 6, 10, 0, 0, 123999), 47.123456789, 8.5, 400.25},
        {DateTime(2021, 5, 6, 10, 0, 1), 47.2, -122.75, std::nullopt},
    };
    write_gpx(dir / "w.gpx", points);
    const GpsTrace trace = get_lat_lon_time_from_gpx(dir / "w.gpx", false);
    ASSERT_EQ(trace.size(), 2u);
    // 123999 microseconds are cut to 123 milliseconds. Rounding would give 124 and could move a
    // point past the following second.
    EXPECT_EQ(iso(trace[0].time), "2021-05-06T10:00:00.123000");
    EXPECT_EQ(trace[0].lat, 47.123456789);
    EXPECT_EQ(trace[0].ele, 400.25);
    EXPECT_EQ(iso(trace[1].time), "2021-05-06T10:00:01.000000");
    EXPECT_EQ(trace[1].lon, -122.75);
    // The second point was written without an elevation and comes back with 0.0, so after a round
    // trip the two can no longer be told apart.
    EXPECT_EQ(trace[1].ele, 0.0);
}

TEST(GpsParserTest, LocalTimeShiftsEveryTraceTime) {
    // In this notation the offset is what must be added to local time to get UTC, so east of
    // Greenwich it is negative. The zone has to be in force before the files are read, because the
    // shift happens while reading.
    const ScopedTimeZone zone("XYZ-2");  // two hours east of UTC all year
    TempDir dir;
    write_text_file(dir / "t.gpx",
                    "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2021-05-06T10:00:00Z</time></trkpt>"
                    "</trkseg></trk></gpx>");
    // The log needs both lines: the RMC sentence supplies the date 060521, 6 May 2021, and the GGA
    // sentence supplies the position.
    write_text_file(dir / "t.nmea",
                    "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
                    "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n");
    const GpsTrace gpx = get_lat_lon_time_from_gpx(dir / "t.gpx", true);
    const GpsTrace nmea = get_lat_lon_time_from_nmea(dir / "t.nmea", true);
    ASSERT_EQ(gpx.size(), 1u);
    ASSERT_EQ(nmea.size(), 1u);
    // Both readers turn 10:00 UTC into 12:00 local time, so traces from the two formats stay
    // comparable.
    EXPECT_EQ(iso(gpx[0].time), "2021-05-06T12:00:00.000000");
    EXPECT_EQ(iso(nmea[0].time), "2021-05-06T12:00:00.000000");
}

TEST(GpsParserTest, GpxThatCannotBeReadIsAnErrorNamingTheFileAndTheFault) {
    TempDir dir;
    // Each row pairs a file content with a part of the expected message. The rows go from outside
    // to inside: no file, no XML, the wrong kind of XML, then a single bad value. 30 February has
    // the right form but is no date, so checking the form alone would let it pass. Points are
    // counted from 1 in the messages.
    const struct {
        const char* content;  // nullptr: no file at all
        const char* fault;
    } cases[] = {
        {nullptr, "No such file"},
        {"this is not XML at all, just text", "not well-formed XML"},
        {"<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"></trkseg></trk></gpx>", "not well-formed XML"},
        {"<kml><Placemark/></kml>", "not a GPX file (its root element is <kml>)"},
        {"<gpx><wpt lon=\"2\"><time>2021-05-06T10:00:00Z</time></wpt></gpx>", "point 1 has no latitude"},
        {"<gpx><wpt lat=\"1\" lon=\"east\"><time>2021-05-06T10:00:00Z</time></wpt></gpx>",
         "the longitude \"east\""},
        {"<gpx><wpt lat=\"1\" lon=\"2\"><ele>high</ele><time>2021-05-06T10:00:00Z</time></wpt></gpx>",
         "the elevation \"high\", not a number"},
        {"<gpx><wpt lat=\"1\" lon=\"2\"><time>2021-02-30T10:00:00Z</time></wpt></gpx>",
         "point 1 has the time \"2021-02-30T10:00:00Z\", not a date and time"},
        {"<gpx><wpt lat=\"1\" lon=\"2\"><time>yesterday</time></wpt></gpx>", "the time \"yesterday\""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        // Each case gets a file name of its own, so the case without content cannot pick up a file
        // left by another one.
        const std::string path = dir / ("bad" + std::to_string(n++) + ".gpx");
        if (c.content != nullptr) write_text_file(path, c.content);
        try {
            get_lat_lon_time_from_gpx(path, false);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            // The message must start with the full path, so that a user who reads many files can
            // tell which one failed. The fault itself may stand anywhere after that.
            EXPECT_TRUE(what.starts_with("Error, GPX file " + path + " cannot be read: ")) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
}

// The limits themselves belong to the globe: latitude -90 with longitude 180 is kept, while 200
// and -180.5 are dropped. Such points are neither clamped to the limit nor treated as an error of
// the whole file.
TEST(GpsParserTest, GpxPointsOutsideTheGlobeAreLeftOutWithAWarning) {
    TempDir dir;
    write_text_file(dir / "far.gpx",
                    "<gpx><trk><trkseg>"
                    "<trkpt lat=\"200\" lon=\"2\"><time>2021-05-06T10:00:00Z</time></trkpt>"
                    "<trkpt lat=\"47\" lon=\"-180.5\"><time>2021-05-06T10:00:01Z</time></trkpt>"
                    "<trkpt lat=\"-90\" lon=\"180\"><time>2021-05-06T10:00:02Z</time></trkpt>"
                    "</trkseg></trk></gpx>");
    test::capture_stdout();
    const GpsTrace trace = get_lat_lon_time_from_gpx(dir / "far.gpx", false);
    const std::string out = test::captured_stdout();
    ASSERT_EQ(trace.size(), 1u);
    EXPECT_EQ(trace[0].lat, -90.0);
    EXPECT_EQ(out, "Warning, 2 points of the GPX file " + (dir / "far.gpx") +
                       " lie outside the latitudes -90 to 90 or the longitudes -180 to 180 and are left out.\n");
}

// The time in the metadata belongs to the file and not to a point, so it must not produce one. A
// file without points is valid, and the caller has to expect an empty trace.
TEST(GpsParserTest, GpxWithoutPointsGivesAnEmptyTrace) {
    TempDir dir;
    write_text_file(dir / "e.gpx",
                    "<gpx version=\"1.1\"><metadata><time>2021-05-06T10:00:00Z</time></metadata></gpx>");
    EXPECT_TRUE(get_lat_lon_time_from_gpx(dir / "e.gpx", false).empty());
}

// Coordinates are written as degrees followed by two digits of whole minutes: 3747.0873 is 37
// degrees and 47.0873 minutes, about 37.784788 degrees. Longitudes have three digits for the
// degrees. The letters S and W make the value negative.
TEST(GpsParserTest, GgaSentenceFields) {
    const GgaSentence gga =
        parse_gga("$GPGGA,030719.250,3747.0873,S,17518.8938,W,1,08,1.1,-59.9,M,23.7,M,,0000*45");
    // The time is held as microseconds since midnight: 03:07:19.250 is 11239 seconds, or
    // 11239250000 microseconds. That exceeds 32 bits, so the multiplication has to be done in a
    // 64-bit type.
    EXPECT_EQ(gga.time_of_day, ((3 * 60 + 7) * 60 + 19) * 1000000LL + 250000);
    ASSERT_TRUE(gga.lat && gga.lon && gga.altitude);
    EXPECT_DOUBLE_EQ(*gga.lat, -(37 + 47.0873 / 60));
    EXPECT_DOUBLE_EQ(*gga.lon, -(175 + 18.8938 / 60));
    EXPECT_EQ(*gga.altitude, -59.9);
    EXPECT_EQ(gga.fix_quality, 1);

    // A receiver without a fix sends empty fields. These are a valid sentence with absent values,
    // not a fault, so the caller must check the position before using it.
    const GgaSentence no_fix = parse_gga("$GPGGA,120000,,,,,0,00,,,M,,M,,*65");
    EXPECT_FALSE(no_fix.lat.has_value());
    EXPECT_FALSE(no_fix.altitude.has_value());
    EXPECT_EQ(no_fix.fix_quality, 0);

    // Without a checksum only a sentence with all its fields is taken.
    EXPECT_TRUE(parse_gga("$GPGGA,120000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,").lat.has_value());
}

// The date field is day, month and year with two digits each, so 311214 is 31 December 2014. The
// result is the midnight that starts that day, and the sentence's own time of day is not part of
// it.
TEST(GpsParserTest, RmcSentenceDateAndStatus) {
    const RmcSentence rmc = parse_rmc("$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D");
    ASSERT_TRUE(rmc.date.has_value());
    EXPECT_EQ(iso(*rmc.date), "2014-12-31T00:00:00.000000");
    EXPECT_TRUE(rmc.valid);

    // Two-digit years are split between the centuries: 69 is read as 1969 and 14 as 2014. The
    // status V makes the sentence invalid but leaves its date readable.
    const RmcSentence old = parse_rmc("$GPRMC,070448.000,V,5130.370,N,00002.111,W,0.00,0.00,200869,,*0C");
    EXPECT_EQ(old.date->year(), 1969);
    EXPECT_FALSE(old.valid);
    // An empty date field gives a sentence without a date and throws nothing.
    EXPECT_FALSE(parse_rmc("$GPRMC,070448.000,V,,,,,,,,,*20").date.has_value());
}

TEST(GpsParserTest, SentencesThatDoNotParseAreTold) {
    // A checksum fault means two readable digits that do not match the text. A checksum with one
    // digit or none is a malformed sentence instead. The other rows break one thing each, such as
    // hour 25, 67 minutes, the hemisphere X or a missing dollar sign, and mostly carry no checksum
    // so that the field itself is what fails.
    const struct {
        const char* sentence;
        bool checksum;  // the fault is a checksum mismatch
    } gga_cases[] = {
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7C", true},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000*7", false},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59", false},  // cut, no checksum
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08*", false},
        {"$GPGGA,,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,250000.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3767.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,X,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,S,,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
        {"$GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,abc,M,23.7,M,,0000", false},
        {"$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311214,,,A*7D", false},
        {"GPGGA,030719.000,3747.0873,S,17518.8938,E,1,08,1.1,59.9,M,23.7,M,,0000", false},
    };
    for (const auto& c : gga_cases) {
        SCOPED_TRACE(c.sentence);
        // EXPECT_THROW also accepts types derived from the one named, so it alone could not tell
        // the two errors apart. The inner try block records a failure when a checksum error
        // appears where another fault is expected.
        if (c.checksum)
            EXPECT_THROW(parse_gga(c.sentence), NmeaChecksumError);
        else
            EXPECT_THROW(
                {
                    try {
                        parse_gga(c.sentence);
                    } catch (const NmeaChecksumError&) {
                        ADD_FAILURE() << "not a checksum fault";
                        throw;
                    }
                },
                NmeaError);
    }
    // The three dates fail in different ways: 311314 has month 13, 3112 lacks the year, and the
    // last sentence ends before its date field.
    for (const char* sentence : {"$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,311314,,,A",
                                 "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69,181.39,3112,,,A",
                                 "$GPRMC,030719.000,A,3747.0873,S,17518.8938,E,0.69"}) {
        SCOPED_TRACE(sentence);
        EXPECT_THROW(parse_rmc(sentence), NmeaError);
    }
}

// The log crosses midnight, which shows how dates are assigned: a position takes the date of the
// latest dated RMC line above it, and positions ahead of the first one borrow that first date.
TEST(GpsParserTest, NmeaLogDatesPositionsByTheRmcLinesAroundThem) {
    TempDir dir;
    // GGA lines before the first RMC take its date; a new date is seen only at the next RMC line, of any
    // talker; a fix reported under a second talker gives no second point.
    write_text_file(dir / "day.nmea",
                    "$GPGGA,235958.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6B\r\n"
                    "garbage line\r\n"
                    "$GPRMC,235959.000,A,4700.000,N,00800.000,E,0.0,0.0,311221,,*0B\r\n"
                    "$GPGGA,235959.000,4700.001,N,00800.000,E,1,08,1.0,,M,0.0,M,,*40\r\n"
                    "$GPGGA,000001.000,4700.002,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*68\r\n"
                    "$GNRMC,000002.000,A,4700.000,N,00800.000,E,0.0,0.0,010122,,*14\r\n"
                    "$GNGGA,000002.000,4700.003,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*74\r\n"
                    "$GPGGA,000002.000,4700.004,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6D\r\n");
    const GpsTrace trace = get_lat_lon_time_from_nmea(dir / "day.nmea", false);
    // Five GGA lines give four points, because two of them report the same time of 00:00:02.
    ASSERT_EQ(trace.size(), 4u);
    // This position was taken just after midnight, but the RMC line with the new date comes only
    // after it. It therefore gets the old date and sorts to the front, almost a day too early.
    EXPECT_EQ(iso(trace[0].time), "2021-12-31T00:00:01.000000");  // date not yet changed
    EXPECT_EQ(iso(trace[1].time), "2021-12-31T23:59:58.000000");
    EXPECT_EQ(iso(trace[2].time), "2021-12-31T23:59:59.000000");
    // The altitude field of this sentence is empty, which costs the point its elevation but not
    // its place in the trace.
    EXPECT_FALSE(trace[2].ele.has_value());
    EXPECT_EQ(iso(trace[3].time), "2022-01-01T00:00:02.000000");
    // The third decimal of the minutes tells the lines apart. The point with 0.003 came first in
    // the file and is kept, and the later one with 0.004 is dropped.
    EXPECT_NEAR(trace[3].lat, 47 + 0.003 / 60, 1e-12);
}

TEST(GpsParserTest, NmeaLinesThatCannotBeUsedAreLeftOutWithAWarning) {
    TempDir dir;
    // Each row gives a log, the number of points that survive and a part of the warning. In
    // bad_lines.nmea four of the five GGA lines are unusable, each for another reason, and the
    // good one at the end must still be read. In zero_placeholders.nmea the last line has fix
    // quality 0 and is kept all the same, since only its latitude is zero.
    const struct {
        const char* name;
        const char* content;
        size_t points;
        const char* warning;  // empty: no output
    } cases[] = {
        {"gn_only.nmea",
         "$GNRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*17\n"
         "$GNGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*74\n",
         1, ""},
        {"no_rmc.nmea",
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n"
         "$GPGGA,100001.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6B\n",
         0, "has no RMC sentence with a date, so its 2 positions cannot be dated and are left out."},
        {"undated_rmc.nmea",
         "$GPRMC,100000.000,V,,,,,,,,,*2E\n"
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6A\n",
         0, "1 RMC or GGA lines"},
        {"bad_lines.nmea",
         "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
         "$GPGGA,100000.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*44\n"        // bad checksum
         "$GPGGA,100001.000,4700.000,N,00800.0\n"                                        // truncated
         "$GPGGA,100002.000,,,,,0,00,,,M,,M,,*7B\n"                                      // no fix
         "12:00 $GPGGA,100003.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*69\n"  // text before
         "$GPGGA,100004.000,4700.000,N,00800.000,E,1,08,1.0,500.0,M,0.0,M,,*6E\n",
         1, "Warning, 4 RMC or GGA lines of the NMEA log"},
        {"garbage.nmea", "\x01\x02\xff binary \n\n$GP\n*GPRMC*\n", 0, "1 RMC or GGA lines"},
        // Receivers without a fix write zeros for both coordinates, whatever the fix quality says; a
        // point on the equator or the prime meridian alone is real.
        {"zero_placeholders.nmea",
         "$GPRMC,100000.000,A,4700.000,N,00800.000,E,0.0,0.0,060521,,*09\n"
         "$GPGGA,100000.000,0000.0000,N,00000.0000,E,0,00,99.9,0.0,M,0.0,M,,*55\n"
         "$GPGGA,100001.000,0000.0000,N,00000.0000,E,1,08,1.0,0.0,M,0.0,M,,*65\n"
         "$GPGGA,100002.000,0000.0000,N,00800.0000,E,0,08,1.0,0.0,M,0.0,M,,*6F\n",
         1, "Warning, 2 RMC or GGA lines of the NMEA log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_text_file(dir / c.name, c.content);
        GpsTrace trace;
        test::capture_stdout();
        trace = get_lat_lon_time_from_nmea(dir / c.name, false);
        const std::string out = test::captured_stdout();
        EXPECT_EQ(trace.size(), c.points);
        // An empty text is found in any string, so a search would pass whatever was printed. Rows
        // without a warning therefore require that nothing was printed at all.
        if (*c.warning == '\0')
            EXPECT_EQ(out, "");
        else
            EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    }
    // A log that cannot be opened or read is an error and not an empty trace. The directory is
    // tested as well because some platforms let a program open one and fail only when it reads.
    EXPECT_THROW(get_lat_lon_time_from_nmea(dir / "missing.nmea", false), std::runtime_error);
    EXPECT_THROW(get_lat_lon_time_from_nmea(dir.path(), false), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
