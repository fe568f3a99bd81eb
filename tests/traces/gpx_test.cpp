/*
 * Checks the GPX reader and writer, apart and as a pair, mostly on small files written into a
 * TempDir. The reader gathers track points and waypoints into one trace in time order. A value it
 * cannot parse fails the whole file with an exception, while a point without a time or outside the
 * globe is dropped and counted in a warning on stdout. The writer cuts times to milliseconds,
 * writes 0 for a missing elevation and skips points with a zero coordinate, so a round trip does
 * not return quite what went in.
 */
#include "traces/gpx.hpp"

#include <gtest/gtest.h>

#include "support/expected_traces.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::iso;
using test::TempDir;
using test::write_text_file;

TEST(GpxTest, RealFilesGiveTheirExpectedTraces) { test::expect_expected_traces("gpx", get_lat_lon_time_from_gpx); }

TEST(GpxTest, LocalTimeShiftsEveryTraceTime) {
    test::expect_local_time_shift(
        "t.gpx",
        "<gpx><trk><trkseg><trkpt lat=\"1\" lon=\"2\"><time>2021-05-06T10:00:00Z</time></trkpt>"
        "</trkseg></trk></gpx>",
        get_lat_lon_time_from_gpx);
}

// The gpx: prefix on the elements must not matter. Four track points and three waypoints go in,
// one waypoint has no time, and six points remain; the route point at 10:00:00 would make a
// seventh.
TEST(GpxTest, GpxReadsEveryTrackSegmentAndWaypointButNoRoute) {
    TempDir dir;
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
    const std::string out = test::captured_stdout();
    EXPECT_EQ(out, "Warning, 1 points of the GPX file " + dir / "t.gpx" + " have no time and are left out.\n");

    // Both kinds of point are merged by time. 12:00:03+02:00 becomes 10:00:03 and ties with the
    // waypoint at 47.6, whose time has no zone and is taken as it stands; tied points keep their
    // order in the file. Of the fraction .123456789 six digits are kept, cut and not rounded.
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

TEST(GpxTest, GpxWrittenByOurWriterReadsBack) {
    TempDir dir;
    // With 123999 microseconds, cutting gives .123 where rounding would give .124.
    const std::vector<GeotagPoint> points = {
        {DateTime(2021, 5, 6, 10, 0, 0, 123999), 47.123456789, 8.5, 400.25},
        {DateTime(2021, 5, 6, 10, 0, 1), 47.2, -122.75, std::nullopt},
    };
    write_gpx(dir / "w.gpx", points);
    const GpsTrace trace = get_lat_lon_time_from_gpx(dir / "w.gpx", false);
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(iso(trace[0].time), "2021-05-06T10:00:00.123000");
    EXPECT_EQ(trace[0].lat, 47.123456789);
    EXPECT_EQ(trace[0].ele, 400.25);
    EXPECT_EQ(iso(trace[1].time), "2021-05-06T10:00:01.000000");
    EXPECT_EQ(trace[1].lon, -122.75);
    // The missing elevation was written as 0, and after that the reader cannot tell it from a
    // measured one.
    EXPECT_EQ(trace[1].ele, 0.0);
}

TEST(GpxTest, GpxThatCannotBeReadIsAnErrorNamingTheFileAndTheFault) {
    TempDir dir;
    // A fault in a single point is enough to fail the file. 30 February has the form of a date but
    // is no day, so it is refused like the word yesterday. The messages count points from 1.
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
        // Each case gets its own name, from bad0.gpx on, so the case without a file cannot find
        // one left by another case.
        const std::string path = dir / ("bad" + std::to_string(n++) + ".gpx");
        if (c.content != nullptr) write_text_file(path, c.content);
        try {
            get_lat_lon_time_from_gpx(path, false);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            const std::string what = error.what();
            // The message must start with exactly this text and the path; the fault itself may
            // stand anywhere in it.
            EXPECT_TRUE(what.starts_with("Error, GPX file " + path + " cannot be read: ")) << what;
            EXPECT_NE(what.find(c.fault), std::string::npos) << what;
        }
    }
}

TEST(GpxTest, GpxPointsOutsideTheGlobeAreLeftOutWithAWarning) {
    TempDir dir;
    // The limits themselves still count as inside: latitude -90 with longitude 180 stays, while
    // latitude 200 and longitude -180.5 each cost their point. Both go into one count, whichever
    // coordinate is at fault.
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

TEST(GpxTest, GpxWithoutPointsGivesAnEmptyTrace) {
    TempDir dir;
    // The time in the metadata belongs to no point. Having no points is not a fault, so the result
    // is an empty trace and no exception.
    write_text_file(dir / "e.gpx",
                    "<gpx version=\"1.1\"><metadata><time>2021-05-06T10:00:00Z</time></metadata></gpx>");
    EXPECT_TRUE(get_lat_lon_time_from_gpx(dir / "e.gpx", false).empty());
}

TEST(GpxTest, WriteGpxSkipsZeroPositionsAndFormatsNumbers) {
    TempDir dir;
    const std::string path = dir / "track.gpx";
    test::write_text_file(path, "old content that must go");
    // One zero coordinate is enough to leave a point out, as in the second and third. A latitude
    // as small as 0.00001 stays and is written as 1e-05. A whole coordinate keeps its decimal, as
    // in 8.0, while the missing elevation is a plain 0.
    const std::vector<GeotagPoint> points = {
        {DateTime(2021, 6, 1, 12, 0, 5, 123999), 47.123456789, 8.0, {}},
        {DateTime(2021, 6, 1, 12, 0, 6), 0.0, 8.0, 3.0},
        {DateTime(2021, 6, 1, 12, 0, 7), 47.0, 0.0, 3.0},
        {DateTime(2021, 6, 1, 12, 0, 8), 0.00001, -122.5, -3.25},
    };
    write_gpx(path, points);
    EXPECT_EQ(
        test::read_text_file(path),
        "<gpx>\n<trk>\n<name>Vorlane GPX</name>\n<trkseg>\n"
        "<trkpt lat=\"47.123456789\" lon=\"8.0\">\n<ele>0</ele>\n<time>2021-06-01T12:00:05.123</time>\n</trkpt>\n"
        "<trkpt lat=\"1e-05\" lon=\"-122.5\">\n<ele>-3.25</ele>\n<time>2021-06-01T12:00:08.000</time>\n</trkpt>\n"
        "</trkseg>\n</trk>\n</gpx>\n");

    // This point has latitude 0, so no point is left to write. The text is shorter than the one
    // before it, so any remainder of the old file would show at the end.
    write_gpx(path, {points[1]});
    EXPECT_EQ(test::read_text_file(path),
              "<gpx>\n<trk>\n<name>Vorlane GPX</name>\n<trkseg>\n</trkseg>\n</trk>\n</gpx>\n");
    // The writer does not create missing folders.
    EXPECT_THROW(write_gpx(dir / "missing/track.gpx", points), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
