/*
 * Tests how the GPS log in a BlackVue camera file becomes track points, a GPX file and a verdict
 * on whether the camera stood still. The first tests feed log text built from NMEA sentences
 * straight to the log reader through read_log; the later ones go through whole video files,
 * recorded or built. In the log, RMC sentences give the date, GGA sentences give the points, and
 * the stamp in front of a sentence gives the camera's clock, which has to be corrected to UTC.
 */
#include "traces/gpx_from_blackvue.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/mp4_boxes.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "traces/gpx.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;

using test::VIDEO_DATA;

// A sentence with its checksum: "$" + body + "*hh".
std::string nmea(const std::string& body) {
    // The checksum is the XOR of the characters between "$" and "*". It stays within one byte, so
    // two hex digits and the closing NUL fit into hex[3].
    unsigned sum = 0;
    for (const char c : body) sum ^= static_cast<unsigned char>(c);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    return "$" + body + "*" + hex;
}

// A log line stamped with a camera clock time (its wall-clock reading as milliseconds since 1970).
std::string stamped(const DateTime& camera, const std::string& sentence) {
    // The camera's local reading is held in a DateTime as if it were UTC; dividing by 1000 turns
    // microseconds into milliseconds.
    return "[" + std::to_string(camera.unix_microseconds() / 1000) + "]" + sentence;
}

std::string gga(const std::string& utc, const std::string& lat = "4722.61322", const std::string& talker = "GP") {
    return nmea(talker + "GGA," + utc + "," + lat + ",N,00832.50164,E,1,09,0.92,408.2,M,47.3,M,,");
}

// The "A" marks a valid fix, and the date is day, month, year: 010519 is 1 May 2019.
std::string rmc(const std::string& utc, const std::string& date, const std::string& talker = "GP") {
    return nmea(talker + "RMC," + utc + ",A,4722.61322,N,00832.50164,E,19.438,60.00," + date + ",,,A");
}

std::string text(const DateTime& t) { return t.strftime("%Y-%m-%d %H:%M:%S.%f"); }

// Lets tests that do not care about the number of skipped lines leave it out.
std::vector<GeotagPoint> read_log(const std::string& log, size_t* skipped = nullptr) {
    size_t count = 0;
    std::vector<GeotagPoint> points = points_from_blackvue_log(log, count);
    if (skipped != nullptr) *skipped = count;
    return points;
}

TEST(GpxFromBlackvueTest, CameraClockIsCorrectedByItsTimeZone) {
    const DateTime utc(2019, 5, 1, 12, 0, 2);
    // The camera's lead over the sentence time is rounded to whole quarter hours and taken off,
    // along with the 1.8 s delay; whatever error remains stays in the result. Two hours ahead:
    // 14:00:03.8 less 2 h and 1.8 s is 12:00:02. With a lead of exactly 450 s, half a quarter, the
    // even multiple 0 is chosen, so 12:07:32 becomes 12:07:30.2.
    const struct {
        const char* name;
        double camera_lead_seconds;  // the camera's clock minus UTC, before its 1.8 s delay
        const char* expected;
    } cases[] = {
        {"two hours ahead", 7200, "2019-05-01 12:00:02.000000"},
        {"five hours behind", -18000, "2019-05-01 12:00:02.000000"},
        {"India, five and a half hours ahead", 19800, "2019-05-01 12:00:02.000000"},
        {"Nepal, five and three quarter hours ahead", 20700, "2019-05-01 12:00:02.000000"},
        {"Newfoundland, three and a half hours behind", -12600, "2019-05-01 12:00:02.000000"},
        {"seven and a half minutes to the even quarter", 450 - 1.8, "2019-05-01 12:07:30.200000"},
        {"a few seconds off", 4, "2019-05-01 12:00:06.000000"},
        {"two days ahead", 2 * 86400 + 3600, "2019-05-01 12:00:02.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 1.8 s are added here so that the table can give the lead without them.
        const DateTime camera = utc.plus_seconds(c.camera_lead_seconds + 1.8);
        const std::vector<GeotagPoint> points = read_log(stamped(camera, rmc("120002.00", "010519")) + "\n" +
                                                         stamped(camera, gga("120002.00")) + "\n");
        // The RMC sentence supplies only the date, so the two lines make one point.
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(text(points[0].time), c.expected);
        EXPECT_NEAR(points[0].lat, 47.376887, 1e-9);
        EXPECT_NEAR(points[0].lon, 8.541694, 1e-9);
        EXPECT_EQ(points[0].ele, 408.2);
    }
}

TEST(GpxFromBlackvueTest, LogLinesAndTheirFaults) {
    // Two hours and 1.8 s ahead of 12:00:02 UTC, so this stamp is corrected to exactly that time.
    const DateTime camera(2019, 5, 1, 14, 0, 3, 800000);
    const DateTime later = camera.plus_seconds(1.0);
    // Replaces the two checksum digits and leaves the sentence itself whole, so only the checksum
    // can give the fault away.
    const std::string bad_checksum = gga("120004.00").substr(0, gga("120004.00").size() - 2) + "00";
    size_t skipped = 0;
    // The line ends are mixed on purpose ("\r\n", "\r", "\n", an empty line and none at the end),
    // and each of them has to separate or end lines properly.
    const std::vector<GeotagPoint> points = read_log(
        stamped(camera, nmea("GPRMC,120001.00,V,,,,,,,010519,,,N")) + "\r\n" +          // no fix: no date from it
            stamped(camera, rmc("120002.00", "010519").substr(0, 20) + "*00") + "\r" +  // checksum error: quiet
            stamped(camera, nmea("GPGGA,,,,,,0,00,99.99,,,,,,")) + "\n" +               // no fix: no point
            stamped(camera, rmc("120002.00", "010519")) + "\n\n" +                      // the date
            stamped(camera, gga("120002.00")) + "\n" +                                  //
            gga("120002.50", "4722.61422") + "\n" +                                     // keeps the last stamp
            stamped(later, bad_checksum) + "\n" +                                       // left out, counted
            stamped(later, rmc("120003.00", "020519")) + "\n" +                         // date known: not read
            "[99999999999999999999]" + gga("120005.00") + "\n" +                        // no such time: left out
            stamped(later, gga("120003.00", "4722.61522")),
        &skipped);
    // The GGA sentence with the wrong checksum and the one with the impossible stamp. The cut RMC
    // sentence and the GGA sentence without a fix are not counted.
    EXPECT_EQ(skipped, 2u);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(text(points[0].time), "2019-05-01 12:00:02.000000");
    // The sentence says 12:00:02.5, but it has no stamp of its own and takes the one before it:
    // the time comes from the stamp.
    EXPECT_EQ(text(points[1].time), "2019-05-01 12:00:02.000000");
    EXPECT_LT(points[0].lat, points[1].lat);  // equal times in latitude order
    // Still 1 May, although the second RMC sentence says 2 May.
    EXPECT_EQ(text(points[2].time), "2019-05-01 12:00:03.000000");

    // A date without positions gives no points, and neither does an empty log; neither is an
    // error.
    EXPECT_TRUE(read_log(stamped(camera, rmc("120002.00", "010519")) + "\n").empty());
    EXPECT_TRUE(read_log("").empty());
}

// Multi-GNSS receivers write their sentences under other talkers than GP.
TEST(GpxFromBlackvueTest, SentencesOfEveryTalkerAreRead) {
    const DateTime camera(2019, 5, 1, 14, 0, 3, 800000);
    // The date comes from talker GN and one of the points from GL, so the sentence type alone must
    // decide how a line is used.
    const std::vector<GeotagPoint> points =
        read_log(stamped(camera, rmc("120002.00", "010519", "GN")) + "\n" +
                 stamped(camera, gga("120002.00", "4722.61322", "GN")) + "\n" +
                 stamped(camera.plus_seconds(1), gga("120003.00", "4722.61422", "GL")) + "\n");
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(text(points[0].time), "2019-05-01 12:00:02.000000");
    EXPECT_EQ(text(points[1].time), "2019-05-01 12:00:03.000000");
    EXPECT_NEAR(points[1].lat, 47 + 22.61422 / 60, 1e-9);
}

TEST(GpxFromBlackvueTest, LogsThatCannotBeRead) {
    const DateTime camera(2019, 5, 1, 14, 0, 3, 800000);
    // A missing date is an error here because there is a GGA sentence that needs one. In the
    // second log the bytes FF and FE can never occur in UTF-8; lines are counted from 1.
    const struct {
        const char* name;
        std::string log;
        const char* message;
    } cases[] = {
        {"no date", stamped(camera, gga("120002.00")), "no valid RMC sentence in the GPS log gives the date"},
        {"not UTF-8", stamped(camera, rmc("120002.00", "010519")) + "\n[1]\xff\xfe$GPGGA\n",
         "line 2 of the GPS log is not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            read_log(c.log);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            // Compares the whole message, line number included.
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

// Compares points with a JSON file of expected ones. A failed ASSERT leaves only this helper, so
// the calling test goes on.
void expect_points(const std::vector<GeotagPoint>& points, const std::string& expected_file) {
    const Json expected = Json::parse(read_file(VIDEO_DATA + expected_file))["points"];
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // The first 23 characters reach to the milliseconds, as in "2019-05-01 12:00:02.000";
        // finer digits are not compared.
        EXPECT_EQ(text(points[i].time).substr(0, 23), expected[i]["time"].get<std::string>().substr(0, 23));
        EXPECT_NEAR(points[i].lat, expected[i]["lat"].get<double>(), 1e-9);
        EXPECT_NEAR(points[i].lon, expected[i]["lon"].get<double>(), 1e-9);
        // Reads the height without testing for it, so the points passed in must have one.
        EXPECT_NEAR(*points[i].ele, expected[i]["alt"].get<double>(), 1e-9);
    }
}

TEST(GpxFromBlackvueTest, CameraFilesGiveTheirTrackAndStillness) {
    test::TempDir dir;
    for (const auto& [name, stationary] :
         {std::pair{"blackvue_moving", false}, std::pair{"blackvue_stationary", true}}) {
        SCOPED_TRACE(name);
        const std::string video = dir / (std::string(name) + ".mp4");
        // The GPX file is written beside the video, so the video is copied to keep the test data
        // folder unchanged.
        fs::copy_file(VIDEO_DATA + name + ".mp4", video);
        const auto [gpx, still] = gpx_from_blackvue(video);
        EXPECT_EQ(gpx, dir / (std::string(name) + ".gpx"));
        EXPECT_EQ(still, stationary);
        // Reads the points back from the GPX file, so that writing it is tested along with reading
        // the log.
        expect_points(get_lat_lon_time_from_gpx(gpx, false), std::string(name) + ".json");
    }
    // A camera whose clock runs on India's time, 5 h 30 min ahead: every fix at the GGA sentence's own time.
    expect_points(get_points_from_bv(VIDEO_DATA + "blackvue_halfhour_utc+5.5.mp4"),
                  "blackvue_halfhour_utc+5.5.json");
}

TEST(GpxFromBlackvueTest, StillnessIsTheRadiusAroundTheFirstPoint) {
    // One minute of latitude is about 1845.5 m along the meridian at 22 degrees north.
    test::TempDir dir;
    const DateTime camera(2019, 5, 1, 14, 0, 3, 800000);
    // The two distances lie half a metre on either side of the 10 m at which the verdict changes.
    for (const auto& [metres, stationary] : {std::pair{9.5, true}, std::pair{10.5, false}}) {
        SCOPED_TRACE(metres);
        char far[32];
        // Ten characters with five decimals, as in the log: 9.5 m are 0.00515 minutes, which gives
        // 2200.00515. The last digit is worth about 2 cm, well within the 0.05 m allowed below.
        std::snprintf(far, sizeof far, "%010.5f", 2200.0 + metres / 1845.5);
        const std::string log = stamped(camera, rmc("120002.00", "010519")) + "\n" +
                                stamped(camera, gga("120002.00", "2200.00000")) + "\n" +
                                stamped(camera.plus_seconds(1), gga("120003.00", far)) + "\n";
        const std::string video = dir / "camera.mp4";
        write_file_atomically(video, test::blackvue_file("DR750S-2CH", log));
        const std::vector<GeotagPoint> points = get_points_from_bv(video);
        ASSERT_EQ(points.size(), 2u);
        // Makes sure that the built log really has the wanted distance before the verdict on it is
        // tested.
        ASSERT_NEAR(get_max_distance_from_start(points), metres, 0.05);
        // Both rounds use the same file names, so the second one also replaces an existing GPX
        // file.
        EXPECT_EQ(gpx_from_blackvue(video), std::make_pair(dir / "camera.gpx", stationary));
        EXPECT_EQ(get_lat_lon_time_from_gpx(dir / "camera.gpx", false).size(), 2u);
    }
}

TEST(GpxFromBlackvueTest, FilesWithoutALogAndFilesThatCannotBeRead) {
    test::TempDir dir;
    fs::copy_file(VIDEO_DATA + "clip10.mp4", dir / "clip10.mp4");
    // Without a GPS log the path is empty, the camera counts as still, and no file is written.
    EXPECT_EQ(gpx_from_blackvue(dir / "clip10.mp4"), std::make_pair(std::string(), true));
    EXPECT_FALSE(fs::exists(dir / "clip10.gpx"));

    std::string broken = test::blackvue_file("DR900S-1CH", "[1]x\n");
    // Byte 36 is the highest byte of the box's big-endian size, which now claims at least
    // 0x7F000000 bytes, about 2.1 billion.
    broken[36] = '\x7f';  // the camera's free box now claims far more than the file holds
    write_file_atomically(dir / "broken.mp4", broken);
    try {
        gpx_from_blackvue(dir / "broken.mp4");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        // The "/" binds tighter than "+", so the folder and file name are joined before the
        // message is put together.
        EXPECT_TRUE(contains(error.what(), "error parsing blackvue GPS information of " + dir / "broken.mp4" +
                                               ": box 'free' at byte 36"))
            << error.what();
    }
    // A failed run must not leave a GPX file behind.
    EXPECT_FALSE(fs::exists(dir / "broken.gpx"));
}

}  // namespace
}  // namespace vorlane
