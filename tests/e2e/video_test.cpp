// Runs of sample_video, video_process and video_process_and_upload on real videos with the real ffmpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/devserver.hpp"
#include "support/exiftool.hpp"
#include "support/mp4_boxes.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::contains;
using test::ProgramResult;

const std::string VIDEO_DATA = test::test_data_dir() + "/video/";

std::string joined(const Args& args) {
    std::string out;
    for (const auto& a : args) out += a + " ";
    return out;
}

// Every file below a folder, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), folder).string());
    std::sort(out.begin(), out.end());
    return out;
}

// "<file name> <DateTimeOriginal>" of each frame of a folder, as exiftool reads them.
std::vector<std::string> frame_times(const std::string& folder) {
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") frames.push_back(entry.path().string());
    std::sort(frames.begin(), frames.end());
    if (frames.empty()) return {};
    Args args = {"-q", "-p", "$FileName $DateTimeOriginal"};
    args.insert(args.end(), frames.begin(), frames.end());
    std::istringstream lines(test::exiftool(args).out);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

Json log_record(const std::string& image, const std::string& name) {
    const fs::path path(image);
    return Json::parse(read_file((path.parent_path() / ".vorlane/logs" / path.stem() / name).string()));
}

bool has_log_file(const std::string& image, const std::string& name) {
    const fs::path path(image);
    return fs::exists(path.parent_path() / ".vorlane/logs" / path.stem() / name);
}

class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(run({"--advanced", "authenticate", "--user_name", "u", "--user_key", "k"}).exit_status, 0);
        fs::create_directories(videos_);
    }

    ProgramResult run(const Args& args, const test::RunOptions& extra = {}) const {
        test::RunOptions options = test::isolated_options(home_.path(), extra.env);
        if (!extra.working_dir.empty()) options.working_dir = extra.working_dir;
        options.input = extra.input;
        options.timeout_seconds = extra.timeout_seconds;
        return test::run_tool(args, options);
    }

    std::string add_video(const std::string& data_name, const std::string& name) const {
        const std::string path = videos_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(VIDEO_DATA + data_name, path);
        return path;
    }

    std::string frames_of(const std::string& video_name) const { return root_ + "/" + video_name; }

    test::TempDir home_;
    test::TempDir dir_;
    const std::string videos_ = dir_ / "videos";
    const std::string root_ = videos_ + "/vorlane_sampled_video_frames";
};

TEST_F(VideoTest, SamplesOneVideoIntoTimedFramesAndRecordsWhere) {
    const std::string video = add_video("clip10.mp4", "clip10.mp4");
    const Args args = {"--advanced", "sample_video", "--video_import_path", video};
    const ProgramResult first = run(args);
    EXPECT_EQ(first.exit_status, 0) << first.out << first.err;
    EXPECT_EQ(first.out, "Video sampling path set to " + frames_of("clip10") + "\n");
    EXPECT_EQ(frame_times(frames_of("clip10")),
              (std::vector<std::string>{
                  "clip10_000001.jpg 2019:05:01 12:34:46.000", "clip10_000002.jpg 2019:05:01 12:34:48.000",
                  "clip10_000003.jpg 2019:05:01 12:34:50.000", "clip10_000004.jpg 2019:05:01 12:34:52.000",
                  "clip10_000005.jpg 2019:05:01 12:34:54.000"}));
    const std::string record = videos_ + "/.vorlane/logs/clip10/video_process.json";
    const std::string recorded = "{\n    \"sample_paths\": [\n        \"" + root_ + "\"\n    ]\n}";
    EXPECT_EQ(read_file(record), recorded);

    const ProgramResult again = run(args);
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_TRUE(contains(again.out, "Warning, " + video + " has already been sampled into " + frames_of("clip10") +
                                        ", please make sure all the previously sampled frames are deleted"))
        << again.out;
    EXPECT_EQ(read_file(record), recorded);
    EXPECT_EQ(files_below(frames_of("clip10")).size(), 5u);
}

TEST_F(VideoTest, FrameTimingOptions) {
    const struct {
        Args options;
        size_t frames;
        const char* first;
        const char* second;
    } cases[] = {
        {{"--video_start_time", "1500000000000"}, 5, "2017:07:14 02:40:00.000", "2017:07:14 02:40:02.000"},
        {{"--video_start_time", "0"}, 5, "2019:05:01 12:34:46.000", "2019:05:01 12:34:48.000"},
        {{"--video_sample_interval", "0.5", "--video_duration_ratio", "2.0"},
         20,
         "2019:05:01 12:34:46.000",
         "2019:05:01 12:34:47.000"},
        {{"--video_sample_interval", "3"}, 3, "2019:05:01 12:34:46.000", "2019:05:01 12:34:49.000"},
    };
    const std::string video = add_video("clip10.mp4", "clip10.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.options));
        fs::remove_all(root_);
        Args args = {"--advanced", "sample_video", "--video_import_path", videos_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        const std::vector<std::string> times = frame_times(frames_of("clip10"));
        ASSERT_EQ(times.size(), c.frames);
        EXPECT_EQ(times[0], std::string("clip10_000001.jpg ") + c.first);
        EXPECT_EQ(times[1], std::string("clip10_000002.jpg ") + c.second);
    }
}

// Names that ffmpeg would read as an option, a list of inputs, a network address or a frame number
// pattern are sampled as the files they are.
TEST_F(VideoTest, VideoNamesAreNeverReadAsOptionsOrProtocols) {
    for (const char* name : {"-y.mp4", "concat:a|b.mp4", "http:/clip.mp4", "50%.mp4"})
        add_video("clip10.mp4", name);
    const ProgramResult folder = run({"--advanced", "sample_video", "--video_import_path", videos_});
    EXPECT_EQ(folder.exit_status, 0) << folder.out << folder.err;
    for (const char* name : {"-y", "concat:a|b", "clip", "50%"}) {
        SCOPED_TRACE(name);
        const std::vector<std::string> times = frame_times(frames_of(name));
        ASSERT_EQ(times.size(), 5u);
        EXPECT_EQ(times[0], std::string(name) + "_000001.jpg 2019:05:01 12:34:46.000");
    }
    EXPECT_EQ(files_below(videos_).size(), 4u + 4 * 5);  // the videos and their frames, nothing else

    // A relative path given as the option's own value.
    fs::remove_all(root_);
    test::RunOptions in_videos;
    in_videos.working_dir = videos_;
    const ProgramResult single = run({"--advanced", "sample_video", "--video_import_path=-y.mp4"}, in_videos);
    EXPECT_EQ(single.exit_status, 0) << single.out << single.err;
    EXPECT_EQ(files_below(root_).size(), 5u);
}

TEST_F(VideoTest, MissingProgramsStopTheRunBeforeAnythingIsWritten) {
    add_video("clip10.mp4", "clip10.mp4");
    test::TempDir only_ffmpeg;
    fs::create_symlink(test::find_on_path("ffmpeg"), only_ffmpeg / "ffmpeg");
    const struct {
        std::string path;
        Args options;
        const char* message;
    } cases[] = {
        {dir_ / "nothing", {}, "ffmpeg not found. Install ffmpeg"},
        {only_ffmpeg.path(), {}, "ffprobe not found. Install ffmpeg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        test::RunOptions options;
        options.env["PATH"] = c.path;
        Args args = {"--advanced", "video_process", "--user_name", "u", "--video_import_path", videos_};
        const ProgramResult result = run(args, options);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        EXPECT_TRUE(contains(result.err, "apt-get install ffmpeg")) << result.err;
        EXPECT_EQ(files_below(videos_), std::vector<std::string>{"clip10.mp4"});
        EXPECT_FALSE(fs::exists(dir_ / ".vorlane"));
    }

    // With the start time given, ffprobe is not needed.
    test::RunOptions options;
    options.env["PATH"] = only_ffmpeg.path();
    const ProgramResult timed =
        run({"--advanced", "sample_video", "--video_import_path", videos_, "--video_start_time", "1500000000000"},
            options);
    EXPECT_EQ(timed.exit_status, 0) << timed.out << timed.err;
    EXPECT_EQ(frame_times(frames_of("clip10"))[0], "clip10_000001.jpg 2017:07:14 02:40:00.000");
}

TEST_F(VideoTest, ArgumentsThatStopSampling) {
    add_video("clip10.mp4", "clip10.mp4");
    const struct {
        Args args;
        std::string out;
    } cases[] = {
        {{"--video_import_path", dir_ / "none"},
         "Error, video path " + dir_ / "none" + " does not exist, exiting...\n"},
        {{"--video_import_path", videos_, "--import_path", dir_ / "none"},
         "Error, import directory " + dir_ / "none" + " does not exist, exiting...\n"},
        {{"--video_import_path", videos_, "--video_sample_interval", "0"},
         "Error, video sample interval 0.0 is not a positive number of seconds, exiting...\n"},
        {{"--video_import_path", videos_, "--video_start_time", "999999999999999999"},
         "Error, video start time 999999999999999999 is outside the years 1 to 9999, exiting...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args));
        Args args = {"--advanced", "sample_video"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 1);
        EXPECT_EQ(result.out, c.out);
        EXPECT_EQ(files_below(dir_.path()), std::vector<std::string>{"videos/clip10.mp4"});
    }
    add_video("clip10.mp4", "sub/clip10.mp4");
    const ProgramResult same_name = run({"--advanced", "sample_video", "--video_import_path", videos_});
    EXPECT_EQ(same_name.exit_status, 1);
    EXPECT_EQ(same_name.out, "Error, the videos " + videos_ + "/clip10.mp4 and " + videos_ +
                                 "/sub/clip10.mp4 would be sampled into one folder clip10, rename one of them, "
                                 "exiting...\n");
    EXPECT_FALSE(fs::exists(root_));

    const ProgramResult no_path = run({"--advanced", "video_process", "--user_name", "u"});
    EXPECT_EQ(no_path.exit_status, 1);
    EXPECT_TRUE(contains(no_path.out, "Error, no video path given")) << no_path.out;
}

TEST_F(VideoTest, AVideoFfmpegCannotReadGivesNoFrames) {
    write_file_atomically(videos_ + "/broken.mp4", "not a video at all");
    const ProgramResult result = run({"--advanced", "sample_video", "--video_import_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Warning, video start time not provided and could not be extracted"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "No video frames were sampled.\n")) << result.out;
    EXPECT_TRUE(files_below(frames_of("broken")).empty());
}

TEST_F(VideoTest, BlackvueVideoProcessTakesTheCameraPresetAndItsTrack) {
    add_video("blackvue_moving.mp4", "dashcam.mp4");
    const ProgramResult result =
        run({"--advanced", "video_process", "--user_name", "u", "--video_import_path", videos_, "--device_make",
             "BLACKVUE", "--device_model", "mine", "--geotag_source", "exif", "--geotag_source_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Process done.\n")) << result.out;

    const std::string first = frames_of("dashcam") + "/dashcam_000001.jpg";
    const Json description = test::description_tag(first);
    ASSERT_TRUE(description.is_object()) << result.out;
    EXPECT_EQ(description["VORDeviceMake"], "Blackvue");
    EXPECT_EQ(description["VORDeviceModel"], "DR900S-1CH");
    EXPECT_EQ(description["VORCaptureTime"], "2019_05_01_12_00_02_000");
    EXPECT_NEAR(description["VORLatitude"].get<double>(), 47.376887, 1e-6);
    EXPECT_NEAR(description["VORLongitude"].get<double>(), 8.541694, 1e-6);
    const Json last = test::description_tag(frames_of("dashcam") + "/dashcam_000005.jpg");
    EXPECT_EQ(last["VORCaptureTime"], "2019_05_01_12_00_10_000");
    EXPECT_GT(last["VORLatitude"].get<double>(), description["VORLatitude"].get<double>());
    EXPECT_TRUE(fs::exists(videos_ + "/dashcam.gpx"));
}

TEST_F(VideoTest, GoproFramesAreGeotaggedAgainstTheirOwnVideo) {
    add_video("synthetic_gpmd.mp4", "north.mp4");
    add_video("gopro_south.mp4", "south.mp4");
    add_video("clip10.mp4", "plain.mp4");
    const ProgramResult sampled = run({"--advanced", "sample_video", "--video_import_path", videos_});
    ASSERT_EQ(sampled.exit_status, 0) << sampled.out << sampled.err;
    write_file_atomically(root_ + "/stray.jpg", read_file(frames_of("north") + "/north_000001.jpg"));

    const ProgramResult result = run({"--advanced", "extract_geotag_data", "--import_path", root_,
                                      "--geotag_source", "gopro_videos", "--geotag_source_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Error, failed extracting data from gopro geotag source path " + videos_ +
                                         "/plain.mp4 due to No GoPro metadata track found - was GPS turned on?, "
                                         "exiting...\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "Sub process ended\n"));
    for (const auto& [name, latitude] : {std::pair{"north", 47.5}, std::pair{"south", 46.5}}) {
        SCOPED_TRACE(name);
        for (int n = 1; n <= 3; ++n) {
            const std::string frame = frames_of(name) + "/" + name + "_00000" + std::to_string(n) + ".jpg";
            EXPECT_NEAR(log_record(frame, "geotag_process.json")["VORLatitude"].get<double>(), latitude, 0.001);
        }
    }
    EXPECT_FALSE(has_log_file(frames_of("plain") + "/plain_000001.jpg", "geotag_process_failed"));
    EXPECT_FALSE(fs::exists(root_ + "/.vorlane"));  // the stray image is nobody's frame
}

TEST_F(VideoTest, BlackvueVideosThatArePassedOverOrStopTheRun) {
    add_video("blackvue_moving.mp4", "a_moving.mp4");
    add_video("blackvue_stationary.mp4", "b_stationary.mp4");
    std::string broken = test::blackvue_file("DR900S-1CH", "[1]x\n");
    broken[36] = '\x7f';
    write_file_atomically(videos_ + "/c_broken.mp4", broken);
    ASSERT_EQ(run({"--advanced", "sample_video", "--video_import_path", videos_}).exit_status, 0);

    const Args geotag = {"--advanced",      "extract_geotag_data", "--import_path",        root_,
                         "--geotag_source", "blackvue_videos",     "--geotag_source_path", videos_};
    const ProgramResult result = run(geotag);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Warning: Skipping stationary video " + videos_ + "/b_stationary.mp4\n"));
    EXPECT_TRUE(contains(result.out, "Error, failed extracting data from blackvue geotag source path " + videos_ +
                                         "/c_broken.mp4 due to error parsing blackvue GPS information of"))
        << result.out;
    EXPECT_TRUE(has_log_file(frames_of("a_moving") + "/a_moving_000001.jpg", "geotag_process_success"));
    EXPECT_FALSE(has_log_file(frames_of("b_stationary") + "/b_stationary_000001.jpg", "geotag_process_failed"));

    // A video without any GPS points stops the run.
    add_video("clip10.mp4", "d_plain.mp4");
    const ProgramResult stopped = run(geotag);
    EXPECT_EQ(stopped.exit_status, 1);
    EXPECT_EQ(stopped.err, "Error, GPX path  not found: " + videos_ + "/d_plain.mp4 holds no GPS points\n");
}

TEST_F(VideoTest, VideoProcessAndUploadSendsTheFrames) {
    const test::Devserver server({"--user", "alice@example.com:wonder land:1001"});
    test::RunOptions options;
    options.env = server.environment();
    ASSERT_EQ(run({"--advanced", "authenticate", "--user_name", "alice", "--user_email", "alice@example.com",
                   "--user_password", "wonder land"},
                  options)
                  .exit_status,
              0);
    add_video("blackvue_moving.mp4", "dashcam.mp4");
    const ProgramResult result =
        run({"--advanced", "video_process_and_upload", "--user_name", "alice", "--video_import_path", videos_,
             "--geotag_source", "blackvue_videos", "--geotag_source_path", videos_},
            options);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Done uploading 5 images.")) << result.out;
    EXPECT_EQ(server.finished().size(), 1u);
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(
            has_log_file(frames_of("dashcam") + "/dashcam_00000" + std::to_string(n) + ".jpg", "upload_success"))
            << n;

    // Sampling the uploaded video again warns that it was uploaded.
    const ProgramResult again = run({"--advanced", "sample_video", "--video_import_path", videos_}, options);
    EXPECT_TRUE(contains(again.out, "Video " + videos_ + "/dashcam.mp4 has already been uploaded, contact"))
        << again.out;
}

}  // namespace
}  // namespace vorlane
