/*
 * Checks the pieces that give sampled frames their times and tie a video to its sampling folders.
 * The start time comes from ffprobe's creation time and duration, and a frame's time is that start
 * plus an offset read from its file name. A separate record beside the video lists where its
 * frames were sampled to. Times that cannot be determined come back as an empty optional.
 */
#include "steps/process_video.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Absence becomes a word, so one text column in the tables covers both outcomes.
std::string text(const std::optional<DateTime>& t) { return t ? t->strftime("%Y-%m-%d %H:%M:%S.%f") : "absent"; }

// Frames count from 1, and the offset is (number - 1) * interval * ratio: frame 31 at 2 s is 60 s
// after the start, and frame 3 at 1 s with ratio 2 is 4 s after it. Number 0, non-digits and
// numbers too large to hold give no time. Seven digits are accepted, and the video name may itself
// end in a number.
TEST(ProcessVideoTest, FrameTimesFromFrameNames) {
    const DateTime start(2017, 7, 14, 2, 40, 0);
    const struct {
        const char* video;
        const char* frame;
        double interval;
        double ratio;
        const char* expected;
    } cases[] = {
        {"GH010042", "GH010042_000001.jpg", 2.0, 1.0, "2017-07-14 02:40:00.000000"},
        {"GH010042", "/x/GH010042/GH010042_000031.jpg", 2.0, 1.0, "2017-07-14 02:41:00.000000"},
        {"clip", "clip_000003.jpg", 1.0, 2.0, "2017-07-14 02:40:04.000000"},
        {"clip", "clip_1000000.jpg", 0.5, 1.0, "2017-07-19 21:33:19.500000"},
        {"clip_1", "clip_1_000010.jpg", 0.1, 1.0, "2017-07-14 02:40:00.900000"},
        {"0", "0_000010.jpg", 2.0, 1.0, "2017-07-14 02:40:18.000000"},
        {"clip", "clip_000000.jpg", 2.0, 1.0, "absent"},
        {"clip", "holiday.jpg", 2.0, 1.0, "absent"},
        {"clip", "clip_0000x1.jpg", 2.0, 1.0, "absent"},
        {"clip", "clip_99999999999999999999999.jpg", 2.0, 1.0, "absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame);
        EXPECT_EQ(text(timestamp_from_filename(c.video, c.frame, start, c.interval, c.ratio)), c.expected);
    }
}

TEST(ProcessVideoTest, TheVideoRecordListsEachSamplingRootOnce) {
    TempDir dir;
    const std::string video = dir / "clip.mp4";
    const std::string record = dir / ".vorlane/logs/clip/video_process.json";
    // A video without a record has no sampling roots; this is not an error.
    EXPECT_TRUE(video_import_paths(video).empty());

    create_and_log_video_process(video, "/data/vorlane_sampled_video_frames");
    create_and_log_video_process(video, "/data/vorlane_sampled_video_frames");
    create_and_log_video_process(video, "/other/vorlane_sampled_video_frames");
    EXPECT_EQ(video_import_paths(video), (std::vector<std::string>{"/data/vorlane_sampled_video_frames",
                                                                   "/other/vorlane_sampled_video_frames"}));

    // Members it does not know stay; a record it cannot read starts afresh.
    write_file_atomically(record, R"({"note": "kept", "sample_paths": ["/a"]})");
    create_and_log_video_process(video, "/b");
    EXPECT_EQ(read_file(record),
              "{\n    \"note\": \"kept\",\n    \"sample_paths\": [\n        \"/a\",\n        \"/b\"\n    ]\n}");
    // Three kinds of damage: text that is not JSON, a list member of the wrong type, and valid
    // JSON that is not an object. Reading gives an empty list for each, and the next write
    // replaces the record.
    for (const char* damaged : {"{not json", R"({"sample_paths": "/a"})", "[1, 2]"}) {
        SCOPED_TRACE(damaged);
        write_file_atomically(record, damaged);
        EXPECT_TRUE(video_import_paths(video).empty());
        create_and_log_video_process(video, "/c");
        EXPECT_EQ(video_import_paths(video), std::vector<std::string>{"/c"});
    }
}

// A stand-in ffprobe that lists one stream section, for creation times an MP4 file cannot hold.
class FakeFfprobe {
public:
    // The section must end with a line break, or the closing marker would not stand on a line of
    // its own.
    explicit FakeFfprobe(const std::string& section) {
        write_file_atomically(dir_ / "section.txt", "[STREAM]\ncodec_type=video\n" + section + "[/STREAM]\n");
        // The script answers -h with success and otherwise prints the section, whatever file it is
        // asked about.
        write_file_atomically(dir_ / "ffprobe",
                              "#!/bin/sh\n[ \"$1\" = -h ] && exit 0\ncat \"" + dir_ / "section.txt" + "\"\n");
        fs::permissions(dir_ / "ffprobe", fs::perms::owner_all);
        // The folder goes in front of PATH so that this ffprobe is found first. The rest must
        // stay, because the script itself needs cat.
        path_.emplace(
            std::map<std::string, std::optional<std::string>>{{"PATH", dir_.path() + ":" + std::getenv("PATH")}});
    }

private:
    // Declared before path_, so it is destroyed after it: PATH stops being overridden before the
    // folder goes.
    TempDir dir_;
    std::optional<test::ScopedEnv> path_;
};

// With a duration of 60.5 s, 12:34:56 leads back to 12:33:55.5. A creation time with a non-zero
// fraction or a zone offset is not accepted, and a missing or unreadable duration also leaves the
// start time absent.
TEST(ProcessVideoTest, StartTimeIsTheCreationTimeLessTheDuration) {
    EXPECT_EQ(text(get_video_start_time(test::test_data_dir() + "/video/clip10.mp4")),
              "2019-05-01 12:34:46.000000");

    const std::string any_file = test::test_data_dir() + "/video/clip10.mp4";
    const struct {
        const char* section;
        const char* expected;
    } cases[] = {
        {"duration=60.5\nTAG:creation_time=2019-05-01T12:34:56.000000Z\n", "2019-05-01 12:33:55.500000"},
        {"duration=60.5\nTAG:creation_time=2019-05-01 12:34:56\n", "2019-05-01 12:33:55.500000"},
        {"duration=60.5\nTAG:creation_time=2019-05-01T12:34:56.123000Z\n", "absent"},
        {"duration=60.5\nTAG:creation_time=2019-05-01T12:34:56+02:00\n", "absent"},
        {"duration=N/A\nTAG:creation_time=2019-05-01T12:34:56.000000Z\n", "absent"},
        {"TAG:creation_time=2019-05-01T12:34:56.000000Z\n", "absent"},
        {"duration=60.5\n", "absent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        // Lives for one pass of the loop, so each case has its own section on PATH.
        const FakeFfprobe ffprobe(c.section);
        EXPECT_EQ(text(get_video_start_time(any_file)), c.expected);
    }
}

}  // namespace
}  // namespace vorlane
