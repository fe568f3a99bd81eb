// Runs of extract_geotag_data on temporary import folders: the records, markers and events it leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "base/text.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "support/tiff_builder.hpp"
#include "traces/gpx.hpp"
#include "traces/nmea.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using Env = std::map<std::string, std::optional<std::string>>;
using test::contains;
using test::file_exists;
using test::ImageBuilder;
using test::ProgramResult;
using test::read_text_file;
using test::write_text_file;

using test::GPS_DATA;

// A trace heading north: 47.0 N at 10:00:00 (400 m) to 47.1 N at 10:00:10 (500 m), along 8.0 E.
const char* const NORTH_GPX = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><trkseg>
    <trkpt lat="47.0" lon="8.0"><ele>400</ele><time>2021-05-06T10:00:00Z</time></trkpt>
    <trkpt lat="47.1" lon="8.0"><ele>500</ele><time>2021-05-06T10:00:10Z</time></trkpt>
  </trkseg></trk>
</gpx>
)";

// Googletest builds a new fixture object for each test, so each test starts with its own home
// folder and work folder. Traces go into dir_ beside images_, not inside it, which keeps them out
// of the folder that the program searches for images.
class GeotagTest : public ::testing::Test {
protected:
    // The program refuses an import path that does not exist, so the folder is made before the
    // test body runs. It starts empty, and tests that want subfolders create them themselves.
    void SetUp() override { fs::create_directories(images_); }

    // The import path is read from images_ at the moment of the call, so a test that changes
    // images_ first also changes what the program is given. The caller's arguments follow the
    // fixed ones. The exit status is handed back unchecked, and each test decides what it should
    // be.
    ProgramResult run(const Args& args, const Env& env = {}) const {
        Args full = {"--advanced", "extract_geotag_data", "--import_path", images_};
        full.insert(full.end(), args.begin(), args.end());
        return test::run_tool(full, test::isolated_options(home_.path(), env));
    }

    // Joins with a plain slash because the same text is also expected inside the program's
    // messages, which name an image as the import path, a slash and the relative name.
    std::string image(const std::string& name) const { return images_ + "/" + name; }

    // A file in the log root of an image of the import folder.
    std::string logged(const std::string& name, const std::string& file) const {
        // The log root lies beside the image and is named after it without the extension. For
        // "sub/b.jpg" and the file "x" the result is images_/sub/.vorlane/logs/b/x. Two images in
        // one folder that differ only in extension would therefore map to the same place, so tests
        // give them different stems.
        const fs::path path(image(name));
        return (path.parent_path() / ".vorlane/logs" / path.stem() / file).string();
    }

    // Asks for the one marker and the absence of the other, so a rerun that changes the outcome
    // must also have removed the marker of the earlier run.
    bool succeeded(const std::string& name) const {
        return file_exists(logged(name, "geotag_process_success")) &&
               !file_exists(logged(name, "geotag_process_failed"));
    }
    // An image that was not processed at all has no marker and is neither failed nor succeeded, so
    // the negation of one does not give the other. A failed image must also have no record left,
    // not even one from an earlier successful run.
    bool failed(const std::string& name) const {
        return file_exists(logged(name, "geotag_process_failed")) &&
               !file_exists(logged(name, "geotag_process_success")) &&
               !file_exists(logged(name, "geotag_process.json"));
    }
    // Reads the file again on each call, so a call after a rerun sees the new values. It needs a
    // record to exist: check succeeded() first where the image may have failed.
    Json record(const std::string& name) const {
        return Json::parse(read_text_file(logged(name, "geotag_process.json")));
    }

    test::TempDir home_;
    // Must stay declared before images_, whose initialiser uses it: members are initialised in the
    // order of their declaration.
    test::TempDir dir_;
    std::string images_ = dir_ / "images";
};

TEST_F(GeotagTest, ExifSourceRecordsEveryImageAndGoesOnPastBadOnes) {
    // The sub-second text "5" is a decimal fraction, half a second, so the capture time below ends
    // in 500 and not in 005.
    ImageBuilder()
        .capture_time("2021:05:06 10:11:12")
        .subsec("5")
        .position(47.5, 8.25)
        .altitude(410.5)
        .direction(90)
        .write(image("a.jpg"));
    // The image in the subfolder shows that the import folder is searched in depth.
    fs::create_directories(image("sub"));
    // Has a time but no position, which fails later than c.jpg does: its EXIF can be read, but a
    // required value is not there.
    ImageBuilder().capture_time("2021:05:06 10:11:13").write(image("sub/b.jpg"));
    write_text_file(image("c.jpg"), "not a JPEG");

    // The offset is added to the EXIF direction: 90 + (-90) gives the heading 0.0 expected below.
    // The variable names descriptor 2 as the event channel, so the events arrive in result.err and
    // leave standard output to the messages.
    const ProgramResult result = run({"--offset_angle", "-90"}, {{"NODE_CHANNEL_FD", "2"}});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    // The whole output is compared, so the order counts: c.jpg in the folder itself comes before
    // sub/b.jpg, although "sub/b.jpg" was written first. The good image a.jpg adds no line, and
    // two failures out of three still end with exit status 0.
    EXPECT_EQ(result.out,
              "Running geotag_process for 3 images, skipping 0 images.\n"
              "Error, EXIF could not be read for image " +
                  image("c.jpg") +
                  ", geotagging process failed for this image since gps/time properties not read.\n"
                  "Error, " +
                  image("sub/b.jpg") +
                  " image latitude or longitude tag not in EXIF. Geotagging process failed for this image, since "
                  "this is required information.\n"
                  "Sub process ended\n");

    EXPECT_TRUE(succeeded("a.jpg"));
    // Compares the text and not the parsed values, which pins the order of the members, the indent
    // of four spaces, the decimal point in 0.0 and the missing newline at the end.
    EXPECT_EQ(read_text_file(logged("a.jpg", "geotag_process.json")),
              "{\n"
              "    \"VORLatitude\": 47.5,\n"
              "    \"VORLongitude\": 8.25,\n"
              "    \"VORCaptureTime\": \"2021_05_06_10_11_12_500\",\n"
              "    \"VORAltitude\": 410.5,\n"
              "    \"VORCompassHeading\": {\n"
              "        \"TrueHeading\": 0.0,\n"
              "        \"MagneticHeading\": 0.0\n"
              "    }\n"
              "}");
    EXPECT_TRUE(failed("sub/b.jpg"));
    EXPECT_TRUE(failed("c.jpg"));

    // The events on the channel (standard error here): one per image, and the error reports.
    for (const std::string& event :
         {R"({"type":"geotag_process","payload":{"image":")" + image("a.jpg") +
              R"(","status":"success","description":{"VORLatitude":47.5,"VORLongitude":8.25,)"
              R"("VORCaptureTime":"2021_05_06_10_11_12_500","VORAltitude":410.5,)"
              R"("VORCompassHeading":{"TrueHeading":0.0,"MagneticHeading":0.0}}}})"
              "\n",
          R"({"type":"error","payload":{"message":"Error, EXIF could not be read for image )" + image("c.jpg") +
              R"(, geotagging process failed for this image since gps/time properties not read."}})"
              "\n",
          R"({"type":"geotag_process","payload":{"image":")" + image("sub/b.jpg") +
              R"(","status":"failed","description":{}}})"
              "\n"}) {
        // Each expected event ends with its newline, so it must close its line. Only its presence
        // is tested, not its place among the other events.
        EXPECT_TRUE(contains(result.err, event)) << event << "\nnot in\n" << result.err;
    }

    // Failed images are taken again, done ones only with --rerun.
    const ProgramResult again = run({});
    // The first run left a.jpg with a success marker and the other two with failure markers, hence
    // two taken and one skipped.
    EXPECT_TRUE(again.out.starts_with("Running geotag_process for 2 images, skipping 1 images.\n")) << again.out;
    const ProgramResult rerun = run({"--rerun"});
    EXPECT_TRUE(rerun.out.starts_with("Running geotag_process for 3 images, skipping 0 images.\n")) << rerun.out;
    // This run has no --offset_angle, so the EXIF direction of 90 comes through unchanged. The 0.0
    // of the first run would still stand here if the record had not been rewritten.
    EXPECT_EQ(record("a.jpg")["VORCompassHeading"]["TrueHeading"], 90.0);
}

// One unreadable entry costs only itself (named when verbose); a position outside the globe is no
// position, and the run says why.
TEST_F(GeotagTest, ExifSourceSkipsUnreadableEntriesAndRefusesImpossiblePositions) {
    using test::ascii_entry;
    using test::rational_entry;
    // The value is 100 bytes long and is said to start at 60000, far past the end of this small
    // EXIF block, so the reader has to give up this entry but not the directory around it.
    const test::TiffEntry comment_outside{0x9286, 7, 100, std::string(100, 'c'), 60000};
    write_text_file(image("bad_entry.jpg"),
                    test::jpeg_with_exif(
                        test::build_tiff({}, {ascii_entry(0x9003, "2021:05:06 10:11:12"), comment_outside},
                                         {ascii_entry(1, "N"), rational_entry(2, {{47, 1}, {30, 1}, {0, 1}}),
                                          ascii_entry(3, "E"), rational_entry(4, {{8, 1}, {15, 1}, {0, 1}})})));
    // The raw tag is set after position() and replaces the latitude it wrote, while the longitude
    // of 8.25 stays. That is why the warning below names the pair 999999.0, 8.25.
    ImageBuilder()
        .capture_time("2021:05:06 10:11:13")
        .position(47.5, 8.25)
        .tag("Exif.GPSInfo.GPSLatitude", "999999/1 0/1 0/1")
        .write(image("far.jpg"));

    // The warning about the left-out entry needs --verbose.
    const ProgramResult result = run({"--verbose"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Warning, an EXIF entry of image " + image("bad_entry.jpg") +
                                         " is left out: the value of tag 0x9286 of the Exif directory lies "
                                         "outside the EXIF data\n"))
        << result.out;
    // Degrees, minutes and seconds add up as 47 + 30/60 + 0/3600 = 47.5. The capture time checked
    // next stands in the same directory as the bad entry, so it shows that the neighbours survive.
    EXPECT_EQ(record("bad_entry.jpg")["VORLatitude"], 47.5);
    EXPECT_EQ(record("bad_entry.jpg")["VORCaptureTime"], "2021_05_06_10_11_12_000");

    EXPECT_TRUE(contains(result.out, "Warning, image " + image("far.jpg") +
                                         " has no position: the position 999999.0, 8.25 is outside the "
                                         "latitudes -90 to 90 or the longitudes -180 to 180\n"))
        << result.out;
    // Having a valid capture time does not save the image: without a usable position it is failed
    // and gets no record.
    EXPECT_TRUE(failed("far.jpg"));
}

TEST_F(GeotagTest, ExifSourceWithTimeOffsetGeotagsAgainstTheImagesOwnTrace) {
    // This image and the next are the two that carry a position and so form the trace: 0.01
    // degrees of latitude and 10 metres of altitude per second, over ten seconds.
    ImageBuilder().capture_time("2021:05:06 10:00:00").position(47.0, 8.0).altitude(400).write(image("a.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:10").position(47.1, 8.0).altitude(500).write(image("b.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:05").write(image("c.jpg"));  // no position of its own
    // After the offset of one second this is 09:59:49, eleven seconds before the trace begins and
    // too far off to be extrapolated.
    ImageBuilder().capture_time("2021:05:06 09:59:50").write(image("e.jpg"));

    // Camera clock one second ahead. The trace options do not apply to the images' own trace: honoured,
    // they would fail every image (the interval) or move every image by ten seconds (the start time).
    const ProgramResult result =
        run({"--offset_time", "1", "--local_time", "--sub_second_interval", "3", "--use_gps_start_time"});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "It is assumed that the image timestamps are in UTC.")) << result.out;
    // The offset is subtracted from the image times but not from the trace, so a.jpg at 09:59:59
    // now lies one second before the trace point made from itself.
    EXPECT_TRUE(contains(result.out, "time t not in scope of gpx file by 1.0 seconds, extrapolating...\n"));
    EXPECT_TRUE(contains(result.out,
                         "Warning, time t not in scope of gpx file by 11.0 seconds, interpolation of "
                         "latitude and longitude failed for image " +
                             image("e.jpg") + "\n"))
        << result.out;
    // The trace is written beside the import folder, under its name with .gpx added. Two points
    // and not four: the images without a position add none.
    EXPECT_EQ(get_lat_lon_time_from_gpx(images_ + ".gpx", false).size(), 2u);

    const Json a = record("a.jpg");
    EXPECT_EQ(a["VORCaptureTime"], "2021_05_06_09_59_59_000");
    // Extrapolated one second backwards along the trace: 47.0 - 0.01 = 46.99, and for the altitude
    // 400 - 10 = 390. The tolerance is there for rounding in that sum.
    EXPECT_NEAR(a["VORLatitude"].get<double>(), 46.99, 1e-9);
    EXPECT_NEAR(a["VORAltitude"].get<double>(), 390.0, 1e-9);
    EXPECT_EQ(record("b.jpg")["VORCaptureTime"], "2021_05_06_10_00_09_000");
    const Json c = record("c.jpg");
    EXPECT_EQ(c["VORCaptureTime"], "2021_05_06_10_00_04_000");
    // At 10:00:04 the image is four tenths of the way from a.jpg to b.jpg: 47.0 + 0.4 * 0.1 =
    // 47.04. It gets a position although its own EXIF had none.
    EXPECT_NEAR(c["VORLatitude"].get<double>(), 47.04, 1e-9);
    EXPECT_TRUE(failed("e.jpg"));
}

// Each row reruns the same three images (EXIF times 10:00:02, :05, :07) against the northbound trace.
TEST_F(GeotagTest, GpxSourceTimeAndAngleOptions) {
    write_text_file(dir_ / "north.gpx", NORTH_GPX);
    ImageBuilder().capture_time("2021:05:06 10:00:02").write(image("i0.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:05").write(image("i1.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:07").write(image("i2.jpg"));

    // The offset is subtracted: with 5, i0 moves from 10:00:02 to 09:59:57, three seconds before
    // the trace, and fails, while -0.25 adds a quarter second. --use_gps_start_time first moves i0
    // to 10:00:00 and the others along with it; an offset of 5 then leaves i1 at 09:59:58, two
    // seconds short. An interval of 2 spaces the images evenly at 03, 05 and 07, but 10 cannot fit
    // images that are two and three seconds apart.
    const struct {
        Args args;
        std::vector<const char*> times;  // VORCaptureTime per image, "" for a failed image
        const char* output;              // a line the run prints
    } cases[] = {
        {{},
         {"10_00_02_000", "10_00_05_000", "10_00_07_000"},
         "It is assumed that the image timestamps are in UTC."},
        {{"--offset_time", "5"}, {"", "10_00_00_000", "10_00_02_000"}, "by 3.0 seconds, interpolation of"},
        {{"--offset_time", "-0.25"}, {"10_00_02_250", "10_00_05_250", "10_00_07_250"}, ""},
        {{"--use_gps_start_time"}, {"10_00_00_000", "10_00_03_000", "10_00_05_000"}, ""},
        {{"--use_gps_start_time", "--offset_time", "5"}, {"", "", "10_00_00_000"}, "by 2.0 seconds"},
        {{"--sub_second_interval", "2"}, {"10_00_03_000", "10_00_05_000", "10_00_07_000"}, ""},
        {{"--sub_second_interval", "10"},
         {"", "", ""},
         "Interval not compatible with EXIF times\n"
         "Error, capture times could not be estimated to sub second "
         "precision, images can not be geotagged.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args, " "));
        // --rerun is needed because the rows share the images: those that succeeded in one row
        // would be skipped in the next.
        Args args = {"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx", "--rerun"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        // An empty expected text is found in any output, so rows with "" check nothing here.
        EXPECT_TRUE(contains(result.out, c.output)) << result.out;
        // The run ends normally even where all three images fail; the outcome is told by the
        // markers and not by the exit status.
        EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;
        for (size_t i = 0; i < c.times.size(); ++i) {
            const std::string name = "i" + std::to_string(i) + ".jpg";
            SCOPED_TRACE(name);
            // An empty time stands for a failed image. It has no record, so the checks further
            // down must be skipped.
            if (*c.times[i] == '\0') {
                EXPECT_TRUE(failed(name));
                continue;
            }
            // Asserts instead of expecting, because the next step parses a record that would be
            // missing.
            ASSERT_TRUE(succeeded(name));
            const Json r = record(name);
            EXPECT_EQ(r["VORCaptureTime"], std::string("2021_05_06_") + c.times[i]);
            // Heading north along 8.0 E: the position follows the time, no heading is recorded.
            const double seconds = std::stod(c.times[i] + 6) + std::stod(c.times[i] + 9) / 1000;
            // The seconds are cut out of the expected time: in "10_00_02_250" the text from index
            // 6 is read as 2, since the number stops at the underscore, and from index 9 as 250
            // thousandths. That makes 2.25 seconds, so a latitude of 47.0225 and an altitude of
            // 422.5.
            EXPECT_NEAR(r["VORLatitude"].get<double>(), 47.0 + seconds / 100, 1e-9);
            EXPECT_EQ(r["VORLongitude"], 8.0);
            EXPECT_NEAR(r["VORAltitude"].get<double>(), 400 + seconds * 10, 1e-9);
            // None of the rows passes --offset_angle, and with a GPX source no heading is recorded
            // without it.
            EXPECT_FALSE(r.contains("VORCompassHeading"));
        }
    }

    // With an angle given, the direction of travel becomes the base of the heading: due north is
    // 0, and 0 + 90 = 90 for a camera that looks to the right.
    const ProgramResult facing_right = run(
        {"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx", "--rerun", "--offset_angle", "90"});
    EXPECT_EQ(facing_right.exit_status, 0);
    EXPECT_EQ(record("i1.jpg")["VORCompassHeading"],
              Json::parse(R"({"TrueHeading":90.0,"MagneticHeading":90.0})"));
}

TEST_F(GeotagTest, NmeaSourceWithARealLogAndLocalTime) {
    // bu353s4.log holds a fix every second from 2014-12-31 03:07:19 to 03:07:43 UTC.
    const Json expected = Json::parse(read_file(GPS_DATA + "expected.json"));
    // Stays null if the loop finds no such point. The assertion after the loop then stops the
    // test, before coordinates are read from a null value.
    Json at_25;
    for (const Json& file : expected["files"])
        if (file["file"] == "bu353s4.log")
            for (const Json& point : file["points"])
                if (point["time"] == "2014-12-31T03:07:25.000000") at_25 = point;
    ASSERT_TRUE(at_25.is_object());

    // Both rows mean the same instant. In the POSIX form "NZDT-13" the sign is reversed: local
    // time is 13 hours ahead of UTC, so 16:07:25 is 03:07:25 UTC. The same fix is therefore
    // expected for both.
    const struct {
        const char* exif_time;
        Args args;
        Env env;
        const char* notice;
    } cases[] = {
        {"2014:12:31 03:07:25", {}, {}, "It is assumed that the image timestamps are in UTC."},
        {"2014:12:31 16:07:25",
         {"--local_time"},
         {{"TZ", "NZDT-13"}},
         " NZDT. If not, the geotags will be wrong.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exif_time);
        // Each row writes over the same image file, which is why the arguments below contain
        // --rerun.
        ImageBuilder().capture_time(c.exif_time).write(image("n.jpg"));
        Args args = {"--geotag_source", "nmea", "--geotag_source_path", GPS_DATA + "bu353s4.log", "--rerun"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run(args, c.env);
        EXPECT_EQ(result.exit_status, 0) << result.err;
        EXPECT_TRUE(contains(result.out, c.notice)) << result.out;
        ASSERT_TRUE(succeeded("n.jpg")) << result.out;
        const Json r = record("n.jpg");
        // Compared with the listed fix itself: the image time falls exactly on a fix, so no
        // interpolation between two fixes enters the result.
        EXPECT_NEAR(r["VORLatitude"].get<double>(), at_25["lat"].get<double>(), 1e-9);
        EXPECT_NEAR(r["VORLongitude"].get<double>(), at_25["lon"].get<double>(), 1e-9);
        EXPECT_NEAR(r["VORAltitude"].get<double>(), at_25["ele"].get<double>(), 1e-9);
    }
}

// Trouble with the whole source: either every image is recorded as failed, or the run stops and nothing is
// recorded at all.
TEST_F(GeotagTest, WholeSourceFailures) {
    write_text_file(dir_ / "not_xml.gpx", "this is not XML");
    const char garbage[] = "\x00\x01\xfe garbage\n$GPRMC,,,\n";
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end. The subtraction drops only the terminator that the compiler adds.
    write_text_file(dir_ / "garbage.nmea", std::string(garbage, sizeof garbage - 1));
    write_text_file(dir_ / "north.gpx", NORTH_GPX);
    const std::string none = dir_ / "missing.gpx";
    // The exit status alone does not tell the two outcomes apart: a missing source ends with 1 and
    // a log of garbage with 0, yet both record the images as failed. The video source ends with 0
    // and records nothing.
    const struct {
        const char* name;
        Args args;
        int status;
        std::string out;  // a part of standard output
        std::string err;  // a part of standard error
        bool recorded;    // every image recorded as failed; else nothing recorded
    } cases[] = {
        {"no source path",
         {"--geotag_source", "gpx"},
         1,
         "Error, if geotagging from external log, rather than image EXIF, you need to provide full path to "
         "the "
         "log file.\n",
         "",
         true},
        {"missing source path",
         {"--geotag_source", "nmea", "--geotag_source_path", none},
         1,
         "file source of gps/time properties does not exist. If geotagging from external log",
         "",
         true},
        {"NMEA log of garbage",
         {"--geotag_source", "nmea", "--geotag_source_path", dir_ / "garbage.nmea"},
         0,
         "Error, gps trace file " + dir_ / "garbage.nmea" + " was not read, images can not be geotagged.\n",
         "",
         true},
        {"GPX that is not XML",
         {"--geotag_source", "gpx", "--geotag_source_path", dir_ / "not_xml.gpx"},
         1,
         "",
         "Error, GPX file " + dir_ / "not_xml.gpx" + " cannot be read: it is not well-formed XML",
         false},
        {"a folder as GPX file",
         {"--geotag_source", "gpx", "--geotag_source_path", dir_.path()},
         1,
         "",
         "cannot be read: cannot read " + dir_.path(),
         false},
        {"a video source without videos",
         {"--geotag_source", "blackvue_videos", "--geotag_source_path", dir_.path()},
         0,
         "Sub process ended\n",
         "",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row from an empty folder. Markers left by an earlier row would let failed()
        // pass for the wrong reason and would break the rows that expect no log folder.
        fs::remove_all(images_);
        fs::create_directories(images_);
        ImageBuilder().capture_time("2021:05:06 10:00:02").write(image("a.jpg"));
        ImageBuilder().capture_time("2021:05:06 10:00:05").write(image("b.jpg"));
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.exit_status, c.status);
        EXPECT_TRUE(contains(result.out, c.out)) << result.out;
        EXPECT_TRUE(contains(result.err, c.err)) << result.err;
        for (const char* name : {"a.jpg", "b.jpg"}) {
            // A row with nothing recorded must leave no log folder at all, which is stronger than
            // having no failure markers: the run has to stop before it touches the logs.
            if (c.recorded)
                EXPECT_TRUE(failed(name)) << name;
            else
                EXPECT_FALSE(fs::exists(images_ + "/.vorlane")) << name;
        }
    }
}

TEST_F(GeotagTest, MissingImportPathStopsTheRun) {
    // Must come before run(), which takes the import path from this member. The new folder is not
    // created.
    images_ = dir_ / "no_images";
    const ProgramResult no_images = run({});
    EXPECT_EQ(no_images.exit_status, 1);
    // The message goes to standard error, and comparing the whole text shows that nothing else was
    // written there.
    EXPECT_EQ(no_images.err, "Error, import directory " + images_ + " does not exist, exiting...\n");
}

TEST_F(GeotagTest, EmptyImportPathStillReadsTheTrace) {
    write_text_file(dir_ / "north.gpx", NORTH_GPX);
    const ProgramResult result = run({"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx"});
    EXPECT_EQ(result.exit_status, 0);
    // With no images the run does not stop early: the advice on the time zone and the error about
    // capture times both come from the later steps with the trace. The exit status stays 0.
    EXPECT_EQ(
        result.out,
        "Running geotag_process for 0 images, skipping 0 images.\n"
        "No images to run geotag process\n"
        "If the images have already been processed and not yet uploaded, they can be processed again, by "
        "passing the argument --rerun\n"
        "It is assumed that the image timestamps are in UTC. If not, try using the option --local_time.\n"
        "If the camera clock was set to local time, run: vorlane_tools --advanced extract_geotag_data "
        "--import_path " +
            images_ + " --geotag_source gpx --geotag_source_path " + dir_ / "north.gpx" +
            " --local_time --rerun\n"
            "Error, capture times could not be estimated to sub second precision, images can not be geotagged.\n"
            "Sub process ended\n");
}

// The line after the time-zone notice is a command line that runs, and takes the trace as local time.
TEST_F(GeotagTest, TheLocalTimeAdviceNamesACommandThatWorks) {
    write_text_file(dir_ / "north.gpx", NORTH_GPX);
    ImageBuilder().capture_time("2021:05:06 12:00:05").write(image("a.jpg"));  // camera on UTC+2
    const ProgramResult utc = run({"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx"});
    ASSERT_EQ(utc.exit_status, 0) << utc.err;
    // Taken as UTC, 12:00:05 lies almost two hours after the end of the trace, so the first run
    // has to fail the image.
    EXPECT_TRUE(failed("a.jpg"));
    const std::string lead = "If the camera clock was set to local time, run: vorlane_tools ";
    const std::size_t at = utc.out.find(lead);
    // Without this stop a missing line would leave npos in the sums below, and the test would go
    // on with a meaningless piece of text.
    ASSERT_NE(at, std::string::npos) << utc.out;
    // Takes the text from the end of the lead to the end of that line: its length is the position
    // of the newline less the start and the length of the lead.
    std::istringstream words(utc.out.substr(at + lead.size(), utc.out.find('\n', at) - at - lead.size()));
    Args advised;
    // Splits at white space and knows nothing of quotes, so the check relies on temporary paths
    // that contain no blanks.
    for (std::string word; words >> word;) advised.push_back(word);
    EXPECT_EQ(advised, (Args{"--advanced", "extract_geotag_data", "--import_path", images_, "--geotag_source",
                             "gpx", "--geotag_source_path", dir_ / "north.gpx", "--local_time", "--rerun"}));

    // Calls the tool directly because the advised words already hold the subcommand and the import
    // path, which run() would add a second time. "EET-2" means two hours ahead of UTC.
    const ProgramResult local =
        test::run_tool(advised, test::isolated_options(home_.path(), {{"TZ", "EET-2"}}));  // no daylight saving
    EXPECT_EQ(local.exit_status, 0) << local.err;
    EXPECT_TRUE(contains(local.out, "Your local timezone is ")) << local.out;
    // Once --local_time is given, the advice to use it must not appear again.
    EXPECT_FALSE(contains(local.out, lead));
    ASSERT_TRUE(succeeded("a.jpg")) << local.out;
    // 12:00:05 at two hours ahead of UTC is 10:00:05, halfway along the trace: 47.0 + 5 * 0.01 =
    // 47.05.
    EXPECT_NEAR(record("a.jpg")["VORLatitude"].get<double>(), 47.05, 1e-9);

    // The images' own trace ignores --local_time: no advice there.
    ImageBuilder().capture_time("2021:05:06 10:00:00").position(47.0, 8.0).write(image("a.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:10").position(47.1, 8.0).write(image("b.jpg"));
    // Without --geotag_source the EXIF data are the source, and the time offset makes the run use
    // the trace built from the two positions. The notice on UTC remains, but not the command after
    // it.
    const ProgramResult own = run({"--offset_time", "1", "--rerun"});
    EXPECT_TRUE(contains(own.out, "It is assumed that the image timestamps are in UTC.")) << own.out;
    EXPECT_FALSE(contains(own.out, lead)) << own.out;
}

// Images that miss the trace get their per-image lines as before, and one line with both time ranges.
TEST_F(GeotagTest, ImagesOutsideTheTraceGetOneLineWithTheRangesAndTheAligningOffset) {
    write_text_file(dir_ / "north.gpx", NORTH_GPX);  // 2021-05-06 10:00:00 to 10:00:10
    const std::string trace_line =
        "the trace runs from 2021-05-06 10:00:00 to 2021-05-06 10:00:10, the photos from ";
    // The first row spans five years with one leap day: 1826 * 86400 + 2 = 157766402 seconds. Its
    // times are out of order, so the range must come from the earliest and the latest. In the
    // second row the range shows the times before the offset of -0.5, and the advised -2 replaces
    // that offset instead of adding to it. In the third the last photo is 20 seconds past the end,
    // which no shift of the starts would cure.
    const struct {
        std::vector<const char*> times;
        Args args;
        std::string line;  // "" for none
    } cases[] = {
        {{"2026:05:06 10:00:02", "2026:05:06 10:00:07", "2026:05:06 10:00:05"},
         {},
         "Warning, the times of 3 of 3 images lie outside the GPS trace " + dir_ / "north.gpx" + ": " +
             trace_line +
             "2026-05-06 10:00:02 to 2026-05-06 10:00:07; --offset_time 157766402 would align their starts.\n"},
        {{"2021:05:06 09:59:58", "2021:05:06 10:00:05"},
         {"--offset_time", "-0.5"},
         "Warning, the times of 1 of 2 images lie outside the GPS trace " + dir_ / "north.gpx" + ": " +
             trace_line +
             "2021-05-06 09:59:58 to 2021-05-06 10:00:05; --offset_time -2 would align their starts.\n"},
        {{"2021:05:06 10:00:00", "2021:05:06 10:00:30"},
         {"--use_gps_start_time"},
         "Warning, the times of 1 of 2 images lie outside the GPS trace " + dir_ / "north.gpx" + ": " +
             trace_line +
             "2021-05-06 10:00:00 to 2021-05-06 10:00:30; their starts are aligned already: the photos go on "
             "after the trace ends.\n"},
        {{"2021:05:06 10:00:11", "2021:05:06 09:59:59"}, {}, ""},  // a second off either end is looked up
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The rows have different numbers of images, so leftovers of a longer row would be counted
        // in a shorter one.
        fs::remove_all(images_);
        fs::create_directories(images_);
        std::size_t misses = 0;
        for (size_t i = 0; i < c.times.size(); ++i)
            ImageBuilder().capture_time(c.times[i]).write(image("i" + std::to_string(i) + ".jpg"));
        Args args = {"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run(args);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        for (size_t i = 0; i < c.times.size(); ++i) misses += failed("i" + std::to_string(i) + ".jpg") ? 1 : 0;
        // Ties the messages to the markers: there must be one line per failed image, whatever
        // their number in this row.
        EXPECT_EQ(test::count_of(result.out, "interpolation of latitude and longitude failed for image"), misses);
        if (c.line.empty()) {
            EXPECT_FALSE(contains(result.out, "lie outside the GPS trace")) << result.out;
            continue;
        }
        // One summary for the run, even where all three images miss the trace.
        EXPECT_EQ(test::count_of(result.out, "lie outside the GPS trace"), 1u) << result.out;
        // The summary must be the last line before the closing one, after the lines for the single
        // images.
        EXPECT_TRUE(result.out.ends_with(c.line + "Sub process ended\n")) << result.out;
    }

    // The offset the second line gives puts both of its photos on the trace.
    fs::remove_all(images_);
    fs::create_directories(images_);
    ImageBuilder().capture_time("2021:05:06 09:59:58").write(image("i0.jpg"));
    ImageBuilder().capture_time("2021:05:06 10:00:05").write(image("i1.jpg"));
    // Subtracting -2 moves the photos to 10:00:00 and 10:00:07, both within the ten seconds of the
    // trace.
    const ProgramResult aligned = run(
        {"--geotag_source", "gpx", "--geotag_source_path", dir_ / "north.gpx", "--rerun", "--offset_time", "-2"});
    EXPECT_FALSE(contains(aligned.out, "lie outside")) << aligned.out;
    EXPECT_TRUE(succeeded("i0.jpg") && succeeded("i1.jpg"));
}

}  // namespace
}  // namespace vorlane
