/*
 * Tests the reading of GPMF telemetry in two steps: parse_gpmf turns bytes into frames of GPS
 * samples, and timed_points turns the frames into points with a time each. Most inputs are built
 * item by item from the gpmf_ helpers, so that a single property can be varied; the last test uses
 * a recording and a file of expected points. Coordinates are raw integers that the stream's scales
 * divide, so 475000000 stands for 47.5 degrees.
 */
#include "traces/gpmf.hpp"

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/gpmf_items.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using test::gpmf_gps5;
using test::gpmf_gps9;
using test::gpmf_gps9_payload;
using test::gpmf_gpsf;
using test::gpmf_gpsu;
using test::gpmf_item;
using test::gpmf_nest;
using test::gpmf_payload;
using test::gpmf_scal;
using test::Gps9Sample;

// Leaves out the date, so these comparisons cover the time of day only.
std::string micro(const DateTime& t) { return t.strftime("%H:%M:%S.%f"); }

// `count` points one after another, 1e-5 degrees apart.
std::vector<std::array<std::int32_t, 3>> points(int count) {
    std::vector<std::array<std::int32_t, 3>> out;
    // Raw steps of 100 at a scale of 10000000 give the 1e-5 degrees; only the latitude changes.
    for (int i = 0; i < count; ++i) out.push_back({475000000 + 100 * i, 85000000, 412000});
    return out;
}

// The raw values divide to 47.5, 8.5 and 412000 / 1000 = 412.0, which doubles hold exactly, so
// plain equality is right here. The time text reads as year, month, day, hour, minute, second,
// each of two digits.
TEST(GpmfTest, SamplesAreDividedByTheirScales) {
    const std::string telemetry = gpmf_payload("210506100000.000", {{475000000, 85000000, 412000}});
    const std::vector<TelemetryFrame> frames = parse_gpmf(telemetry);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].points.size(), 1u);
    EXPECT_EQ(frames[0].points[0].lat, 47.5);
    EXPECT_EQ(frames[0].points[0].lon, 8.5);
    EXPECT_EQ(frames[0].points[0].ele, 412.0);
    EXPECT_EQ(frames[0].gps_time, DateTime(2021, 5, 6, 10, 0, 0));
}

TEST(GpmfTest, PointsAreSpreadOverTheirPayload) {
    // Four payloads that start at seconds 0, 1, 6 and 2, with 18 + 2 + 2 + 3 = 25 points. The last
    // start lies before the one ahead of it on purpose.
    const std::vector<GeotagPoint> timed = timed_points(
        parse_gpmf(gpmf_payload("210506100000.000", points(18)) + gpmf_payload("210506100001.000", points(2)) +
                   gpmf_payload("210506100006.000", points(2)) + gpmf_payload("210506100002.000", points(3))));
    ASSERT_EQ(timed.size(), 25u);
    // 1 s over 18 points: a step of 55556 microseconds.
    EXPECT_EQ(micro(timed[0].time), "10:00:00.000000");
    // The step is rounded to whole microseconds before it is multiplied: point 17 lies at 17 *
    // 55556 = 944452, where 17/18 of a second would round to 944444.
    EXPECT_EQ(micro(timed[1].time), "10:00:00.055556");
    EXPECT_EQ(micro(timed[2].time), "10:00:00.111112");
    EXPECT_EQ(micro(timed[17].time), "10:00:00.944452");
    // A gap in recording: two points over five seconds.
    EXPECT_EQ(micro(timed[18].time), "10:00:01.000000");
    // From second 1 to second 6 are 5 s, shared by two points: 2.5 s each.
    EXPECT_EQ(micro(timed[19].time), "10:00:03.500000");
    // A next payload that is earlier gives decreasing times.
    EXPECT_EQ(micro(timed[20].time), "10:00:06.000000");
    // From second 6 back to second 2 are -4 s over two points, so the second point lies 2 s before
    // the first.
    EXPECT_EQ(micro(timed[21].time), "10:00:04.000000");
    // The last payload is spread over one second.
    EXPECT_EQ(micro(timed[22].time), "10:00:02.000000");
    // A third of a second rounds to 333333 microseconds, and twice that is 666666, not 666667.
    EXPECT_EQ(micro(timed[23].time), "10:00:02.333333");
    EXPECT_EQ(micro(timed[24].time), "10:00:02.666666");
}

// HERO11 and later: "GPS9" samples carry their own UTC time, as days since 2000 and seconds since midnight.
TEST(GpmfTest, Gps9SamplesAreTimedByThemselves) {
    // 8160 days after 2000-01-01 is 2022-05-05; 36000.5 s is 10:00:00.500.
    const auto sample = [](std::int32_t lat, std::int32_t seconds_ms, std::uint16_t fix = 3) {
        // The raw values are latitude, longitude, height, two zeros, the day number and the
        // milliseconds of the day; the fix type comes last, and 0 means no fix.
        return Gps9Sample{{lat, 85000000, 412000, 0, 0, 8160, seconds_ms}, 100, fix};
    };
    // Two payloads of two samples each; the first sample of the second payload has no fix, so
    // three of the four become points.
    const std::vector<TelemetryFrame> frames =
        parse_gpmf(gpmf_gps9_payload({sample(475000000, 36000500), sample(475000100, 36000600)}) +
                   gpmf_gps9_payload({sample(475000200, 36001700, 0), sample(475000300, 36001800)}));
    ASSERT_EQ(frames.size(), 2u);
    // The dropped sample is still counted in its frame.
    EXPECT_EQ(frames[1].without_fix, 1u);

    const std::vector<GeotagPoint> timed = timed_points(frames);
    ASSERT_EQ(timed.size(), 3u);
    EXPECT_EQ(timed[0].time.strftime("%Y-%m-%d %H:%M:%S.%f"), "2022-05-05 10:00:00.500000");
    // 36000.6 s and 36001.8 s after midnight are 10:00:00.6 and 10:00:01.8: the samples' own
    // times, not an even spread over the payload.
    EXPECT_EQ(micro(timed[1].time), "10:00:00.600000");
    EXPECT_EQ(micro(timed[2].time), "10:00:01.800000");
    EXPECT_EQ(timed[0].lat, 47.5);
    EXPECT_EQ(timed[0].lon, 8.5);
    EXPECT_EQ(timed[0].ele, 412.0);
    // Written as the same division that the scale asks for, so that the doubles can be compared
    // exactly.
    EXPECT_EQ(timed[2].lat, 475000300 / 1e7);  // the sample of the second payload with a fix

    // A HERO11 payload holds both: its "GPS5" samples count, as on older cameras.
    const std::string both =
        gpmf_nest("DEVC", gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) +
                              gpmf_nest("STRM", gpmf_gpsu("220505100000.000") +
                                                    gpmf_scal({10000000, 10000000, 1000, 1000, 100}) +
                                                    gpmf_gps5({{465000000, 75000000, 500000, 0, 0}})) +
                              gpmf_nest("STRM", gpmf_scal({10000000, 10000000, 1000, 1000, 100, 1, 1000, 100, 1}) +
                                                    gpmf_gps9({sample(475000000, 36000500)})));
    // The two streams differ in position and time, so the result shows which one was read: 46.5
    // and 10:00:00.0 come from "GPS5", while "GPS9" would give 47.5 and 10:00:00.5.
    const std::vector<GeotagPoint> hero11 = timed_points(parse_gpmf(both));
    ASSERT_EQ(hero11.size(), 1u);
    EXPECT_EQ(hero11[0].lat, 46.5);
    EXPECT_EQ(micro(hero11[0].time), "10:00:00.000000");
}

// Without a fix the receiver writes placeholder positions (and often a placeholder time).
TEST(GpmfTest, SamplesWithoutAFixAreLeftOut) {
    // Builds a payload with two samples at the same place; with std::nullopt as the fix it holds
    // no "GPSF" item at all.
    const auto payload = [](std::string_view gpsu, std::optional<std::uint32_t> fix, std::int32_t lat) {
        const std::string stream = gpmf_gpsu(gpsu) + (fix ? gpmf_gpsf(*fix) : "") +
                                   gpmf_scal({10000000, 10000000, 1000, 1000, 100}) +
                                   gpmf_gps5({{lat, 85000000, 412000, 0, 0}, {lat, 85000000, 412000, 0, 0}});
        return gpmf_nest("DEVC",
                         gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) + gpmf_nest("STRM", stream));
    };
    const std::vector<TelemetryFrame> frames =
        parse_gpmf(payload("150101000000.000", 0, 1) + payload("210506100000.000", 3, 475000000) +
                   payload("210506100001.000", 0, 1) + payload("210506100002.000", std::nullopt, 475000100));
    // Payloads without a fix stay as frames, since their times still bound the payloads before
    // them.
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_EQ(frames[0].without_fix, 2u);
    EXPECT_EQ(frames[2].without_fix, 2u);
    const std::vector<GeotagPoint> timed = timed_points(frames);
    // Eight samples in four payloads, less the two samples of each of the two payloads without a
    // fix.
    ASSERT_EQ(timed.size(), 4u);
    // The fixed payload still spans the second up to the next payload, with or without a fix.
    EXPECT_EQ(micro(timed[0].time), "10:00:00.000000");
    // The next payload, at 10:00:01, has no fix but still ends this one's span, so the step is 0.5
    // s. If it were passed over, the span would reach to 10:00:02 and this point would lie at
    // 10:00:01.
    EXPECT_EQ(micro(timed[1].time), "10:00:00.500000");
    EXPECT_EQ(timed[1].lat, 47.5);
    // A payload without "GPSF" is taken as fixed.
    EXPECT_EQ(micro(timed[2].time), "10:00:02.000000");

    // Telemetry without any fix gives no points at all.
    EXPECT_TRUE(timed_points(parse_gpmf(payload("150101000000.000", 0, 1))).empty());
}

TEST(GpmfTest, TelemetryWithoutGpsSamplesHasNoFrames) {
    EXPECT_TRUE(parse_gpmf("").empty());
    // A valid stream of another sensor, with a scale of its own: it must be passed over without an
    // error and without an empty frame.
    const std::string accelerometer =
        gpmf_nest("DEVC", gpmf_item("DVID", 'L', 4, 1, std::string("\0\0\0\1", 4)) +
                              gpmf_nest("STRM", gpmf_item("SCAL", 's', 2, 1, "\x01\xa2") +
                                                    gpmf_item("ACCL", 's', 6, 2, "abcdefghijkl")));
    EXPECT_TRUE(parse_gpmf(accelerometer).empty());
}

TEST(GpmfTest, FaultsAreErrorsNotCrashes) {
    // A payload of 128 bytes that ends in its "GPS5" item: the header at byte 80, then two samples
    // of 20 bytes from byte 88. Cutting off 8 bytes leaves 32 of the 40.
    const std::string good = gpmf_payload("210506100000.000", points(2));
    // Values are counted from 0, so the missing scale for value 5 of "GPS9" is the one for the day
    // number. The day -999999 lies some 2738 years before 2000, earlier than year 1.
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
        {"GPS9 of 20 bytes", gpmf_scal({1, 1, 1}) + gpmf_item("GPS9", '?', 20, 1, "0123456789abcdefghij"),
         "GPS9 sample of 20 bytes, not 32"},
        {"GPS9 without a scale for its time", gpmf_scal({1, 1, 1}) + gpmf_gps9({{{1, 2, 3, 4, 5, 6, 7}}}),
         "GPS9 sample without a scale for its value 5"},
        {"GPS9 beyond the calendar",
         gpmf_scal({1, 1, 1, 1, 1, 1, 1, 1, 1}) + gpmf_gps9({{{1, 2, 3, 4, 5, -999999, 7}}}),
         "GPS9 sample dated outside the calendar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Both steps run inside the try, as a fault may show up while parsing or only when
            // times are given.
            timed_points(parse_gpmf(c.telemetry));
            ADD_FAILURE() << "no error";
        } catch (const GpmfError& error) {
            // The table holds only a part of each message, so a substring is looked for.
            EXPECT_TRUE(test::contains(error.what(), c.message)) << error.what();
        }
    }
    // Samples without a "GPSU" time can be parsed, and three scales are enough for "GPS5"; the
    // error comes only when the points are to be timed.
    const std::string no_time = gpmf_scal({1, 1, 1}) + gpmf_gps5({{1, 2, 3, 4, 5}});
    EXPECT_EQ(parse_gpmf(no_time).size(), 1u);
    EXPECT_THROW(timed_points(parse_gpmf(no_time)), GpmfError);
}

// The telemetry track of a GoPro MAX, as ffmpeg copies it out: nested streams, scales of 2 and 4 bytes,
// padded items, complex and 64-bit types.
TEST(GpmfTest, RealCameraTelemetry) {
    const std::string data = test::test_data_dir() + "/video/";
    const std::vector<TelemetryFrame> frames = parse_bin(data + "max-heromode.bin");
    // The counts of the first and last frame are checked apart from the points, so a wrong split
    // into payloads is told from a wrong value.
    ASSERT_EQ(frames.size(), 11u);
    EXPECT_EQ(frames[0].points.size(), 17u);
    EXPECT_EQ(frames[10].points.size(), 10u);

    const std::vector<GeotagPoint> timed = timed_points(frames);
    const Json expected = Json::parse(read_file(data + "max-heromode.expected.json"))["points"];
    ASSERT_EQ(timed.size(), expected.size());
    // Positions are compared exactly, without a tolerance, so a change in how the scales are
    // applied shows up even in the last digit.
    for (size_t i = 0; i < timed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(timed[i].time.strftime("%Y-%m-%d %H:%M:%S.%f"), expected[i]["time"].get<std::string>());
        EXPECT_EQ(timed[i].lat, expected[i]["lat"].get<double>());
        EXPECT_EQ(timed[i].lon, expected[i]["lon"].get<double>());
        EXPECT_EQ(timed[i].ele, expected[i]["ele"].get<double>());
    }
}

}  // namespace
}  // namespace vorlane
