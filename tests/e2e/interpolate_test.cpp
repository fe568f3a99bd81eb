// Runs of interpolate on folders of images and on CSV files; exiftool reads back what the program wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::file_exists;
using test::ProgramResult;
using test::read_text_file;
using test::write_text_file;
using Args = std::vector<std::string>;

// With -n exiftool gives plain numbers instead of formatted text, so positions and altitudes can
// be compared as doubles. A tag the image does not carry is absent from the result, which is what
// the contains checks rely on.
Json interpolated_tags(const std::string& path) {
    return test::exiftool_tags({"-n", "-DateTimeOriginal", "-GPSLatitude", "-GPSLongitude", "-GPSImgDirection",
                                "-GPSAltitude", "-ImageHistory"},
                               path);
}

// Held as parsed JSON and compared with the parsed ImageHistory text, so spacing in the written
// tag does not matter.
const Json INTERPOLATED_MARK = Json::parse(R"({"booleans": [{"key": "interpolated_gps", "value": true}]})");

// Each test gets a fresh fixture and so starts with two empty folders. Keeping the program's home
// apart from the image folder means nothing stored there can be found among the images.
class InterpolateTest : public testing::Test {
protected:
    ProgramResult run(const Args& args) const {
        Args all = {"--advanced", "interpolate"};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_tool(all, test::isolated_options(home_.path()));
    }
    // Puts the data kind and the import path in front of the caller's extra arguments. Tests that
    // read a CSV file call run directly, since they pass no import path.
    ProgramResult run_on_images(const std::string& data, Args args = {}) const {
        args.insert(args.begin(), {"--data", data, "--import_path", dir_.path()});
        return run(args);
    }

    // An image taken at 2021:03:04 10:00:<second>, at a position when one is given.
    std::string image(const std::string& relative, int second, std::optional<std::pair<double, double>> at = {},
                      std::optional<double> altitude = {}) const {
        const std::string path = dir_ / relative;
        // relative may name subfolders, as in "x/1.jpg", which have to exist before the image is
        // written.
        fs::create_directories(fs::path(path).parent_path());
        test::ImageBuilder builder;
        // EXIF times need two digits for the seconds, so 2 becomes "02" and 10 stays "10". The
        // value is not checked and has to lie between 0 and 59.
        builder.capture_time("2021:03:04 10:00:" + std::string(second < 10 ? "0" : "") + std::to_string(second));
        if (at) builder.position(at->first, at->second);
        if (altitude) builder.altitude(*altitude);
        builder.write(path);
        return path;
    }

    test::TempDir home_;
    test::TempDir dir_;
};

TEST_F(InterpolateTest, ImageWithoutPositionGetsOneBetweenItsNeighbours) {
    // The neighbours are 4 seconds and 0.0002 degrees of latitude apart. The middle image, 2
    // seconds in, is halfway: 47.0 + 0.0002 * 2 / 4 = 47.0001.
    image("a.jpg", 0, {{47.0, 8.0}});
    const std::string middle = image("b.jpg", 2);
    image("c.jpg", 4, {{47.0002, 8.0}});
    // Has to be read before the run, because without --keep_original the image is rewritten in
    // place.
    const std::string before = read_text_file(middle);

    const ProgramResult result = run_on_images("missing_gps");
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Interpolating gps for 1 images missing geotags.\n");
    const Json tags = interpolated_tags(middle);
    EXPECT_NEAR(tags["GPSLatitude"].get<double>(), 47.0001, 1e-7);
    EXPECT_EQ(tags["GPSLongitude"], 8.0);
    EXPECT_FALSE(tags.contains("GPSImgDirection"));  // the bearing is 0
    // Neither neighbour has an altitude, so there is nothing to interpolate one from.
    EXPECT_FALSE(tags.contains("GPSAltitude"));
    // The tag is a string that itself holds JSON, hence the second parse.
    EXPECT_EQ(Json::parse(tags["ImageHistory"].get<std::string>()), INTERPOLATED_MARK);
    // Only the EXIF segment may differ; the picture data and the other segments must come through
    // byte for byte.
    EXPECT_EQ(test::without_exif_segment(read_text_file(middle)), test::without_exif_segment(before));

    // Run again: the repaired image has its position now.
    const ProgramResult again = run_on_images("missing_gps");
    // Finding nothing to do ends with status 1, not 0.
    EXPECT_EQ(again.exit_status, 1);
    EXPECT_EQ(again.out, "No images in directory " + dir_.path() + " missing geotags, exiting...\n");
}

TEST_F(InterpolateTest, TrackFollowsTimeNotNamesAndCarriesBearingAndAltitude) {
    // Path order is the reverse of time order here: y/0.jpg is first at 0 seconds, then x/2.jpg,
    // then x/1.jpg at 4 seconds. A track built in path order would head west instead of east.
    image("x/1.jpg", 4, {{47.0, 8.0002}}, 500.0);
    const std::string middle = image("x/2.jpg", 2);
    image("y/0.jpg", 0, {{47.0, 8.0}}, 400.0);
    const std::string copy = dir_ / "x/2_processed.jpg";
    const std::string before = read_text_file(middle);

    const ProgramResult result = run_on_images("missing_gps", {"--keep_original", "--verbose"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Interpolating gps for 1 images missing geotags.\n");
    // With --keep_original the result goes to the _processed copy, and the original keeps its
    // bytes.
    EXPECT_EQ(read_text_file(middle), before);
    const Json tags = interpolated_tags(copy);
    EXPECT_EQ(tags["GPSLatitude"], 47.0);
    EXPECT_NEAR(tags["GPSLongitude"].get<double>(), 8.0001, 1e-7);
    // Along the 47th parallel the great circle starts less than 0.0001 degrees short of 90, so
    // cutting to hundredths gives 89.99 where rounding would give 90.
    EXPECT_EQ(tags["GPSImgDirection"], 89.99);  // due east on the great circle, in hundredths, cut
    // Altitude is interpolated like the position: halfway between 400 and 500.
    EXPECT_EQ(tags["GPSAltitude"], 450.0);
    EXPECT_EQ(tags["DateTimeOriginal"], "2021:03:04 10:00:02");
}

TEST_F(InterpolateTest, ImagesOutsideTheTrackOrWithoutTimeAreReported) {
    image("a.jpg", 0, {{47.0, 8.0}});
    image("b.jpg", 2, {{47.0002, 8.0}});
    // The track ends with b.jpg at 2 seconds, so this image lies 2.0 seconds past it, the figure
    // both messages below name.
    const std::string late = image("c.jpg", 4);
    const std::string untimed = dir_ / "d.jpg";
    // It has a position but no time, so it cannot be placed on the track. It is reported and is
    // not among the images counted as missing geotags.
    test::ImageBuilder().position(47.0, 8.0).write(untimed);
    const std::string late_before = read_text_file(late);

    const ProgramResult result = run_on_images("missing_gps", {"--verbose"});
    // An image that cannot be interpolated is reported but does not fail the run.
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "Error image " + untimed +
                  " does not have captured time.\n"
                  "Interpolating gps for 1 images missing geotags."
                  "Error, time t not in scope of gpx file by 2.0 seconds, interpolation of latitude and "
                  "longitude failed for image " +
                  late + "\n\n");
    EXPECT_EQ(read_text_file(late), late_before);

    // Within --max_time_delta the end of the track is extrapolated.
    const ProgramResult wider = run_on_images("missing_gps", {"--max_time_delta", "2.5"});
    ASSERT_EQ(wider.exit_status, 0) << wider.out;
    EXPECT_TRUE(contains(wider.out, "time t not in scope of gpx file by 2.0 seconds, extrapolating...\n"));
    // The last stretch covers 0.0002 degrees in 2 seconds; carried on for 2 more seconds it gives
    // 47.0002 + 0.0002 = 47.0004.
    EXPECT_NEAR(interpolated_tags(late)["GPSLatitude"].get<double>(), 47.0004, 1e-7);
}

TEST_F(InterpolateTest, EqualImageTimesAreSpreadToTheNextTime) {
    std::vector<std::string> same;
    // Five images share second 10 and the next time is 15, so the step is (15 - 10) / 5 = 1 second
    // and they end up at 10, 11, 12, 13 and 14.
    for (const char* name : {"a.jpg", "b.jpg", "d.jpg", "e.jpg", "f.jpg"}) same.push_back(image(name, 10));
    const std::string untimed = dir_ / "c.jpg";
    test::ImageBuilder().make("Cam").write(untimed);
    const std::string untimed_before = read_text_file(untimed);
    const std::string later = image("g.jpg", 15);
    // If this file were counted there would be six equal times, the step would shrink to 5/6 of a
    // second, and the times expected below would no longer hold.
    const std::string copy = image(".vorlane/processed_images/a.jpg", 10);  // no photo of its own

    const ProgramResult result = run_on_images("identical_timestamps");
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "Loading image timestamps.Capture could not be extracted for image " + untimed +
                              ".\n\nInterpolating identical timestamps.......\n");
    for (std::size_t i = 0; i < same.size(); ++i) {
        SCOPED_TRACE(same[i]);
        EXPECT_EQ(interpolated_tags(same[i])["DateTimeOriginal"],
                  "2021:03:04 10:00:1" + std::to_string(i) + ".000");
    }
    // The later image keeps its time but is still rewritten, now with a fraction.
    EXPECT_EQ(interpolated_tags(later)["DateTimeOriginal"], "2021:03:04 10:00:15.000");
    EXPECT_EQ(read_text_file(untimed), untimed_before);
    // No fraction was added, so the run did not write to this file.
    EXPECT_EQ(interpolated_tags(copy)["DateTimeOriginal"], "2021:03:04 10:00:10");
}

// Equal times spread apart must read back as written: sub-seconds left from before would be added again
// (10:00:01.000 and 500 read 10:00:01.5, equal to the next image), and the next run would move them again.
TEST_F(InterpolateTest, SpreadTimesReadBackAsWrittenAndASecondRunChangesNothing) {
    std::vector<std::string> images;
    for (const auto& [name, time] :
         {std::pair{"a.jpg", "10:00:00"}, std::pair{"b.jpg", "10:00:00"}, std::pair{"c.jpg", "10:00:01"}}) {
        images.push_back(dir_ / name);
        // With the sub-seconds the times are 0.5, 0.5 and 1.5. The one-second gap is shared by two
        // images, which moves b.jpg by half a second to exactly 1.0.
        test::ImageBuilder().capture_time(std::string("2021:03:04 ") + time).subsec("500").write(images.back());
    }
    ASSERT_EQ(run_on_images("identical_timestamps").exit_status, 0);
    const Json b = test::exiftool_tags({"-DateTimeOriginal", "-SubSecTimeOriginal"}, images[1]);
    EXPECT_EQ(b["DateTimeOriginal"], "2021:03:04 10:00:01.000");
    EXPECT_EQ(b["SubSecTimeOriginal"], "000");

    std::vector<std::string> first;
    for (const std::string& image : images) first.push_back(read_text_file(image));
    ASSERT_EQ(run_on_images("identical_timestamps").exit_status, 0);
    // Whole files are compared, so a rewrite that altered any other byte would show up too.
    for (std::size_t i = 0; i < images.size(); ++i) EXPECT_EQ(read_text_file(images[i]), first[i]) << images[i];
}

// The copies a run writes with --keep_original are no new photos for the next run.
TEST_F(InterpolateTest, CopiesBesideTheOriginalsAreNotTakenAgain) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) image(name, 10);
    // The originals stay untouched, so the second round meets the same three equal times, now with
    // the first round's copies beside them.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const ProgramResult result = run_on_images("identical_timestamps", {"--keep_original"});
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        // The dots grow with the number of images: three give four here, as six timed images give
        // seven in EqualImageTimesAreSpreadToTheNextTime. Copies taken as photos would lengthen
        // the line in the second round.
        EXPECT_EQ(result.out, "Loading image timestamps.\nInterpolating identical timestamps....\n");
    }
    EXPECT_TRUE(file_exists(dir_ / "c_processed.jpg"));
    EXPECT_FALSE(file_exists(dir_ / "a_processed_processed.jpg"));
}

TEST_F(InterpolateTest, CsvTimesAreSpreadAndWrittenBackInPlaceOrBeside) {
    const std::string csv = dir_ / "data.csv";
    // Two rows share a second and the next row is one second later, so the second row moves by
    // half a second, to 1600000000500 in milliseconds. The quoted field checks that a comma inside
    // a value survives the rewrite.
    const std::string original = "1600000000,a\n1600000000,\"b, c\"\n1600000001,d\n";
    write_text_file(csv, original);

    const ProgramResult beside =
        run({"--data", "identical_timestamps", "--file_in_path", csv, "--time_utc", "--keep_original"});
    ASSERT_EQ(beside.exit_status, 0) << beside.out << beside.err;
    EXPECT_EQ(beside.out, "");
    EXPECT_EQ(read_text_file(csv), original);
    // Rows are written with CRLF line ends, although the input has bare newlines.
    EXPECT_EQ(read_text_file(dir_ / "data_processed.csv"),
              "1600000000000,a\r\n1600000000500,\"b, c\"\r\n1600000001000,d\r\n");

    const ProgramResult in_place = run({"--data", "identical_timestamps", "--file_in_path", csv, "--time_utc"});
    ASSERT_EQ(in_place.exit_status, 0) << in_place.out;
    EXPECT_EQ(read_text_file(csv), "1600000000000,a\r\n1600000000500,\"b, c\"\r\n1600000001000,d\r\n");

    // A header stays; a format without fractions cannot show half seconds and says so.
    write_text_file(csv, "name;time\nx;2020-05-01T10:00:00Z\ny;2020-05-01T10:00:00Z\nz;2020-05-01T10:00:01Z\n");
    // Columns count from 0, so 1 is the time. Row y is spread to 10:00:00.5, which this format
    // prints as 10:00:00 again, the same as row x; that is the one time the warning counts.
    const ProgramResult seconds = run({"--data", "identical_timestamps", "--file_in_path", csv, "--header",
                                       "--delimiter", ";", "--time_column", "1"});
    ASSERT_EQ(seconds.exit_status, 0) << seconds.out;
    EXPECT_EQ(seconds.out,
              "Warning, the time format %Y-%m-%dT%H:%M:%SZ cannot show 1 spread times apart from the time before "
              "them; a format with %f keeps fractions of a second.\n");
    EXPECT_EQ(read_text_file(csv),
              "name;time\r\nx;2020-05-01T10:00:00Z\r\ny;2020-05-01T10:00:00Z\r\nz;2020-05-01T10:00:01Z\r\n");
}

TEST_F(InterpolateTest, WrongInputsEndWithStatusOneAndAMessage) {
    const std::string csv = dir_ / "data.csv";
    // The second line is a date, which fails only where --time_utc asks for numbers. The other
    // cases using this file stop before they get that far.
    write_text_file(csv, "1600000000\n2020-01-01\n");
    write_text_file(dir_ / "short.csv", "a,1600000000\nb\n");
    const struct {
        Args args;
        std::string out;
    } cases[] = {
        {{"--data", "missing_gps"},
         "Error, you must specify a path to data, either path to directory with images or path to an external "
         "log file.\n"},
        {{"--data", "missing_gps", "--file_in_path", dir_ / "none.csv"},
         "Error, specified input file does not exist, exiting...\n"},
        {{"--data", "identical_timestamps", "--file_in_path", csv, "--file_format", "gpx"},
         "Only csv file format is supported at the moment, exiting...\n"},
        {{"--data", "missing_gps", "--file_in_path", csv},
         "Error, missing gps interpolation in an external log file not supported yet, exiting...\n"},
        {{"--data", "identical_timestamps", "--file_in_path", csv, "--time_utc"},
         "Error, time in line 2 of " + csv +
             ": \"2020-01-01\" is not a number of seconds or milliseconds since 1970.\n"},
        {{"--data", "identical_timestamps", "--file_in_path", dir_ / "short.csv", "--time_column", "1",
          "--time_utc"},
         "Error, line 2 of " + (dir_ / "short.csv") + " has no time column 1.\n"},
        {{"--data", "identical_timestamps", "--file_in_path", csv, "--time_column", "-1"},
         "Error, the time column counts from 0, -1 is no column.\n"},
        {{"--data", "missing_gps", "--import_path", dir_ / "none"},
         "Error, specified import path does not exist, exiting...\n"},
        {{"--data", "identical_timestamps", "--import_path", dir_.path()},
         "No images found in the import path " + dir_.path() + "\n"},
    };
    // The last case needs a folder without images, so a.jpg is created only after this loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, c.out);
        // These messages go to standard output; standard error stays empty.
        EXPECT_EQ(result.err, "");
    }
    // A run that fails on a later line must not have rewritten the file.
    EXPECT_EQ(read_text_file(csv), "1600000000\n2020-01-01\n");

    // The image has a time but no position, so there is no track at all. This gives a different
    // message from the case where no image is missing a position.
    image("a.jpg", 0);
    const ProgramResult no_geotags = run_on_images("missing_gps");
    EXPECT_EQ(no_geotags.exit_status, 1);
    EXPECT_EQ(no_geotags.out, "No images in directory " + dir_.path() + " with geotags.\n");
}

}  // namespace
}  // namespace vorlane
