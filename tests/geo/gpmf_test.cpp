/*
 * Checks the reading of GPMF telemetry, mostly on byte strings built by the helpers from
 * support/gpmf_items.hpp. Data takes two steps: parse_gpmf turns the bytes into frames with scaled
 * points and a GPS time, and timed_points then gives each point its own time by looking at the
 * start of the following frame. Faults may surface in either step as GpmfError. The last test runs
 * both steps on a recorded track and compares each point with stored values.
 */
#include "geo/gpmf.hpp"

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/gpmf_items.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using test::gpmf_gps5;
using test::gpmf_gpsu;
using test::gpmf_item;
using test::gpmf_nest;
using test::gpmf_payload;
using test::gpmf_scal;

// Leaves out the date but keeps all six digits of the fraction, so that rounding of the time step
// shows.
std::string micro(const DateTime& t) { return t.strftime("%H:%M:%S.%f"); }

// `count` points one after another, 1e-5 degrees apart.
std::vector<std::array<std::int32_t, 3>> points(int count) {
    // The values are raw integers as they stand in a sample: 475000000 becomes 47.5 degrees after
    // scaling and 412000 becomes 412 m. Adding 100 per point therefore moves the latitude by
    // 0.00001 degrees.
    std::vector<std::array<std::int32_t, 3>> out;
    for (int i = 0; i < count; ++i) out.push_back({475000000 + 100 * i, 85000000, 412000});
    return out;
}

TEST(GpmfTest, SamplesAreDividedByTheirScales) {
    const std::string telemetry = gpmf_payload("210506100000.000", {{475000000, 85000000, 412000}});
    const std::vector<TelemetryFrame> frames = parse_gpmf(telemetry);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].points.size(), 1u);
    EXPECT_EQ(frames[0].points[0].lat, 47.5);
    EXPECT_EQ(frames[0].points[0].lon, 8.5);
    EXPECT_EQ(frames[0].points[0].ele, 412.0);
    // The time text holds two digits each for year, month, day, hour, minute and second, so
    // 210506100000.000 is 10:00:00 on 6 May 2021.
    EXPECT_EQ(frames[0].gps_time, DateTime(2021, 5, 6, 10, 0, 0));
}

TEST(GpmfTest, PointsAreSpreadOverTheirPayload) {
    // Four payloads with 18, 2, 2 and 3 points start at seconds 0, 1, 6 and 2. A payload lasts
    // until the next one starts, and that span is divided by its number of points.
    const std::vector<GeotagPoint> timed = timed_points(
        parse_gpmf(gpmf_payload("210506100000.000", points(18)) + gpmf_payload("210506100001.000", points(2)) +
                   gpmf_payload("210506100006.000", points(2)) + gpmf_payload("210506100002.000", points(3))));
    ASSERT_EQ(timed.size(), 25u);
    // 1 s over 18 points: a step of 55556 microseconds.
    EXPECT_EQ(micro(timed[0].time), "10:00:00.000000");
    // The step is rounded to whole microseconds first and then multiplied. The last point is thus
    // at 17 * 55556 = 944452, where rounding each time separately would give 944444.
    EXPECT_EQ(micro(timed[1].time), "10:00:00.055556");
    EXPECT_EQ(micro(timed[2].time), "10:00:00.111112");
    EXPECT_EQ(micro(timed[17].time), "10:00:00.944452");
    // A gap in recording: two points over five seconds.
    EXPECT_EQ(micro(timed[18].time), "10:00:01.000000");
    // The step is (6 - 1) / 2 = 2.5 seconds.
    EXPECT_EQ(micro(timed[19].time), "10:00:03.500000");
    // A next payload that is earlier gives decreasing times.
    EXPECT_EQ(micro(timed[20].time), "10:00:06.000000");
    // The step is (2 - 6) / 2 = -2 seconds, so the second point falls before the first and the
    // order of the list is kept.
    EXPECT_EQ(micro(timed[21].time), "10:00:04.000000");
    // The last payload is spread over one second.
    EXPECT_EQ(micro(timed[22].time), "10:00:02.000000");
    // A third of a second becomes 333333 microseconds, and twice that is 666666, not 666667.
    EXPECT_EQ(micro(timed[23].time), "10:00:02.333333");
    EXPECT_EQ(micro(timed[24].time), "10:00:02.666666");
}

TEST(GpmfTest, TelemetryWithoutGpsSamplesHasNoFrames) {
    EXPECT_TRUE(parse_gpmf("").empty());
    // A well-formed stream with a scale and two samples, but of another sensor. Only GPS samples
    // may produce a frame.
    const std::string accelerometer =
        gpmf_nest("DEVC", gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) +
                              gpmf_nest("STRM", gpmf_item("SCAL", 's', 2, 1, "\x01\xa2") +
                                                    gpmf_item("ACCL", 's', 6, 2, "abcdefghijkl")));
    EXPECT_TRUE(parse_gpmf(accelerometer).empty());
}

TEST(GpmfTest, FaultsAreErrorsNotCrashes) {
    // Two samples make this payload 128 bytes long. Its GPS5 item starts at byte 80 with an 8-byte
    // header and 2 * 20 = 40 bytes of data, so cutting off 8 bytes leaves 32. The numbers in the
    // messages below depend on this layout.
    const std::string good = gpmf_payload("210506100000.000", points(2));
    const struct {
        const char* name;
        std::string telemetry;
        const char* message;
    } cases[] = {
        {"8-byte scales", gpmf_item("SCAL", 'J', 8, 1, "12345678"), "unknown scal size"},
        {"header cut off", good + std::string("DEVC\0\1", 6), "telemetry ends inside an item header at byte 128"},
        {"data cut off", good.substr(0, good.size() - 8),
         "telemetry ends inside the item 'GPS5' at byte 80: 40 bytes of data, 32 left"},
        {"GPS5 of 16 bytes", gpmf_scal({1, 1, 1}) + gpmf_item("GPS5", 'l', 16, 1, "0123456789abcdef"),
         "GPS5 sample of 16 bytes, not 20"},
        {"GPS5 before any scale", gpmf_gps5({{1, 2, 3, 4, 5}}), "GPS5 sample without a scale for its value 0"},
        {"a scale of 0", gpmf_scal({1, 0, 1}) + gpmf_gps5({{1, 2, 3, 4, 5}}), "GPS5 sample with a scale of 0"},
        {"GPSU that is no time", gpmf_gpsu("21050610000x.000"), "GPSU time '21050610000x.000' does not match"},
        {"GPSU of a day that is not", gpmf_gpsu("210230100000.000"), "does not match"},
    };
    // Both steps run inside the try block, so a case passes whichever of them reports the fault.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            timed_points(parse_gpmf(c.telemetry));
            ADD_FAILURE() << "no error";
        } catch (const GpmfError& error) {
            EXPECT_TRUE(test::contains(error.what(), c.message)) << error.what();
        }
    }
    // Samples without a GPS time still parse into a frame. The missing time matters only when
    // points are to be dated, so the second step is the one that throws.
    const std::string no_time = gpmf_scal({1, 1, 1}) + gpmf_gps5({{1, 2, 3, 4, 5}});
    EXPECT_EQ(parse_gpmf(no_time).size(), 1u);
    EXPECT_THROW(timed_points(parse_gpmf(no_time)), GpmfError);
}

// The telemetry track of a GoPro MAX, as ffmpeg copies it out: nested streams, scales of 2 and 4 bytes,
// padded items, complex and 64-bit types.
TEST(GpmfTest, RealCameraTelemetry) {
    const std::string data = test::test_data_dir() + "/video/";
    const std::vector<TelemetryFrame> frames = parse_bin(data + "max-heromode.bin");
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames[0].points.size(), 17u);
    EXPECT_EQ(frames[10].points.size(), 10u);

    const std::vector<GeotagPoint> timed = timed_points(frames);
    const Json expected = Json::parse(read_file(data + "max-heromode.expected.json"))["points"];
    // The sizes must agree before the loop uses one index for both lists.
    ASSERT_EQ(timed.size(), expected.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(timed[i].time.strftime("%Y-%m-%d %H:%M:%S.%f"), expected[i]["time"].get<std::string>());
        EXPECT_EQ(timed[i].lat, expected[i]["lat"].get<double>());
        EXPECT_EQ(timed[i].lon, expected[i]["lon"].get<double>());
        // The elevation is optional, and an absent one compares unequal to a number, so this also
        // checks that it is present.
        EXPECT_EQ(timed[i].ele, expected[i]["ele"].get<double>());
    }
}

}  // namespace
}  // namespace vorlane
