// Runs of process from end to end on folder trees of real JPEGs, for a user known to the credentials store.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "log_store/processing.hpp"
#include "support/event_file.hpp"
#include "support/exiftool.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/terminal_session.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::description_tag;
using test::file_exists;
using test::ProgramResult;
using test::read_text_file;

// One photo of a drive: its capture second, its position (metres north of a fixed point) and heading.
struct DriveShot {
    // Relative to the import folder, as in "c/d/IMG_8.jpg"; shoot makes the parent folders.
    std::string path;
    // Counted within one fixed minute, so it has to stay between 0 and 59: shoot pads a single
    // digit with a zero but carries nothing over into the minutes.
    int second = 0;
    double north_metres = 0.0;
    double direction = 0.0;
    // When this is false, shoot writes neither position nor direction, and the two values above
    // are ignored.
    bool with_gps = true;
};

// Names of the entries in the image's log folder that begin with the prefix, in no particular
// order. One prefix covers a step's record as well as its success and failure markers, so an empty
// answer means that the step left no trace at all.
std::vector<std::string> markers_of(const std::string& image, const std::string& prefix) {
    std::vector<std::string> out;
    const std::string root = log_rootpath(image);
    // An image that no step has touched may have no log folder, and the directory iterator would
    // throw on a path that does not exist.
    if (!fs::exists(root)) return out;
    for (const auto& entry : fs::directory_iterator(root)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(prefix)) out.push_back(name);
    }
    return out;
}

// gtest builds a new fixture for each test, so each starts with an empty import folder and a home
// of its own; nothing carries over from one test to the next.
class ProcessTest : public testing::Test {
protected:
    // The section name has to match the --user_name that run passes. The upload token is stored
    // along with the rest so that a test can check it does not end up in an image description.
    void SetUp() override {
        test::write_text_file(home_ / "config",
                              "[alice]\nVORSettingsUsername = alice\nVORSettingsUserKey = key-of-alice\n"
                              "user_upload_token = token-of-alice\n\n");
    }

    // Starts process on the import folder as alice, with the extra arguments placed after the
    // fixed ones. The program learns of the event file through NODE_CHANNEL_FD, which is how
    // events_ gets filled.
    ProgramResult run(const std::vector<std::string>& extra) const {
        std::vector<std::string> args = {"process", "--import_path", dir_.path(), "--user_name", "alice"};
        args.insert(args.end(), extra.begin(), extra.end());
        return test::run_tool(args,
                              test::isolated_options(home_.path(), {{"NODE_CHANNEL_FD", events_.channel()}}));
    }

    // Writes one JPEG with capture time, make, model and, if wanted, GPS data, and returns its
    // full path. It can be called after the import folder has been removed, because the folders
    // are created again here.
    std::string shoot(const DriveShot& shot) const {
        const std::string path = dir_ / shot.path;
        fs::create_directories(fs::path(path).parent_path());
        test::ImageBuilder image;
        image
            .capture_time("2021:05:06 10:00:" + std::string(shot.second < 10 ? "0" : "") +
                          std::to_string(shot.second))
            .make("Cam")
            .model("X1");
        // Metres become degrees of latitude by dividing by the length of one degree: 10 m north is
        // 10 / 111195, about 0.00009 degrees. Longitude stays fixed, so the distance between two
        // shots is simply the difference of their north_metres.
        if (shot.with_gps) image.position(47.0 + shot.north_metres / 111195.0, 8.5).direction(shot.direction);
        image.write(path);
        return path;
    }

    // A tree of drives: folder a, one shot standing still at the end; folder b with a shot without GPS;
    // a nested folder with a single shot.
    std::map<std::string, std::string> shoot_tree() const {
        // IMG_4 repeats the place and heading of IMG_3 one second later, which makes it the
        // duplicate. The other shots with GPS are at least 10 m from their neighbours in the same
        // folder, so they are kept.
        const DriveShot shots[] = {
            {"a/IMG_1.jpg", 0, 0.0, 0.0, true},  {"a/IMG_2.jpg", 1, 10.0, 0.0, true},
            {"a/IMG_3.jpg", 2, 20.0, 0.0, true}, {"a/IMG_4.jpg", 3, 20.0, 0.0, true},
            {"b/IMG_5.jpg", 0, 0.0, 90.0, true}, {"b/IMG_6.jpg", 1, 10.0, 90.0, true},
            {"b/IMG_7.jpg", 2, 0.0, 0.0, false}, {"c/d/IMG_8.jpg", 5, 500.0, 180.0, true},
        };
        std::map<std::string, std::string> out;
        // The key is the short relative path that the tests use, the value the full path that the
        // program sees.
        for (const DriveShot& shot : shots) out[shot.path] = shoot(shot);
        return out;
    }

    Json property_file(const std::string& image) const {
        return test::read_log_record(image, "vorlane_image_description.json");
    }

    // The order of these members matters: events_ is set up from home_, so home_ has to be
    // declared first. Destruction runs the other way round, and the event file goes before the
    // folder that holds it.
    test::TempDir home_;
    test::TempDir dir_;
    test::EventFile events_{home_ / "events"};
};

TEST_F(ProcessTest, DescribesEveryImageOfTheTreeAndRecordsEveryStep) {
    const auto images = shoot_tree();
    // The bytes have to be read before the run, since the run rewrites the EXIF data of the images
    // it describes.
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : images) before[name] = read_text_file(path);

    const ProgramResult result = run({});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const size_t done = result.out.find("Process done.\n");
    ASSERT_NE(done, std::string::npos) << result.out;
    // A missing "Sub process ended" fails here too: rfind then gives npos, the largest value there
    // is, which is not less than done.
    EXPECT_LT(result.out.rfind("Sub process ended\n"), done);
    // The run's own messages end as they did; the closing summary follows them.
    const std::string before_summary = result.out.substr(0, result.out.find("Summary: "));
    EXPECT_TRUE(before_summary.ends_with("Process done.\nNo post processing action specified.\n")) << result.out;
    EXPECT_TRUE(
        contains(result.err, "Warning, required geotag_process failed for image " + images.at("b/IMG_7.jpg")))
        << result.err;

    std::set<std::string> sequences;
    // Six of the eight shots get a description; the duplicate IMG_4 and the GPS-less IMG_7 are
    // checked separately below.
    for (const char* name :
         {"a/IMG_1.jpg", "a/IMG_2.jpg", "a/IMG_3.jpg", "b/IMG_5.jpg", "b/IMG_6.jpg", "c/d/IMG_8.jpg"}) {
        SCOPED_TRACE(name);
        const std::string& path = images.at(name);
        const Json description = property_file(path);
        // The description exists twice, as a record in the log folder and as a tag inside the
        // image, and the two have to agree.
        EXPECT_EQ(description_tag(path), description);
        // Writing the tag may change the EXIF segment and nothing else, so the rest of the file
        // has to match byte for byte.
        EXPECT_EQ(test::without_exif_segment(read_text_file(path)), test::without_exif_segment(before.at(name)));
        EXPECT_EQ(description["VORSettingsUsername"], "alice");
        EXPECT_EQ(description["VORSettingsUserKey"], "key-of-alice");
        EXPECT_EQ(description["VORDeviceMake"], "Cam");
        for (const char* member : {"VORLatitude", "VORLongitude", "VORCaptureTime", "VORCompassHeading",
                                   "VORSequenceUUID", "VORPhotoUUID"})
            EXPECT_TRUE(description.contains(member)) << member;
        // The token stands in the same config section as the two settings checked above, so
        // copying the whole section into the description would give it away in the image.
        EXPECT_FALSE(description.contains("user_upload_token"));
        EXPECT_TRUE(test::has_log_file(path, "manual_upload"));
        sequences.insert(description["VORSequenceUUID"].get<std::string>());
    }
    // Second 0 of the drive, written with underscores and with milliseconds that the EXIF time did
    // not have.
    EXPECT_EQ(property_file(images.at("a/IMG_1.jpg"))["VORCaptureTime"], "2021_05_06_10_00_00_000");
    // One sequence per folder.
    EXPECT_EQ(sequences.size(), 3u);
    // The count of three does not show which images belong together; this ties the first and the
    // last kept image of folder a to one sequence.
    EXPECT_EQ(property_file(images.at("a/IMG_1.jpg"))["VORSequenceUUID"],
              property_file(images.at("a/IMG_3.jpg"))["VORSequenceUUID"]);

    // The shot standing still is a duplicate: no description, no tag, no change.
    const std::string& duplicate = images.at("a/IMG_4.jpg");
    EXPECT_TRUE(test::has_log_file(duplicate, "duplicate"));
    // The prefix matches the record and both status markers, so the duplicate has not even been
    // marked as failed.
    EXPECT_TRUE(markers_of(duplicate, "vorlane_image_description").empty());
    EXPECT_EQ(read_text_file(duplicate), before.at("a/IMG_4.jpg"));

    // The shot without GPS fails from geotagging on and gets no description.
    const std::string& no_gps = images.at("b/IMG_7.jpg");
    // One failure is passed on: the steps after geotagging mark the image as failed too instead of
    // leaving it without a status.
    for (const char* process :
         {GEOTAG_PROCESS, SEQUENCE_PROCESS, UPLOAD_PARAMS_PROCESS, IMAGE_DESCRIPTION_PROCESS})
        EXPECT_TRUE(process_status(no_gps, process, ProcessStatus::failed)) << process;
    EXPECT_EQ(read_text_file(no_gps), before.at("b/IMG_7.jpg"));

    // Eight images give seven events for this step: six successes, one failure for IMG_7, and none
    // for the duplicate.
    std::map<std::string, int> statuses;
    for (const Json& event : events_.events())
        if (event["type"] == IMAGE_DESCRIPTION_PROCESS) ++statuses[event["payload"]["status"].get<std::string>()];
    EXPECT_EQ(statuses, (std::map<std::string, int>{{"failed", 1}, {"success", 6}}));
}

TEST_F(ProcessTest, RunsAgainOnlyWhereNeededAndRerunRenewsEveryDescription) {
    const auto images = shoot_tree();
    ASSERT_EQ(run({}).exit_status, 0);
    const std::string& image = images.at("a/IMG_2.jpg");
    const Json first = property_file(image);
    // File times are compared in whole seconds, so a rewrite within the same second would go
    // unnoticed. With the time set far back, any write shows.
    const utimbuf past{1000000000, 1000000000};
    ASSERT_EQ(::utime(image.c_str(), &past), 0);

    // Done images are left alone; only the failed one is tried again.
    const ProgramResult again = run({});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    // IMG_7 is the one image tried again. The seven skipped are the six described ones and the
    // duplicate, which counts as done.
    EXPECT_TRUE(contains(again.out, "Running geotag_process for 1 images, skipping 7 images.")) << again.out;
    // A description made anew would carry other identifiers, so an equal record means that the
    // step did not run for this image.
    EXPECT_EQ(property_file(image), first);
    struct stat info {};
    ASSERT_EQ(::stat(image.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, past.modtime);

    const ProgramResult rerun = run({"--rerun"});
    ASSERT_EQ(rerun.exit_status, 0) << rerun.err;
    const Json second = property_file(image);
    // The capture data is the same in both runs, so the identifiers are what tells a renewed
    // description from the old one.
    EXPECT_NE(second["VORPhotoUUID"], first["VORPhotoUUID"]);
    EXPECT_NE(second["VORSequenceUUID"], first["VORSequenceUUID"]);
    // The tag in the image has to follow the new record; a tag left over from the first run would
    // still hold the old identifiers.
    EXPECT_EQ(description_tag(image), second);
}

// Two runs on one folder would write the same photos: the second is told and stops before it writes
// anything, while a command that only reads runs beside the first.
TEST_F(ProcessTest, ASecondRunOnTheImportPathStopsBeforeTouchingIt) {
    const auto images = shoot_tree();
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : images) before[name] = read_text_file(path);
    // O_CREAT makes the lock file but not its folder, so the folder has to exist before the open
    // below.
    fs::create_directories(dir_ / ".vorlane");
    // O_CLOEXEC keeps the programs started below from inheriting the descriptor. A flock lasts as
    // long as any copy of its descriptor is open, so an inherited one could outlive the close at
    // the end.
    const int held = ::open((dir_ / ".vorlane/run.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ASSERT_GE(held, 0);
    // The test process plays the first run. A flock belongs to the opened file, so the program's
    // own open of the same path conflicts with this one.
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const ProgramResult second = run({});
    EXPECT_EQ(second.exit_status, 1);
    EXPECT_TRUE(contains(second.out, "Error, another run is working on import path " + dir_.path())) << second.out;
    // No step may announce itself, as each does with a "Running" line, before the lock has been
    // checked.
    EXPECT_FALSE(contains(second.out, "Running")) << second.out;
    for (const auto& [name, path] : images) {
        EXPECT_EQ(read_text_file(path), before[name]) << name;
        // Without a log folder there is no status either, so the refused run leaves the images as
        // new to the next one.
        EXPECT_FALSE(fs::exists(log_rootpath(path))) << name;
    }
    // Runs while the lock is still held, so it would fail here if the summary needed the lock for
    // itself.
    const ProgramResult summary =
        test::run_tool({"--advanced", "post_process", "--import_path", dir_.path(), "--summarize"},
                       test::isolated_options(home_.path()));
    EXPECT_EQ(summary.exit_status, 0) << summary.out;
    EXPECT_TRUE(contains(summary.out, "Import summary for import path")) << summary.out;

    ::close(held);
    // The lock file is still there but no longer locked, and the same command now works: it is the
    // lock that counts, not the presence of the file.
    EXPECT_EQ(run({}).exit_status, 0);
}

TEST_F(ProcessTest, KeepOriginalNeverWritesAnOriginal) {
    const auto images = shoot_tree();
    const utimbuf past{1000000000, 1000000000};
    std::map<std::string, std::string> before;
    for (const auto& [name, path] : images) {
        before[name] = read_text_file(path);
        // Set on each image, so that a rewrite shows in the file time even when the bytes come out
        // the same.
        ASSERT_EQ(::utime(path.c_str(), &past), 0);
    }

    // Overwriting the EXIF tags gives the run more to write to an image, which makes it the harder
    // case for leaving the originals alone.
    const ProgramResult result = run({"--advanced", "--keep_original", "--overwrite_all_EXIF_tags"});
    ASSERT_EQ(result.exit_status, 0) << result.err;
    for (const auto& [name, path] : images) {
        SCOPED_TRACE(name);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtime, past.modtime);
        EXPECT_EQ(read_text_file(path), before.at(name));
    }
    // The copy goes into the .vorlane folder next to the image, under the same file name; the
    // description that would otherwise go into the original is found here.
    const std::string copy = dir_ / "a/.vorlane/processed_images/IMG_2.jpg";
    EXPECT_EQ(description_tag(copy), property_file(images.at("a/IMG_2.jpg")));
    const Json tags = test::exiftool_tags({"-DateTimeOriginal"}, copy);
    // IMG_2 was taken at second 1. The original holds the time without a fraction, so the added
    // ".000" shows that the tag was really rewritten in the copy.
    EXPECT_EQ(tags["DateTimeOriginal"], "2021:05:06 10:00:01.000");
    EXPECT_EQ(test::without_exif_segment(read_text_file(copy)),
              test::without_exif_segment(before.at("a/IMG_2.jpg")));
    EXPECT_FALSE(file_exists(dir_ / "a/.vorlane/processed_images/IMG_4.jpg"));  // the duplicate
}

// Processed copies live in the program's own folder and are never taken for images of their own: a
// second run leaves them alone instead of nesting copies of copies, and only the photos are uploaded.
TEST_F(ProcessTest, ProcessedCopiesAreNotImagesOfTheirOwn) {
    // The shots are 10 m and one second apart, so none is a duplicate and each of the three gets a
    // copy.
    for (int i = 0; i < 3; ++i) shoot({"a/IMG_" + std::to_string(i) + ".jpg", i, 10.0 * i, 0.0, true});
    ASSERT_EQ(run({"--advanced", "--keep_original"}).exit_status, 0);
    ASSERT_TRUE(file_exists(dir_ / "a/.vorlane/processed_images/IMG_0.jpg"));

    const ProgramResult again = run({"--advanced", "--keep_original"});
    ASSERT_EQ(again.exit_status, 0) << again.out << again.err;
    // If the copies were taken for images, the two numbers would add up to six instead of three.
    EXPECT_TRUE(contains(again.out, "Running user_process for 0 images, skipping 3 images.")) << again.out;
    EXPECT_FALSE(fs::exists(dir_ / "a/.vorlane/processed_images/.vorlane"));
    // Asks the library directly, in the test's own process, which files would be uploaded. The
    // comparison also fixes their order.
    EXPECT_EQ(get_upload_file_list(dir_.path(), false),
              (std::vector<std::string>{dir_ / "a/IMG_0.jpg", dir_ / "a/IMG_1.jpg", dir_ / "a/IMG_2.jpg"}));
}

// A pipe named like an image would block the first read forever; it is that image's failure, with a
// message, and the run goes on.
TEST_F(ProcessTest, APipeNamedLikeAnImageFailsAndTheRunGoesOn) {
    // An ordinary photo in the same folder shows that the pipe's failure stays its own.
    const std::string photo = shoot({"a/IMG_1.jpg", 0, 0.0, 0.0, true});
    const std::string pipe = dir_ / "a/IMG_2.jpg";
    // Nothing ever opens the pipe for writing, so a plain open for reading would wait without end;
    // that run returns at all is part of what is tested.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    const ProgramResult result = run({});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Error, EXIF could not be read for image " + pipe)) << result.out;
    EXPECT_TRUE(process_status(pipe, GEOTAG_PROCESS, ProcessStatus::failed));
    EXPECT_TRUE(process_status(photo, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success));
    // The pipe has to be left as it is, not replaced by a regular file of the same name.
    EXPECT_TRUE(fs::is_fifo(pipe));
}

TEST_F(ProcessTest, AStepThatStopsTheRunEndsItBeforeTheLaterSteps) {
    const auto images = shoot_tree();
    // The gpx source is asked for without any further option that names a track. This stops the
    // whole run, unlike an image without GPS, which fails alone.
    const ProgramResult result = run({"--advanced", "--geotag_source", "gpx"});
    EXPECT_EQ(result.exit_status, 1);
    EXPECT_FALSE(contains(result.out, "Process done.")) << result.out;
    const std::string& image = images.at("a/IMG_1.jpg");
    // Steps that ended before the stop keep their results.
    EXPECT_TRUE(process_status(image, USER_PROCESS, ProcessStatus::success));
    EXPECT_TRUE(process_status(image, GEOTAG_PROCESS, ProcessStatus::failed));
    // The sequence step never started, so there is not even a failure marker. In a run that goes
    // on, an image that failed geotagging gets one from each later step.
    EXPECT_TRUE(markers_of(image, "sequence_process").empty());
    EXPECT_TRUE(markers_of(image, "vorlane_image_description").empty());
    EXPECT_EQ(description_tag(image), nullptr);
}

// The progress bars, with elapsed time, time left and rate, are drawn on a terminal only.
TEST_F(ProcessTest, ProgressBarsShowOnATerminalOnly) {
    shoot_tree();
    const ProgramResult piped = run({});
    ASSERT_EQ(piped.exit_status, 0) << piped.err;
    EXPECT_FALSE(contains(piped.out + piped.err, "images/s")) << piped.err;

    // Removing the folder also removes the logs of the first run. Otherwise most images would be
    // skipped as done and the bar could not count to eight.
    fs::remove_all(dir_.path());
    shoot_tree();
    // Started directly instead of through run, because the program needs a terminal for its
    // output; the arguments are the ones run would pass.
    test::TerminalSession terminal(
        {test::tools_binary(), "process", "--import_path", dir_.path(), "--user_name", "alice"},
        test::isolated_options(home_.path()).env);
    ASSERT_EQ(terminal.wait(120), 0) << terminal.output();
    // The bar counts all eight images, so the failed one and the duplicate move it forward as
    // well. At 100% the time left has to read 00:00.
    const std::regex finished_bar(
        "Inserting vorlane image description in image EXIF: 100%\\|#+\\| 8/8 "
        "\\[\\d\\d:\\d\\d<00:00, [0-9.]+ images/s\\]\n");
    EXPECT_TRUE(std::regex_search(terminal.output(), finished_bar)) << terminal.output();
}

// A BlackVue camera make judges duplicates by distance alone: two frames a few centimetres apart but
// facing different ways are one image.
TEST_F(ProcessTest, BlackvueMakeJudgesDuplicatesByDistanceAlone) {
    // The angle of 90 degrees keeps the second image unless the make switches the angle off. The
    // second case shows that upper case works too and that even a given angle of 1 degree is
    // ignored; the last takes the make from the photo itself.
    const struct {
        std::vector<std::string> options;
        bool duplicate;
        const char* make;
    } cases[] = {
        {{"--advanced", "--device_make", "BlackVue"}, true, "BlackVue"},
        {{"--advanced", "--device_make", "BLACKVUE", "--duplicate_angle", "1"}, true, "BLACKVUE"},
        {{"--advanced", "--device_make", "Other"}, false, "Other"},
        {{}, false, "Cam"},
    };
    for (const auto& c : cases) {
        // In each non-empty option list the third entry is the make, which names the case in a
        // failure message.
        SCOPED_TRACE(c.options.empty() ? "basic level" : c.options[2]);
        // Logs and tags of the previous case would make the images count as done, so each case
        // starts with new photos.
        fs::remove_all(dir_.path());
        shoot({"IMG_1.jpg", 0, 0.0, 0.0, true});
        const std::string second = shoot({"IMG_2.jpg", 1, 0.05, 90.0, true});
        const ProgramResult result = run(c.options);
        ASSERT_EQ(result.exit_status, 0) << result.err;
        EXPECT_EQ(test::has_log_file(second, "duplicate"), c.duplicate);
        // A make given as an option goes into the description as typed, without a change of case.
        // The first image is read because the second has no description when it is a duplicate.
        EXPECT_EQ(property_file(dir_ / "IMG_1.jpg")["VORDeviceMake"], c.make);
    }
}

}  // namespace
}  // namespace vorlane
