// Runs of exif_insert on folders whose earlier steps' records the tests write themselves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/file_io.hpp"
#include "log_store/processing.hpp"
#include "support/event_file.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

using test::names_in;

namespace fs = std::filesystem;
using test::contains;
using test::description_tag;
using test::file_exists;
using test::ProgramResult;
using test::read_text_file;

// Each test image gets one of these records per earlier step. The records disagree with each other
// and with the photo's own EXIF data, so a value found after a run shows which source it came
// from.
Json user_record() { return {{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", "k-alice"}}; }
// Position comes from here alone. Time and heading also appear in sequence_record with other
// values, and the tests expect those: the time ending in 333 and the heading 95.5, not 000 and
// 10.0.
Json geotag_record() {
    return {{"VORLatitude", 47.5},
            {"VORLongitude", 8.25},
            {"VORCaptureTime", "2021_03_04_10_11_12_000"},
            {"VORCompassHeading", {{"TrueHeading", 10.0}, {"MagneticHeading", 10.0}}}};
}
Json sequence_record() {
    return {{"VORSequenceUUID", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
            {"VORCompassHeading", {{"TrueHeading", 95.5}, {"MagneticHeading", 95.5}}},
            {"VORCaptureTime", "2021_03_04_10_11_12_333"}};
}
// Orientation 6 differs from the 1 that image() puts into the photo, so an overwritten tag can be
// told from an untouched one.
Json import_meta_record() { return {{"VOROrientation", 6}, {"VORDeviceMake", "Cam"}, {"VORDeviceModel", "X1"}}; }

// What exiftool reads from an image: the tags the step may write, as numbers where they are numbers.
Json written_tags(const std::string& path) {
    // With -n exiftool gives plain numbers instead of readable text, so a latitude compares equal
    // to 47.5 and an orientation to 6.
    return test::exiftool_tags({"-n", "-ImageDescription", "-DateTimeOriginal", "-GPSLatitude", "-GPSLongitude",
                                "-GPSImgDirection", "-Orientation"},
                               path);
}

// Photos and their records live in dir_, while the isolated home and the event file live in home_.
// Tests can therefore wipe dir_ between cases without touching the event channel.
class ExifInsertTest : public testing::Test {
protected:
    ProgramResult run(std::vector<std::string> args) const {
        // The fixed arguments go in front of the test's own, so run({"--rerun"}) passes --advanced
        // exif_insert --import_path, the folder and then --rerun.
        args.insert(args.begin(), {"--advanced", "exif_insert", "--import_path", dir_.path()});
        return test::run_tool(args,
                              test::isolated_options(home_.path(), {{"NODE_CHANNEL_FD", events_.channel()}}));
    }

    // An image with its own EXIF data and the records the earlier steps leave for it.
    std::string image(const std::string& relative, bool with_import_meta = true) {
        const std::string path = dir_ / relative;
        fs::create_directories(fs::path(path).parent_path());
        // None of these values occurs in the records: time 2019 against 2021, position 10/20
        // against 47.5/8.25, direction 45 against 95.5, make OwnMake against Cam. An unwanted
        // overwrite therefore always shows.
        test::ImageBuilder()
            .capture_time("2019:07:14 08:03:11")
            .position(10.0, 20.0)
            .direction(45.0)
            .orientation(1)
            .make("OwnMake")
            .write(path);
        // These three records make the image ready for the step. The import metadata below is
        // optional: an image without it is still described, only with fewer fields.
        create_and_log_process(path, USER_PROCESS, ProcessStatus::success, user_record());
        create_and_log_process(path, GEOTAG_PROCESS, ProcessStatus::success, geotag_record());
        create_and_log_process(path, SEQUENCE_PROCESS, ProcessStatus::success, sequence_record());
        if (with_import_meta)
            create_and_log_process(path, IMPORT_META_DATA_PROCESS, ProcessStatus::success, import_meta_record());
        return path;
    }

    std::string log_root(const std::string& relative) const { return log_rootpath(dir_ / relative); }
    // Reads the file anew on every call, so a test that compares the state before and after a
    // rerun has to keep the first result in a variable.
    Json property_file(const std::string& relative) const {
        return test::read_log_record(dir_ / relative, "vorlane_image_description.json");
    }

    test::TempDir home_;
    test::TempDir dir_;
    // Built from home_, so it must stay declared after it; members are initialised in the order of
    // their declaration.
    test::EventFile events_{home_ / "events"};
};

// Four images take four paths: one complete, one marked as duplicate, one with a failed earlier
// step and one without import metadata. Two get a description, one is recorded as failed, and the
// duplicate gets neither record nor event.
TEST_F(ExifInsertTest, DescribesEveryReadyImageOfTheTreeAndRecordsTheOthers) {
    const std::string ready = image("a/IMG_1.jpg");
    const std::string duplicate = image("a/IMG_2.jpg");
    // The mark is an empty file in the image's log folder; its name alone carries the meaning.
    create_empty_file(log_root("a/IMG_2.jpg") + "/duplicate");
    const std::string failed = image("b/IMG_3.jpg");
    // image() has already logged this step as a success; the failure logged on top is what the run
    // must go by.
    create_and_log_process(failed, GEOTAG_PROCESS, ProcessStatus::failed);
    const std::string no_meta = image("b/c/IMG_4.jpg", false);
    // Must be read before the run, which writes the tag into this same file.
    const std::string before = read_text_file(ready);

    const ProgramResult result = run({});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    // The count covers the duplicate and the failed image too, although neither gets a
    // description.
    EXPECT_TRUE(contains(result.out, "Running vorlane_image_description for 4 images, skipping 0 images.\n"))
        << result.out;
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;
    // Compared as a whole: neither the duplicate nor the missing import metadata may cause a
    // warning.
    EXPECT_EQ(result.err, "Warning, required geotag_process failed for image " + failed + "\n");

    // The tag holds exactly the recorded description; nothing else of the photo changes.
    const Json description = property_file("a/IMG_1.jpg");
    EXPECT_EQ(description_tag(ready), description);
    EXPECT_EQ(description["VORCaptureTime"], "2021_03_04_10_11_12_333");
    EXPECT_EQ(description["VORDeviceMake"], "Cam");
    // The EXIF segment is cut from both sides, since it has to differ; everything else must match
    // byte for byte.
    EXPECT_EQ(test::without_exif_segment(read_text_file(ready)), test::without_exif_segment(before));
    EXPECT_EQ(written_tags(ready)["DateTimeOriginal"], "2019:07:14 08:03:11");
    // Without --keep_original the photo itself is written, so no folder for copies may appear.
    EXPECT_FALSE(fs::exists(dir_ / "a/.vorlane/processed_images"));

    const Json no_meta_description = property_file("b/c/IMG_4.jpg");
    // The photo's own make, OwnMake, is not used as a substitute when the import record is absent.
    EXPECT_FALSE(no_meta_description.contains("VORDeviceMake"));
    EXPECT_EQ(description_tag(no_meta), no_meta_description);

    // The prefix covers the property file as well as any other file named after the step.
    for (const auto& name : names_in(log_root("a/IMG_2.jpg")))
        EXPECT_FALSE(name.starts_with("vorlane_image_description")) << name;
    EXPECT_EQ(description_tag(duplicate), nullptr);
    EXPECT_TRUE(process_status(failed, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::failed));
    EXPECT_FALSE(test::has_log_file(dir_ / "b/IMG_3.jpg", "vorlane_image_description.json"));
    EXPECT_EQ(description_tag(failed), nullptr);

    // Other event types may share the channel, so only this step's are collected. Their order is
    // a/IMG_1, b/IMG_3, b/c/IMG_4.
    std::vector<Json> payloads;
    for (const Json& event : events_.events())
        if (event["type"] == "vorlane_image_description") payloads.push_back(event["payload"]);
    ASSERT_EQ(payloads.size(), 3u);
    EXPECT_EQ(payloads[0], (Json{{"image", ready}, {"status", "success"}, {"description", description}}));
    // A failed image still sends a description, as an empty object, so the payload has the same
    // keys as on success.
    EXPECT_EQ(payloads[1], (Json{{"image", failed}, {"status", "failed"}, {"description", Json::object()}}));
    EXPECT_EQ(payloads[2]["image"], no_meta);
}

// The four runs build on each other: a first description, a plain run that finds nothing to do, a
// forced rerun, and a forced rerun after the upload mark.
TEST_F(ExifInsertTest, RerunGivesANewPhotoUuidAndTheTagFollowsTheFile) {
    const std::string path = image("IMG_1.jpg");
    ASSERT_EQ(run({}).exit_status, 0);
    const Json first = property_file("IMG_1.jpg");

    const ProgramResult again = run({});
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_TRUE(
        contains(again.out,
                 "No images to run process finalization\nIf the images have already been processed and not "
                 "yet uploaded, they can be processed again, by passing the argument --rerun\n"))
        << again.out;
    // An equal record, photo UUID included, shows that the plain second run did not describe the
    // image again.
    EXPECT_EQ(property_file("IMG_1.jpg"), first);

    ASSERT_EQ(run({"--rerun"}).exit_status, 0);
    const Json second = property_file("IMG_1.jpg");
    EXPECT_NE(second["VORPhotoUUID"], first["VORPhotoUUID"]);
    // As the UUID is new, a tag left over from the first run would not match here.
    EXPECT_EQ(description_tag(path), second);

    create_empty_file(log_root("IMG_1.jpg") + "/upload_success");  // uploaded images are never taken again
    const ProgramResult uploaded = run({"--rerun"});
    EXPECT_TRUE(contains(uploaded.out, "No images to run process finalization")) << uploaded.out;
    EXPECT_EQ(property_file("IMG_1.jpg"), second);
}

TEST_F(ExifInsertTest, OverwriteSwitchesChangeOnlyTheirTags) {
    // Must agree with the values image() writes; each case starts from these.
    const Json original = {{"DateTimeOriginal", "2019:07:14 08:03:11"},
                           {"GPSLatitude", 10.0},
                           {"GPSLongitude", 20.0},
                           {"GPSImgDirection", 45.0},
                           {"Orientation", 1}};
    // A case lists only the tags its switch should change. For the GPS switch, latitude and
    // longitude become 47.5 and 8.25 while time, direction and orientation keep their original
    // values. The recorded time 2021_03_04_10_11_12_333 becomes 2021:03:04 10:11:12.333 in the
    // tag.
    const struct {
        std::vector<std::string> switches;
        Json changed;
        bool without_orientation = false;  // the record has no VOROrientation
    } cases[] = {
        {{}, Json::object()},
        {{"--overwrite_EXIF_time_tag"}, {{"DateTimeOriginal", "2021:03:04 10:11:12.333"}}},
        {{"--overwrite_EXIF_gps_tag"}, {{"GPSLatitude", 47.5}, {"GPSLongitude", 8.25}}},
        {{"--overwrite_EXIF_direction_tag"}, {{"GPSImgDirection", 95.5}}},
        {{"--overwrite_EXIF_orientation_tag"}, {{"Orientation", 6}}},
        {{"--overwrite_EXIF_orientation_tag"}, Json::object(), true},
        {{"--overwrite_all_EXIF_tags"},
         {{"DateTimeOriginal", "2021:03:04 10:11:12.333"},
          {"GPSLatitude", 47.5},
          {"GPSLongitude", 8.25},
          {"GPSImgDirection", 95.5},
          {"Orientation", 6}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.empty() ? "no switch" : c.switches[0] + (c.without_orientation ? " without" : ""));
        // Removes the records along with the photo. Otherwise the image would count as processed
        // after the first case, and a run without --rerun would not take it.
        fs::remove_all(dir_.path());
        const std::string path = image("IMG_1.jpg");
        // Replaces the record that holds orientation 6. The switch then has nothing to write, so
        // the tag stays 1, and the run must not complain on stderr.
        if (c.without_orientation)
            create_and_log_process(path, IMPORT_META_DATA_PROCESS, ProcessStatus::success,
                                   {{"VORDeviceMake", "Cam"}});
        const std::string before = read_text_file(path);

        const ProgramResult result = run(c.switches);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        Json expected = original;
        expected.update(c.changed);
        Json tags = written_tags(path);
        // The description holds a photo UUID made by the run, so it is checked against the record
        // and then removed. The remaining tags can be compared as one object, which also catches a
        // missing or an extra one.
        EXPECT_EQ(Json::parse(tags["ImageDescription"].get<std::string>()), property_file("IMG_1.jpg"));
        tags.erase("ImageDescription");
        EXPECT_EQ(tags, expected);
        EXPECT_EQ(test::without_exif_segment(read_text_file(path)), test::without_exif_segment(before));
    }
}

TEST_F(ExifInsertTest, KeepOriginalNeverWritesTheOriginalFile) {
    const std::string path = image("a/IMG_1.jpg");
    // A time far in the past, so that any write during the run would move it. Comparing the
    // content alone would miss a rewrite with identical bytes.
    const utimbuf past{1000000000, 1000000000};
    ASSERT_EQ(::utime(path.c_str(), &past), 0);
    const std::string before = read_text_file(path);
    const std::string copy = dir_ / "a/.vorlane/processed_images/IMG_1.jpg";

    const ProgramResult result = run({"--keep_original", "--overwrite_all_EXIF_tags"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, past.modtime);
    EXPECT_EQ(read_text_file(path), before);

    const Json tags = written_tags(copy);
    EXPECT_EQ(Json::parse(tags["ImageDescription"].get<std::string>()), property_file("a/IMG_1.jpg"));
    EXPECT_EQ(tags["DateTimeOriginal"], "2021:03:04 10:11:12.333");
    EXPECT_EQ(tags["GPSLatitude"], 47.5);
    EXPECT_EQ(test::without_exif_segment(read_text_file(copy)), test::without_exif_segment(before));
    // The copy must be alone in its folder, with no temporary file left beside it.
    EXPECT_EQ(names_in(dir_ / "a/.vorlane/processed_images"), std::vector<std::string>{"IMG_1.jpg"});

    // Written in place again later, the image no longer has a copy with an outdated description.
    ASSERT_EQ(run({"--rerun"}).exit_status, 0);
    EXPECT_FALSE(file_exists(copy));
    EXPECT_EQ(description_tag(path), property_file("a/IMG_1.jpg"));
}

// The switch affects the description tag only: the record is still made, and the overwrite
// switches still work.
TEST_F(ExifInsertTest, SkipExifInsertWritesTheRecordButNoDescriptionTag) {
    const struct {
        std::vector<std::string> switches;
        // A copy is made only when there is a tag to write. In the second case --keep_original
        // alone gives no reason for one; in the third the GPS switch does.
        bool copy_written;
    } cases[] = {
        {{"--skip_EXIF_insert"}, false},
        {{"--skip_EXIF_insert", "--keep_original"}, false},
        {{"--skip_EXIF_insert", "--keep_original", "--overwrite_EXIF_gps_tag"}, true},
    };
    for (const auto& c : cases) {
        // The last switch differs in each of the three cases, so it is enough to name them.
        SCOPED_TRACE(c.switches.back());
        fs::remove_all(dir_.path());
        const std::string path = image("IMG_1.jpg");
        const std::string before = read_text_file(path);
        const ProgramResult result = run(c.switches);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        // Holds for every case: in the first two nothing is written, in the third the GPS tags go
        // to the copy.
        EXPECT_EQ(read_text_file(path), before);
        EXPECT_TRUE(process_status(path, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success));
        EXPECT_TRUE(property_file("IMG_1.jpg").contains("VORPhotoUUID"));
        const std::string copy = dir_ / ".vorlane/processed_images/IMG_1.jpg";
        ASSERT_EQ(file_exists(copy), c.copy_written);
        if (c.copy_written) {
            EXPECT_EQ(description_tag(copy), nullptr);
            EXPECT_EQ(written_tags(copy)["GPSLatitude"], 47.5);
        }
    }
}

// An image whose EXIF cannot be written is a failure of the step: it keeps no property file, a rerun takes
// it again, the other images go on, and the run ends with status 1 after saying how many there were.
TEST_F(ExifInsertTest, ImagesWhoseExifCannotBeWrittenAreRecordedAsFailures) {
    std::vector<std::string> unwritable;
    // image() would write a valid photo, so the broken bytes and the three required records are
    // put in place by hand. With complete records, the failure can only come from writing the EXIF
    // data.
    for (const auto& [name, bytes] : test::broken_jpegs()) {
        const std::string path = dir_ / name;
        test::write_text_file(path, bytes);
        create_and_log_process(path, USER_PROCESS, ProcessStatus::success, user_record());
        create_and_log_process(path, GEOTAG_PROCESS, ProcessStatus::success, geotag_record());
        create_and_log_process(path, SEQUENCE_PROCESS, ProcessStatus::success, sequence_record());
        unwritable.push_back(path);
    }
    // A photo nobody may write.
    unwritable.push_back(image("read_only.jpg"));
    ASSERT_EQ(::chmod(unwritable.back().c_str(), 0444), 0);
    // A description larger than the 64 KB an EXIF segment holds.
    unwritable.push_back(image("too_long.jpg"));
    // Logged over the record from image(). The note becomes part of the description, and its 70000
    // characters alone exceed 65535, the largest length a JPEG segment's 16-bit length field can
    // state.
    create_and_log_process(unwritable.back(), USER_PROCESS, ProcessStatus::success,
                           Json{{"VORSettingsUsername", "alice"},
                                {"VORSettingsUserKey", "k-alice"},
                                {"note", std::string(70000, 'x')}});
    const std::string fine = image("fine.jpg");
    std::map<std::string, std::string> before;
    for (const std::string& path : unwritable) before[path] = read_text_file(path);

    const ProgramResult result = run({"--overwrite_all_EXIF_tags"});
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    // The count comes from the list, so it follows when broken_jpegs() grows. The notice has to be
    // the very last output, after the usual closing line.
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n" + std::to_string(unwritable.size()) +
                                     " images could not be written; they are recorded as failed and are "
                                     "taken again by the next run.\n"))
        << result.out;
    for (const std::string& path : unwritable) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(contains(result.err, "Failed to overwrite EXIF: ")) << result.err;
        EXPECT_TRUE(process_status(path, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::failed));
        EXPECT_FALSE(file_exists(log_rootpath(path) + "/vorlane_image_description.json"));
        // A failed write must leave the photo as it was, not half written.
        EXPECT_EQ(read_text_file(path), before.at(path));
    }
    EXPECT_TRUE(process_status(fine, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success));
    EXPECT_EQ(description_tag(fine), property_file("fine.jpg"));

    // The next run takes the failed images again, and only those.
    const ProgramResult again = run({});
    EXPECT_EQ(again.exit_status, 1);
    // The one skipped image is fine.jpg, which succeeded before. The others fail again for the
    // same reasons, hence status 1 once more.
    EXPECT_TRUE(contains(again.out, "Running vorlane_image_description for " + std::to_string(unwritable.size()) +
                                        " images, skipping 1 images."))
        << again.out;
}

// Images are written many at a time, over several rounds, yet the warnings and events come in the order
// of the images, as when they are written one by one.
TEST_F(ExifInsertTest, WarningsAndEventsFollowTheOrderOfTheImages) {
    const std::string broken = test::broken_jpegs()[1].second;  // not an image at all
    std::vector<std::string> expected_err;
    std::vector<std::string> images;
    // Zero padding makes the byte order of the names equal to their numeric order: IMG_0002 sorts
    // before IMG_0010, whereas IMG_10 would sort before IMG_2.
    const auto name = [](std::size_t i) {
        char text[32];
        std::snprintf(text, sizeof text, "IMG_%04zu.jpg", i);
        return std::string(text);
    };
    for (std::size_t i = 0; i < 300; ++i) {
        const std::string path = image(name(i));
        images.push_back(path);
        // Among 300 images, remainder 1 hits nine (1, 38, up to 297) and remainder 2 the nine
        // right after them. Write failures and record warnings thus alternate between neighbours,
        // where a mix-up in order would show.
        if (i % 37 == 1) {
            // Done after image() has logged the records, so the image passes the check of earlier
            // steps and fails only when its EXIF data is loaded.
            test::write_text_file(path, broken);
            // Stops at the colon because the reason that follows is left open.
            expected_err.push_back("Failed to overwrite EXIF: cannot load the EXIF data of " + path + ": ");
        } else if (i % 37 == 2) {
            create_and_log_process(path, SEQUENCE_PROCESS, ProcessStatus::failed);
            expected_err.push_back("Warning, required sequence_process failed for image " + path + "\n");
        }
    }
    const ProgramResult result = run({});
    ASSERT_EQ(result.exit_status, 1) << result.err;  // images that could not be written
    // Each search starts where the last match ended, so a message that comes too early is not
    // found. Other text between the expected messages is allowed.
    std::size_t at = 0;
    for (const std::string& line : expected_err) {
        const std::size_t found = result.err.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << "\nnot after " << at << " in\n" << result.err;
        at = found + line.size();
    }
    std::vector<std::string> event_images;
    for (const Json& event : events_.events())
        if (event["type"] == "vorlane_image_description") event_images.push_back(event["payload"]["image"]);
    // All 300 images send an event, the failed ones included, each exactly once and in order.
    EXPECT_EQ(event_images, images);
    // Multiples of 37 have remainder 0 and so are never among the spoiled images; 0, 37, up to 296
    // gives nine samples spread over the whole run. Each must carry its own description, not a
    // neighbour's.
    for (std::size_t i = 0; i < images.size(); i += 37)
        EXPECT_EQ(description_tag(images[i]), property_file(name(i)));
}

}  // namespace
}  // namespace vorlane
