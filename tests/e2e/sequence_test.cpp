// Runs of extract_sequence_data on folders of images with geotag results made by hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/datetime.hpp"
#include "base/json_format.hpp"
#include "support/event_file.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/text_search.hpp"
#include "support/uuid_text.hpp"

namespace vorlane {
namespace {

using test::is_uuid4;
namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::contains;
using test::count_of;
using test::has_log_file;
using test::log_file;
using test::ProgramResult;
using test::read_text_file;
using test::write_log_file;
using test::write_text_file;

// The parsed record of the sequence step. Duplicates and failed images have none, so it is called
// for kept images.
Json sequence_record(const std::string& image) {
    return Json::parse(read_text_file(log_file(image, "sequence_process.json")));
}

std::string uuid_of(const std::string& image) { return sequence_record(image)["VORSequenceUUID"]; }

// An image with a successful geotag result; `time` as the geotag step writes it.
void geotagged(const std::string& image, const std::string& time, double lat, double lon,
               std::optional<double> heading = std::nullopt) {
    // The picture is a mere placeholder without capture data of its own; what the sequence step
    // works on comes from the geotag record written next.
    write_text_file(image, test::tiny_jpeg());
    Json record = {{"VORLatitude", lat}, {"VORLongitude", lon}, {"VORCaptureTime", time}};
    // True and magnetic heading get the same value. Without a heading the member is left out
    // entirely, which is not the same as a heading of 0.
    if (heading) record["VORCompassHeading"] = {{"TrueHeading", *heading}, {"MagneticHeading", *heading}};
    write_log_file(image, "geotag_process.json", record.dump(4));
    // The marker is an empty file; its name alone carries the status.
    write_log_file(image, "geotag_process_success", "");
}

// "2021_03_04_10_00_<second>_<millisecond>"
std::string time_text(int second, int millisecond = 0) {
    // The text takes 23 characters and the closing zero, so 32 is enough for the values used here.
    char text[32];
    // Seconds from 60 on carry into the minutes: 61 and 500 give "2021_03_04_10_01_01_500". The
    // hour is fixed, so the second has to stay below 3600.
    std::snprintf(text, sizeof text, "2021_03_04_10_%02d_%02d_%03d", second / 60, second % 60, millisecond);
    return text;
}

class SequenceTest : public ::testing::Test {
protected:
    ProgramResult run(Args args) const {
        // The command goes in front, so the tests pass just the options that follow it.
        args.insert(args.begin(), {"--advanced", "extract_sequence_data"});
        return test::run_tool(args,
                              test::isolated_options(home_.path(), {{"NODE_CHANNEL_FD", events_.channel()}}));
    }
    // Keeps the order in which the events were sent and drops those of other types.
    std::vector<Json> events_of(const std::string& type) const {
        std::vector<Json> out;
        for (const Json& event : events_.events()) {
            if (event["type"] == type) out.push_back(event);
        }
        return out;
    }

    // home_ has to be declared before events_, whose file lies inside it.
    test::TempDir home_;
    test::TempDir dir_;
    test::EventFile events_{home_ / "events"};
};

TEST_F(SequenceTest, GroupsEachFolderApartSpreadsEqualTimesAndRecordsEveryImage) {
    // The same times and places in two folders; the equal times are spread over the following second.
    const std::vector<std::string> top = {dir_ / "1.jpg", dir_ / "2.jpg", dir_ / "3.jpg", dir_ / "4.jpg"};
    const std::vector<std::string> sub = {dir_ / "sub/1.jpg", dir_ / "sub/2.jpg"};
    // The images are about 1.1 m apart and face the same way, far enough not to be duplicates. The
    // first three share second 0 and the fourth has second 1.
    for (int i = 0; i < 4; ++i) geotagged(top[i], time_text(i < 3 ? 0 : 1), 47.0 + i * 1e-5, 8.0, 90.0);
    // Here both images have second 0 and no later image follows, which is the other case of
    // spreading times.
    for (int i = 0; i < 2; ++i) geotagged(sub[i], time_text(0), 47.0 + i * 1e-5, 8.0, 90.0);

    const ProgramResult result = run({"--import_path", dir_.path()});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The skipped count covers the folder and what lies below it. For the top folder the two
    // images of sub are skipped; sub has nothing below it, so its own line says 0.
    EXPECT_TRUE(contains(result.out, "Running sequence_process for 4 images, skipping 2 images.\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "Running sequence_process for 2 images, skipping 0 images.\n")) << result.out;
    EXPECT_TRUE(result.out.ends_with("Sub process ended\n")) << result.out;

    const std::string top_uuid = uuid_of(top[0]);
    EXPECT_TRUE(is_uuid4(top_uuid)) << top_uuid;
    // Compared as text and not as parsed JSON, because this also fixes the order of the members,
    // the indent of four, the "90.0" with its decimal and the absence of a final line break.
    EXPECT_EQ(read_text_file(log_file(top[0], "sequence_process.json")),
              "{\n    \"VORSequenceUUID\": \"" + top_uuid +
                  "\",\n    \"VORCompassHeading\": {\n        \"TrueHeading\": 90.0,\n"
                  "        \"MagneticHeading\": 90.0\n    },\n    \"VORCaptureTime\": "
                  "\"2021_03_04_10_00_00_000\"\n}");
    // Three images share the second before the next time, so each step is a third of a second, cut
    // to whole milliseconds: 0, 333, 666 and not 667. The fourth keeps its own time.
    const char* spread[] = {"2021_03_04_10_00_00_000", "2021_03_04_10_00_00_333", "2021_03_04_10_00_00_666",
                            "2021_03_04_10_00_01_000"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(top[i]);
        EXPECT_EQ(uuid_of(top[i]), top_uuid);
        EXPECT_EQ(sequence_record(top[i])["VORCaptureTime"], spread[i]);
        EXPECT_TRUE(has_log_file(top[i], "sequence_process_success"));
    }
    EXPECT_EQ(uuid_of(sub[0]), uuid_of(sub[1]));
    // The times and places are the same in both folders, so nothing but the folder separates the
    // two sequences.
    EXPECT_NE(uuid_of(sub[0]), top_uuid);
    // With no later image to bound the spread, the last of the equal times lands on the next full
    // second.
    EXPECT_EQ(sequence_record(sub[1])["VORCaptureTime"], "2021_03_04_10_00_01_000");

    const std::vector<Json> sent = events_of("sequence_process");
    // Four images in the top folder and two in sub make one event each.
    ASSERT_EQ(sent.size(), 6u);
    for (const Json& event : sent) {
        EXPECT_EQ(event["payload"]["status"], "success");
        // The event names its image, and its description has to be the same data as the record on
        // disk.
        EXPECT_EQ(event["payload"]["description"], sequence_record(event["payload"]["image"]));
    }

    // Done images are not taken again without --rerun.
    const ProgramResult again = run({"--import_path", dir_.path()});
    EXPECT_TRUE(contains(again.out, "Running sequence_process for 0 images, skipping 6 images.\n")) << again.out;
    // Taking the image again would give it a new identifier, so the old one shows that the record
    // was left alone.
    EXPECT_EQ(uuid_of(top[0]), top_uuid);
}

TEST_F(SequenceTest, SkipSubfoldersTakesTheImportFolderAlone) {
    geotagged(dir_ / "a.jpg", time_text(0), 47.0, 8.0);
    geotagged(dir_ / "sub/b.jpg", time_text(1), 47.0, 8.0);
    const ProgramResult result = run({"--import_path", dir_.path(), "--skip_subfolders"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // The image in the subfolder still counts as skipped, although the step leaves nothing in its
    // logs.
    EXPECT_TRUE(contains(result.out, "Running sequence_process for 1 images, skipping 1 images.\n")) << result.out;
    EXPECT_TRUE(has_log_file(dir_ / "a.jpg", "sequence_process.json"));
    // Being left out is not a failure: the image must have no result and no status, so that a
    // later run can still take it.
    for (const char* marker : {"sequence_process.json", "sequence_process_success", "sequence_process_failed"})
        EXPECT_FALSE(has_log_file(dir_ / "sub/b.jpg", marker)) << marker;
}

TEST_F(SequenceTest, ImagesWithoutUsableGeotagDataFailAndTheOthersGoOn) {
    // Four images fail, each for a reason of its own: no logs, a failed geotag step, a record
    // without data, and a time in the wrong form.
    const std::string no_logs = dir_ / "no_logs.jpg";
    write_text_file(no_logs, test::tiny_jpeg());
    const std::string geotag_failed = dir_ / "geotag_failed.jpg";
    write_text_file(geotag_failed, test::tiny_jpeg());
    write_log_file(geotag_failed, "geotag_process_failed", "");
    const std::string empty = dir_ / "empty.jpg";
    geotagged(empty, time_text(0), 47.0, 8.0);
    // Replaces the record that geotagged wrote but leaves its success marker, so the status looks
    // fine and the data is missing.
    write_log_file(empty, "geotag_process.json", "{}");
    const std::string bad_time = dir_ / "bad_time.jpg";
    // Dashes, a space and colons stand where the geotag step writes underscores, and the
    // milliseconds are absent.
    geotagged(bad_time, "2021-03-04 10:00:00", 47.0, 8.0);
    const std::string good = dir_ / "good.jpg";
    geotagged(good, time_text(0), 47.0, 8.0);
    write_log_file(good, "sequence_process_failed", "");  // from an earlier run

    const ProgramResult result = run({"--import_path", dir_.path(), "--verbose"});
    // Failures of single images do not change the exit status of the run.
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Warning, no logs for image " + no_logs + "\n")) << result.out;
    EXPECT_TRUE(contains(result.out, "Warning, geotag process failed for image " + geotag_failed +
                                         ", therefore it will not be included in the sequence processing.\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "Warning, geotag data of image " + bad_time + " cannot be read"))
        << result.out;

    for (const std::string& image : {no_logs, geotag_failed, empty, bad_time}) {
        SCOPED_TRACE(image);
        EXPECT_TRUE(has_log_file(image, "sequence_process_failed"));
        EXPECT_FALSE(has_log_file(image, "sequence_process.json"));
    }
    EXPECT_TRUE(has_log_file(good, "sequence_process_success"));
    // The new success has to remove the old failure marker, or the image would have both statuses
    // at once.
    EXPECT_FALSE(has_log_file(good, "sequence_process_failed"));

    // Keyed by image, so the comparison below shows that each of the five images, failed or not,
    // was reported, and that no other path was.
    std::map<std::string, std::string> statuses;
    for (const Json& event : events_of("sequence_process"))
        statuses[event["payload"]["image"]] = event["payload"]["status"];
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{{bad_time, "failed"},
                                                            {empty, "failed"},
                                                            {geotag_failed, "failed"},
                                                            {good, "success"},
                                                            {no_logs, "failed"}}));
}

TEST_F(SequenceTest, StandingStillRunCollapsesToItsFirstImageUntilRerunKeepsDuplicates) {
    std::vector<std::string> images;
    for (int i = 0; i < 10; ++i) {
        images.push_back(dir_ / ("still_" + std::to_string(i) + ".jpg"));
        // One second apart with place and heading unchanged, so each image after the first is a
        // duplicate of the one kept before it.
        geotagged(images.back(), time_text(i), 47.0, 8.0, 180.0);
    }
    const ProgramResult result = run({"--import_path", dir_.path()});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(has_log_file(images[0], "sequence_process.json"));
    EXPECT_FALSE(has_log_file(images[0], "duplicate"));
    // A duplicate counts as done: it gets the success marker next to its flag, but no record,
    // since it belongs to no sequence.
    for (int i = 1; i < 10; ++i) {
        SCOPED_TRACE(images[i]);
        EXPECT_TRUE(has_log_file(images[i], "duplicate"));
        EXPECT_TRUE(has_log_file(images[i], "sequence_process_success"));
        EXPECT_FALSE(has_log_file(images[i], "sequence_process.json"));
    }
    ASSERT_EQ(events_of("sequence_process").size(), 1u);  // duplicates send no event

    // A rerun loads every image again and clears its flag before deciding afresh.
    const ProgramResult rerun = run({"--import_path", dir_.path(), "--rerun", "--keep_duplicates"});
    ASSERT_EQ(rerun.exit_status, 0) << rerun.out << rerun.err;
    // The nine duplicates are among the ten, so --rerun takes flagged images back in and does not
    // treat them as settled.
    EXPECT_TRUE(contains(rerun.out, "Running sequence_process for 10 images, skipping 0 images.\n")) << rerun.out;
    std::set<std::string> uuids;
    for (const std::string& image : images) {
        EXPECT_FALSE(has_log_file(image, "duplicate")) << image;
        uuids.insert(uuid_of(image));
    }
    // Once kept, the ten images one second apart form a single sequence again.
    EXPECT_EQ(uuids.size(), 1u);
}

TEST_F(SequenceTest, LongSequenceIsCutIntoPiecesOfFiveHundred) {
    std::vector<std::string> images;
    for (int i = 0; i < 1001; ++i) {
        char name[32];
        // The number is padded with zeros so that name order and capture order agree.
        std::snprintf(name, sizeof name, "img_%04d.jpg", i);
        images.push_back(dir_ / name);
        // One image a second, a metre apart: one sequence without cuts and without duplicates.
        const DateTime when = DateTime(2021, 3, 4, 10, 0, 0).plus_seconds(i);
        // The drive lasts more than a quarter of an hour, so DateTime does the carrying: image
        // 1000 is at 10:16:40. No heading is given, and 1e-5 degrees are about 1.1 m.
        geotagged(images.back(), when.strftime("%Y_%m_%d_%H_%M_%S_000"), 47.0 + i * 1e-5, 8.0);
    }
    const ProgramResult result = run({"--import_path", dir_.path()});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    std::vector<std::string> pieces;
    std::map<std::string, int> sizes;
    for (const std::string& image : images) {
        const std::string uuid = uuid_of(image);
        // Adds an entry whenever the identifier differs from that of the image before, so a
        // sequence in two separate parts would be listed twice.
        if (pieces.empty() || pieces.back() != uuid) pieces.push_back(uuid);
        ++sizes[uuid];
    }
    // 1001 images make 500 + 500 + 1; the last piece may consist of a single image. The check has
    // to stop the test on failure, because the lines below index into pieces.
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(sizes[pieces[0]], 500);
    EXPECT_EQ(sizes[pieces[1]], 500);
    EXPECT_EQ(sizes[pieces[2]], 1);
    EXPECT_EQ(sizes.size(), 3u);  // no identifier comes back for a later piece
}

TEST_F(SequenceTest, SpeedWarningIsPrintedOncePerTooFastSequence) {
    const std::string warning = "is too large for the time difference (very high apparent capture speed).";
    // The first case moves at 500 m / 5 s = 100 m/s. The other two have no time between their
    // images: 1 m stays quiet and 30 m warns, so equal times alone must not set off the warning.
    const struct {
        const char* name;
        std::vector<int> seconds;
        double metres_apart;  // roughly, along a meridian
        std::size_t warnings;
    } cases[] = {
        {"three images 500 m and 5 s apart", {0, 5, 10}, 500.0, 1},
        {"same time, 1 m apart: 2 m/s", {0, 0}, 1.0, 0},
        {"same time, 30 m apart: 60 m/s", {0, 0}, 30.0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so that no records of the case before are found in it.
        test::TempDir dir;
        std::vector<std::string> images;
        for (std::size_t i = 0; i < c.seconds.size(); ++i) {
            images.push_back(dir / ("i" + std::to_string(i) + ".jpg"));
            // Places are counted from the first image: at 500 m apart, the third lies 1000 /
            // 111195, about 0.009 degrees, north of it.
            geotagged(images.back(), time_text(c.seconds[i]), 47.0 + c.metres_apart * i / 111195.0, 8.0);
        }
        const ProgramResult result = run({"--import_path", dir.path()});
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        // The first case has two steps that are both too fast and still gives one warning, since
        // the warning belongs to the sequence and not to the single step.
        EXPECT_EQ(count_of(result.out, warning), c.warnings) << result.out;
        if (c.warnings > 0) {
            // The text names the first and the last image of the sequence, not the pair between
            // which the speed was too high.
            EXPECT_TRUE(contains(result.out, "Warning: The distance in sequence including images\n" +
                                                 images.front() + "\nto\n" + images.back() + "\n" + warning))
                << result.out;
        }
        std::set<std::string> uuids;
        for (const std::string& image : images) uuids.insert(uuid_of(image));
        EXPECT_EQ(uuids.size(), 1u);  // the warning changes nothing else
    }
}

TEST_F(SequenceTest, DirectionsAreKeptOrTakenFromTheTrackWithTheOffset) {
    // Eastwards along the equator, and a lone image facing 5 degrees.
    for (int i = 0; i < 3; ++i)
        geotagged(dir_ / ("east/" + std::to_string(i) + ".jpg"), time_text(i), 0.0, i * 1e-4, 300.0);
    // A single image has no track from which a direction could be taken; this one has a heading to
    // fall back on, the one in bare has none.
    geotagged(dir_ / "lone/a.jpg", time_text(0), 47.0, 8.0, 5.0);
    geotagged(dir_ / "bare/a.jpg", time_text(0), 47.0, 8.0);

    ProgramResult result = run({"--import_path", dir_.path()});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    auto heading = [](const std::string& image) {
        return sequence_record(image)["VORCompassHeading"]["TrueHeading"];
    };
    // The stored 300 degrees contradict the eastward track on purpose: without
    // --interpolate_directions the stored value has to win.
    EXPECT_EQ(heading(dir_ / "east/1.jpg"), 300.0);
    EXPECT_EQ(heading(dir_ / "lone/a.jpg"), 5.0);
    // An image without any heading still gets the member in its record, with 0.
    EXPECT_EQ(heading(dir_ / "bare/a.jpg"), 0.0);

    // --rerun is needed because the first run has already marked these images as done.
    result = run({"--import_path", dir_.path(), "--rerun", "--interpolate_directions", "--offset_angle", "-10"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    // Eastwards is 90 degrees, and the offset of -10 makes it 80. This also holds for the last
    // image, which has no next one to point to.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(heading(dir_ / ("east/" + std::to_string(i) + ".jpg")), 80.0) << i;
    // The offset is added to the image's own heading, 5 - 10 = -5, and the result is brought back
    // into the circle as 355.
    EXPECT_EQ(heading(dir_ / "lone/a.jpg"), 355.0);
    // Starts from the default of 0, so the offset leads to 350.
    EXPECT_EQ(heading(dir_ / "bare/a.jpg"), 350.0);
}

TEST_F(SequenceTest, VerboseRunNamesFoldersCutsAndThresholdsAsGiven) {
    // A text file does not make the top folder one with images, so the verbose run has to report
    // it as having nothing to do.
    write_text_file(dir_ / "notes.txt", "no images here");
    geotagged(dir_ / "sub/a.jpg", time_text(0), 47.0, 8.0);
    // 61.5 seconds after the first image, just over the cutoff of 60, so that the message has to
    // show the fraction.
    geotagged(dir_ / "sub/b.jpg", time_text(61, 500), 47.0, 8.0, 90.0);
    write_text_file(dir_ / "sub/.vorlane/logs/x/ignored.jpg", "");  // never a folder of its own

    const ProgramResult result = run({"--import_path", dir_.path(), "--verbose", "--duplicate_distance", "0.25"});
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "No images to run sequence process in root " + dir_.path() +
                                         "\nIf the images have already been processed and not yet uploaded, they "
                                         "can be processed again, by passing the argument --rerun\n"))
        << result.out;
    // Said for the top folder alone; a second message would mean that the program's own folder
    // below sub had been visited as well.
    EXPECT_EQ(count_of(result.out, "No images to run"), 1u) << result.out;
    // The cut names the image that begins the new sequence, not the last one of the old.
    EXPECT_TRUE(
        contains(result.out, "Cut 1: Delta in time 61.5 seconds is bigger then cutoff_time 60.0 seconds at " +
                                 (dir_ / "sub/b.jpg") + "\n"))
        << result.out;
    // The distance is the value given on the command line; no angle was given, so the message
    // shows the default of 5.0.
    EXPECT_TRUE(contains(result.out,
                         "Flagging images as duplicates if consecutive distance difference less than "
                         "0.25 and angle difference less than 5.0\n"))
        << result.out;
    // The cut has to take effect as well as being printed: the images on either side get different
    // identifiers.
    EXPECT_NE(uuid_of(dir_ / "sub/a.jpg"), uuid_of(dir_ / "sub/b.jpg"));
}

TEST_F(SequenceTest, MissingImportFolderStopsTheRunBeforeAnythingIsWritten) {
    const ProgramResult result = run({"--import_path", dir_ / "missing"});
    EXPECT_EQ(result.exit_status, 1);
    const std::string message = "Error, import directory " + (dir_ / "missing") + " does not exist, exiting...";
    // The whole output is compared, so nothing may be printed before or after the message.
    EXPECT_EQ(result.out, message + "\n");
    // The same text goes out as an event of type "error", and it is the only event of the run.
    EXPECT_EQ(events_.events(), std::vector<Json>{Json({{"type", "error"}, {"payload", {{"message", message}}}})});
    // The run must not create the missing folder, nor leave logs in the one above it.
    EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
}  // namespace vorlane
