// Runs of process_csv on folders of images and CSV files written as users write them; exiftool reads back
// what the program wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/json_format.hpp"
#include "log_store/processing.hpp"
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

// What exiftool reads from an image: the tags process_csv writes, as numbers where they are numbers.
Json read_tags(const std::string& path) {
    // With -n exiftool gives plain numbers, signed for south and west, instead of degrees as text.
    // Tags an image lacks are absent from the result, so comparing the whole object also catches a
    // tag that should not have been written.
    return test::exiftool_tags(
        {"-n", "-DateTimeOriginal", "-GPSLatitude", "-GPSLongitude", "-GPSImgDirection", "-GPSImgDirectionRef",
         "-GPSAltitude", "-GPSAltitudeRef", "-ImageHistory", "-Make"},
        path);
}

class ProcessCsvTest : public testing::Test {
protected:
    // The given arguments come after the fixed ones, which lets a test name --csv_path once more
    // to replace the default file.
    ProgramResult run(const Args& args) const {
        Args all = {"--advanced", "process_csv", "--import_path", dir_.path(), "--csv_path", csv_path()};
        all.insert(all.end(), args.begin(), args.end());
        return test::run_tool(all, test::isolated_options(home_.path()));
    }

    // The image carries a make but no time, position or heading, so such a tag read back later can
    // come from the CSV file alone. The returned path is spelled as the program prints it in its
    // messages.
    std::string image(const std::string& relative) const {
        const std::string path = dir_ / relative;
        fs::create_directories(fs::path(path).parent_path());
        test::ImageBuilder().make("Cam").write(path);
        return path;
    }
    std::string csv_path() const { return home_ / "data.csv"; }
    void csv(const std::string& text) const { write_text_file(csv_path(), text); }

    test::TempDir home_;
    test::TempDir dir_;
};

TEST_F(ProcessCsvTest, WritesEachRowIntoTheImageItNames) {
    // The rows name images in three ways: by plain file name, by path below the import folder, and
    // by a bare name with another extension for a file in a subfolder. The fourth image is in no
    // row.
    const std::string first = image("img_0001.jpg");
    const std::string second = image("sub/img_0002.jpg");
    const std::string third = image("sub/IMG_0003.jpg");
    const std::string unlisted = image("other.jpg");
    const std::string first_before = read_text_file(first);
    const std::string unlisted_before = read_text_file(unlisted);
    // A header, CRLF line ends, a byte order mark, quoted cells and a blank last line, as spreadsheets save.
    csv("\xEF\xBB\xBF"
        "name,time,lat,lon,heading,alt\r\n"
        "img_0001.jpg,2020:05:01 10:00:00.250,47.5,8.5,90,412\r\n"
        "\"sub/img_0002.jpg\",\"2020:05:01 10:00:01\",\"-33.5\",151.25,0,-12.345\r\n"
        "IMG_0003.png,2020:05:01 10:00:02.5,0,8.5,-90,0\r\n"
        "\r\n");

    // Column numbers count from 1, and --header skips the first row. The heading -90 is expected
    // back as 270, the same direction on the full circle, and the altitude -12.345 as -12.34 with
    // reference 1, below sea level.
    const ProgramResult result =
        run({"--filename_column", "1", "--timestamp_column", "2", "--latitude_column", "3", "--longitude_column",
             "4", "--heading_column", "5", "--altitude_column", "6", "--header"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // Exactly one warning: the blank last line causes none, and the three named images are all
    // found.
    EXPECT_EQ(result.out, "Warning, no entry found in csv file for image " + unlisted + "\n");
    EXPECT_EQ(result.err, "");

    EXPECT_EQ(read_tags(first), Json::parse(R"({"DateTimeOriginal": "2020:05:01 10:00:00.250", "GPSLatitude": 47.5,
        "GPSLongitude": 8.5, "GPSImgDirection": 90, "GPSImgDirectionRef": "T", "GPSAltitude": 412,
        "GPSAltitudeRef": 0, "Make": "Cam"})"));
    // Heading 0 writes no direction.
    EXPECT_EQ(read_tags(second), Json::parse(R"({"DateTimeOriginal": "2020:05:01 10:00:01.000",
        "GPSLatitude": -33.5, "GPSLongitude": 151.25, "GPSAltitude": -12.34, "GPSAltitudeRef": 1,
        "Make": "Cam"})"));
    // Matched by its name without extension; latitude 0 writes no position and altitude 0 none either.
    EXPECT_EQ(read_tags(third), Json::parse(R"({"DateTimeOriginal": "2020:05:01 10:00:02.500",
        "GPSImgDirection": 270, "GPSImgDirectionRef": "T", "Make": "Cam"})"));

    EXPECT_EQ(read_text_file(unlisted), unlisted_before);
    // Without the Exif segment both versions must be the same byte for byte: the program may
    // change the metadata but not re-encode the picture.
    EXPECT_EQ(test::without_exif_segment(read_text_file(first)), test::without_exif_segment(first_before));
    EXPECT_FALSE(fs::exists(dir_ / ".vorlane"));
}

TEST_F(ProcessCsvTest, WithoutFileNamesRowsGoToTheImagesInPathOrder) {
    // Path order is a.jpg, b.jpg, c/a.jpg, d.jpg. With three rows for four images the last one
    // gets none. Ordered by bare name, c/a.jpg would come before b.jpg and take its row.
    const std::string a = image("a.jpg");
    const std::string b = image("b.jpg");
    const std::string c = image("c/a.jpg");
    const std::string d = image("d.jpg");
    const std::string stale_copy = image(".vorlane/processed_images/a.jpg");  // takes no row, and goes
    // Three spellings of an epoch time: whole seconds, milliseconds and seconds with a fraction.
    // 1600000000 is 12:26:40 UTC on 13 September 2020; the 13-digit value adds 123 ms to it and
    // 1600000001.5 adds 1.5 s.
    csv("1600000000;47.1;8.1\n1600000000123;47.2;8.2\n1600000001.5;47.3;8.3\n");

    const ProgramResult result = run({"--timestamp_column", "1", "--convert_utc_time", "--latitude_column", "2",
                                      "--longitude_column", "3", "--delimiter", ";", "--verbose"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "Warning, filename column not provided, images will be aligned with the csv data in order of the "
              "image filenames.\n"
              "Warning, no entry found in csv file for image " +
                  d + "\n");
    // Had the copy under .vorlane taken a row, the rows would have moved on by one image and these
    // times would not match.
    EXPECT_EQ(read_tags(a)["DateTimeOriginal"], "2020:09:13 12:26:40.000");
    EXPECT_EQ(read_tags(b)["DateTimeOriginal"], "2020:09:13 12:26:40.123");
    EXPECT_EQ(read_tags(b)["GPSLatitude"], 47.2);
    EXPECT_EQ(read_tags(c)["DateTimeOriginal"], "2020:09:13 12:26:41.500");
    EXPECT_FALSE(read_tags(d).contains("DateTimeOriginal"));
    EXPECT_FALSE(file_exists(stale_copy));
}

TEST_F(ProcessCsvTest, GpsTimesWithAndWithoutWeekAndPositionsWithoutTime) {
    const std::string a = image("a.jpg");
    const std::string b = image("b.jpg");
    csv("a.jpg,1000000000\n");
    ASSERT_EQ(run({"--filename_column", "1", "--timestamp_column", "2", "--convert_gps_time"}).exit_status, 0);
    // GPS time counts from 6 January 1980 and has no leap seconds. 1000000000 seconds on from
    // there is 01:46:40 on 14 September 2011, and taking off the 15 leap seconds inserted up to
    // then gives 01:46:25 UTC.
    EXPECT_EQ(read_tags(a)["DateTimeOriginal"], "2011:09:14 01:46:25.000");

    csv("b.jpg,345600.5,2100\n");
    ASSERT_EQ(
        run({"--filename_column", "1", "--timestamp_column", "2", "--gps_week_column", "3", "--convert_gps_time"})
            .exit_status,
        0);
    // With a week column the seconds count from the start of that week: 345600.5 is four days and
    // half a second into week 2100, which begins on Sunday, 5 April 2020, hence 9 April at
    // 00:00:00.500.
    EXPECT_EQ(read_tags(b)["DateTimeOriginal"], "2020:04:09 00:00:00.500");

    const std::string c = image("c.jpg");
    csv("c.jpg,47.25,-8.75\n");
    ASSERT_EQ(run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3"}).exit_status, 0);
    // No timestamp column was given, so the image gains a position and still has no capture time.
    EXPECT_EQ(read_tags(c), Json::parse(R"({"GPSLatitude": 47.25, "GPSLongitude": -8.75, "Make": "Cam"})"));
}

// The camera's sub-seconds and zone offset must not contradict the time written: an epoch time is UTC. A
// second run changes nothing.
TEST_F(ProcessCsvTest, TimesWrittenAreNotContradictedBySubSecondsOrTheCameraZone) {
    // The same image is written from two kinds of time. An epoch time is UTC, so the camera's
    // +02:00 has to go; a time given as text is written as it stands, and the zone stays. Both
    // replace the camera's sub-seconds of 500, with 000 or 250.
    const struct {
        const char* name;
        const char* cell;
        Args options;
        const char* time;
        const char* sub_seconds;
        bool offset_kept;
    } cases[] = {
        {"epoch time", "1600000000", {"--convert_utc_time"}, "2020:09:13 12:26:40.000", "000", false},
        {"text time", "2020:09:13 14:26:40.250", {}, "2020:09:13 14:26:40.250", "250", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ / "a.jpg";
        test::ImageBuilder()
            .capture_time("2020:09:13 14:00:00")
            .subsec("500")
            .tag("Exif.Photo.OffsetTimeOriginal", "+02:00")
            .write(path);
        csv(std::string("a.jpg,") + c.cell + "\n");
        Args args = {"--filename_column", "1", "--timestamp_column", "2"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(run(args).exit_status, 0);
        const Json tags =
            test::exiftool_tags({"-DateTimeOriginal", "-SubSecTimeOriginal", "-OffsetTimeOriginal"}, path);
        EXPECT_EQ(tags["DateTimeOriginal"], c.time);
        const Json& sub_seconds = tags["SubSecTimeOriginal"];  // "000" comes as text, 250 as a number
        EXPECT_EQ(sub_seconds.is_string() ? sub_seconds.get<std::string>() : sub_seconds.dump(), c.sub_seconds);
        EXPECT_EQ(tags.contains("OffsetTimeOriginal"), c.offset_kept);
        // The file after the first run is the yardstick: the second run must yield the same bytes,
        // so repeated runs cannot drift.
        const std::string first = read_text_file(path);
        ASSERT_EQ(run(args).exit_status, 0);
        EXPECT_EQ(read_text_file(path), first);
        // The next case writes to the same name and must start from a new image.
        fs::remove(path);
    }
}

TEST_F(ProcessCsvTest, MetaColumnsBecomeTheImageHistory) {
    const std::string a = image("a.jpg");
    csv("a.jpg,x,y,z,A1,2,yes,oops\n");
    // Columns, names and types are matched by position: 5 is road, a string, with A1; 6 is lane, a
    // long, with 2; 7 is lit, a boolean, with yes; 8 is width, a double, with oops.
    const ProgramResult result = run({"--filename_column", "1", "--meta_columns", "5,6,7,8", "--meta_names",
                                      "road,lane,lit,width", "--meta_types", "string,long,boolean,double"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // A value that does not fit its type costs that one entry: the run still ends with status 0,
    // and no list of doubles appears in the history.
    EXPECT_EQ(result.out,
              "Error, meta value oops can not be casted to the specified type doubles and will therefore not be "
              "added.\n");
    // The tag holds JSON as text; parsing it first keeps the comparison independent of key order
    // and spacing.
    EXPECT_EQ(Json::parse(read_tags(a)["ImageHistory"].get<std::string>()),
              Json::parse(R"({"strings": [{"key": "road", "value": "A1"}], "longs": [{"key": "lane", "value": 2}],
                              "booleans": [{"key": "lit", "value": true}]})"));
}

TEST_F(ProcessCsvTest, KeepOriginalWritesTheProcessedCopyAndARunWithoutItRemovesTheCopy) {
    const std::string a = image("sub/a.jpg");
    const std::string before = read_text_file(a);
    csv("a.jpg,47.5,8.5\n");
    const Args columns = {"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3"};
    Args keep = columns;
    keep.push_back("--keep_original");

    ASSERT_EQ(run(keep).exit_status, 0);
    // The copy goes into a .vorlane folder beside the image, here under sub, not into one at the
    // top of the import folder.
    const std::string copy = dir_ / "sub/.vorlane/processed_images/a.jpg";
    EXPECT_EQ(read_text_file(a), before);
    EXPECT_EQ(read_tags(copy)["GPSLatitude"], 47.5);
    EXPECT_EQ(test::without_exif_segment(read_text_file(copy)), test::without_exif_segment(before));

    // This run writes to the image itself, so afterwards the position is there and the copy from
    // the run before is gone.
    ASSERT_EQ(run(columns).exit_status, 0);
    EXPECT_FALSE(file_exists(copy));
    EXPECT_EQ(read_tags(a)["GPSLatitude"], 47.5);
}

TEST_F(ProcessCsvTest, WrongCommandsStopBeforeAnyImageIsWritten) {
    const std::string a = image("a.jpg");
    const std::string before = read_text_file(a);
    csv("a.jpg,2020:05:01 10:00:00,47.5,8.5\n");
    const std::string zero = "Error, csv column numbers start with 1, one of the columns specified is 0.\n";
    // The CSV file has one row of four columns, so 4 is the last valid column: latitude column 5
    // and meta column 9 are refused because of the file, 0 and -3 because numbering starts at 1.
    // An empty csv_path keeps the file that run() names.
    const struct {
        Args args;
        std::string err;
        std::string csv_path = "";  // other than the test's CSV file
    } cases[] = {
        {{"--gps_week_column", "3", "--timestamp_column", "2"},
         "Error, in order to parse timestamp provided as a combination of GPS week and GPS seconds, you must "
         "specify timestamp column and flag --convert_gps_time, exiting...\n"},
        {{"--convert_utc_time"},
         "Error, if specifying a flag to convert timestamp, timestamp column must be provided, exiting...\n"},
        {{"--convert_gps_time", "--latitude_column", "3"},
         "Error, if specifying a flag to convert timestamp, timestamp column must be provided, exiting...\n"},
        {{"--latitude_column", "0"}, zero},
        {{"--heading_column", "-3"},
         "Error, csv column numbers start with 1, one of the columns specified is -3.\n"},
        {{"--meta_columns", "5", "--meta_names", "road"},
         "Error, if extracting meta data you need to specify meta_columns, meta_names and meta_types.\n"},
        {{"--meta_columns", "0", "--meta_names", "road", "--meta_types", "string"},
         "Error, csv column numbers start with 1, one of the meta columns specified is 0.\n"},
        {{"--meta_columns", "5", "--meta_names", "road", "--meta_types", "String"},
         "Error, invalid meta data type, valid types are ['string', 'double', 'long', 'date', 'boolean']\n"},
        {{"--latitude_column", "5"},
         "Error, csv column 5 is not in the csv file " + csv_path() + ", whose rows have at most 4 columns.\n"},
        {{"--meta_columns", "9", "--meta_names", "road", "--meta_types", "string"},
         "Error, csv column 9 is not in the csv file " + csv_path() + ", whose rows have at most 4 columns.\n"},
        {{"--delimiter", "||"},
         "Error, the csv delimiter must be one character other than a double quote or a line end, not \"||\".\n"},
        {{"--latitude_column", "3"},
         "Error, csv file not provided or does not exist. Please specify a valid path to a csv file.\n",
         home_.path()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        Args args = c.args;
        // Given a second time after the one from run(), the later path counts; here it is a
        // folder, which is not accepted as a CSV file.
        if (!c.csv_path.empty()) args.insert(args.end(), {"--csv_path", c.csv_path});
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.err, c.err);
        EXPECT_EQ(result.out, "");
    }
    // One comparison after the loop covers all the cases, as a write in one of them would remain
    // to the end.
    EXPECT_EQ(read_text_file(a), before);

    // run() passes the existing folder, so this command is put together by hand.
    const ProgramResult no_folder = test::run_tool(
        {"--advanced", "process_csv", "--import_path", dir_ / "none", "--csv_path", csv_path()}, {});
    EXPECT_EQ(no_folder.exit_status, 1);
    EXPECT_EQ(no_folder.err, "Error, import directory " + (dir_ / "none") + " doesnt not exist, exiting...\n");

    // Leaves an existing folder without images, which is a different error from the missing folder
    // above.
    fs::remove(a);
    const ProgramResult no_images = run({});
    EXPECT_EQ(no_images.exit_status, 1);
    EXPECT_EQ(no_images.err, "No images found in the import path " + dir_.path() + "\n");
}

TEST_F(ProcessCsvTest, ABadCellStopsTheRunNamingItsLineAndColumn) {
    const std::string a = image("a.jpg");
    const std::string b = image("b.jpg");
    const std::string c = image("c.jpg");
    const std::string c_before = read_text_file(c);
    csv("name,lat,lon\na.jpg,47.5,8.5\n\"b.jpg\",\"47,6\",8.6\nc.jpg,47.7,8.7\n");

    const ProgramResult result =
        run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3", "--header"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_EQ(result.err,
              "Error, latitude in line 3, column 2 of " + csv_path() + ": \"47,6\" is not a number.\n");
    EXPECT_EQ(read_tags(a)["GPSLatitude"], 47.5);  // written before the bad row
    EXPECT_FALSE(read_tags(b).contains("GPSLatitude"));
    EXPECT_EQ(read_text_file(c), c_before);

    csv("a.jpg,47.5,8.5\nb.jpg\n");
    const ProgramResult short_row =
        run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3"});
    EXPECT_EQ(short_row.exit_status, 1);
    EXPECT_EQ(short_row.err, "Error, line 2 of " + csv_path() + " has no column 2.\n");
}

TEST_F(ProcessCsvTest, AnImageThatCannotBeWrittenEndsTheRunWithAFailureStatus) {
    const std::string a = image("x/a.jpg");
    const std::string b = image("y/b.jpg");
    const std::string b_before = read_text_file(b);
    write_text_file(dir_ / "x/.vorlane/processed_images", "a file where the folder of copies should be");
    csv("a.jpg,47.5,8.5\nb.jpg,47.6,8.6\n");

    const ProgramResult result =
        run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3", "--keep_original"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_TRUE(result.out.starts_with("Error, image EXIF could not be written back for image " + a + "\n"))
        << result.out;
    EXPECT_EQ(read_text_file(b), b_before);  // the images after it are not touched
    EXPECT_FALSE(fs::exists(dir_ / "y/.vorlane"));

    // A file that is no image at all is reported the same way.
    fs::remove_all(dir_ / "x");
    // The name ends in .jpg, so the file is taken for an image, and the failure comes from reading
    // its content. Removing x first also cleared the obstacle of the case before.
    write_text_file(dir_ / "x/a.jpg", "not a JPEG");
    const ProgramResult unreadable =
        run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3"});
    EXPECT_EQ(unreadable.exit_status, 1);
    EXPECT_TRUE(unreadable.out.starts_with("Error, image EXIF could not be read for image " + (dir_ / "x/a.jpg")))
        << unreadable.out;
    EXPECT_EQ(read_text_file(b), b_before);

    // An image that cannot be replaced (it is read-only) loses its outdated processed copy first, as it
    // always did, and ends the run.
    fs::remove_all(dir_ / "x");
    const std::string c = image("x/c.jpg");
    const std::string copy = dir_ / "x/.vorlane/processed_images/c.jpg";
    write_text_file(copy, "an outdated copy");
    // No write permission is left for anyone, so that replacing the image fails.
    fs::permissions(c, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // b.jpg stands in the second row once more: it would be written if the run went on after the
    // failure.
    csv("c.jpg,47.5,8.5\nb.jpg,47.6,8.6\n");
    const ProgramResult read_only =
        run({"--filename_column", "1", "--latitude_column", "2", "--longitude_column", "3"});
    EXPECT_EQ(read_only.exit_status, 1);
    EXPECT_TRUE(read_only.out.starts_with("Error, image EXIF could not be written back for image " + c + "\n"))
        << read_only.out;
    EXPECT_FALSE(file_exists(copy));
    EXPECT_EQ(read_text_file(b), b_before);
}

}  // namespace
}  // namespace vorlane
