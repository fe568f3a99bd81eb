// Runs of sample_video, video_process and video_process_and_upload on real videos with the real ffmpeg.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/devserver.hpp"
#include "support/exiftool.hpp"
#include "support/log_files.hpp"
#include "support/mp4_boxes.hpp"
#include "support/processes.hpp"
#include "support/run_program.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "video/blackvue_box.hpp"
#include "video/mp4_box.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using test::contains;
using test::has_log_file;
using test::ProgramResult;

using test::VIDEO_DATA;

// Labels a case in the failure output; a space follows each argument, the last one too.
std::string joined(const Args& args) {
    std::string out;
    for (const auto& a : args) out += a + " ";
    return out;
}

// Every file below a folder, as paths relative to it, sorted.
std::vector<std::string> files_below(const std::string& folder) {
    std::vector<std::string> out;
    // A folder that was never made counts as empty; the iterator would throw on it. Tests can so
    // use one check for "no folder" and "no files".
    if (!fs::exists(folder)) return out;
    // Pipes, folders and links without a target are left out, while hidden folders are walked like
    // others, so leftovers in them show up.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) out.push_back(fs::relative(entry.path(), folder).string());
    // Directory iteration has no set order, and the tests compare whole lists.
    std::sort(out.begin(), out.end());
    return out;
}

// "<file name> <DateTimeOriginal>" of each frame of a folder, as exiftool reads them.
std::vector<std::string> frame_times(const std::string& folder) {
    std::vector<std::string> frames;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".jpg") frames.push_back(entry.path().string());
    // The frame numbers are padded with zeros, so name order is frame order, and exiftool prints
    // its lines in the order of its arguments.
    std::sort(frames.begin(), frames.end());
    // Without this exiftool would be started with no file to read.
    if (frames.empty()) return {};
    Args args = {"-q", "-p", "$FileName $DateTimeOriginal"};
    args.insert(args.end(), frames.begin(), frames.end());
    std::istringstream lines(test::exiftool(args).out);
    std::vector<std::string> out;
    for (std::string line; std::getline(lines, line);) out.push_back(line);
    return out;
}

// The names in a folder that begin with "." (private folders of a run), sorted.
std::vector<std::string> hidden_names(const std::string& folder) {
    // Looks at the folder itself and not below it, and throws if the folder is missing.
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".")) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// Waits for a condition, checking it every few milliseconds; false when it has not come after a minute.
template <typename Condition>
bool eventually(Condition condition) {
    // 6000 rounds of 10 ms make the minute. The condition is tried once more after the last sleep,
    // so a change during that sleep still counts.
    for (int i = 0; i < 6000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return condition();
}

// Each frame's time in seconds as ffprobe reads it, by frame number.
std::vector<double> probed_frame_times(const std::string& video) {
    // Asks for the presentation time of every frame of the first video stream, one line for each
    // frame, so the index in the result is the frame number.
    const ProgramResult probe =
        test::run_program({test::find_on_path("ffprobe"), "-v", "quiet", "-select_streams", "v:0", "-show_entries",
                           "frame=pts_time", "-of", "csv=p=0", video});
    std::vector<double> times;
    std::istringstream lines(probe.out);
    // Cuts at the first comma in case more fields follow the time; with no comma, find gives npos
    // and the whole line is taken.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::stod(line.substr(0, line.find(','))));
    return times;
}

// The frame number that each of the frames <folder>/<name>_000001.jpg onwards shows as its bars.
std::vector<int> shown_frame_numbers(const std::string& folder, const std::string& name) {
    // Each bar shrunk to one grey pixel.
    const ProgramResult raw =
        test::run_program({test::find_on_path("ffmpeg"), "-v", "quiet", "-i", folder + "/" + name + "_%06d.jpg",
                           "-vf", "scale=16:1:flags=area", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    std::vector<int> numbers;
    // Steps one frame at a time and leaves out a last piece shorter than 16 bytes.
    for (size_t at = 0; at + 16 <= raw.out.size(); at += 16) {
        int number = 0;
        // The leftmost bar is bit 0: bright bars at places 0 and 2 give 1 + 4 = 5. The cast
        // matters where char is signed, since white, 255, would otherwise compare as -1. The
        // middle threshold leaves room for JPEG losses.
        for (int bit = 0; bit < 16; ++bit)
            if (static_cast<unsigned char>(raw.out[at + bit]) > 128) number |= 1 << bit;
        numbers.push_back(number);
    }
    return numbers;
}

// Seconds after 12:26:40 of the time of day of an EXIF time "YYYY:MM:DD HH:MM:SS.mmm".
double seconds_after_start(const std::string& exif_time) {
    // The hour stands at index 11, the minute at 14 and the seconds with their fraction from 17. A
    // time of 12:26:42.500 gives 43200 + 1560 + 42.5 - 44800 = 2.5. The date is not looked at, so
    // the result holds within one day only.
    const int hours = std::stoi(exif_time.substr(11, 2));
    const int minutes = std::stoi(exif_time.substr(14, 2));
    return hours * 3600 + minutes * 60 + std::stod(exif_time.substr(17)) - (12 * 3600 + 26 * 60 + 40);
}

// A BlackVue file whose GPS log is `log` followed by `copies` of `filler`, written a piece at a time: a
// test that held it would lend its memory to the programs it starts (a forked child counts its parent's
// pages until its exec).
void write_blackvue_file(const std::string& path, const std::string& log, const std::string& filler,
                         size_t copies) {
    // A small complete file is built in memory first, to find where the boxes lie; value() throws
    // if either box is missing.
    std::string file = test::blackvue_file("DR900S-1CH", log);
    const MemoryBytes bytes(file);
    const Mp4Box camera = find_blackvue_box(bytes).value();
    const Mp4Box gps = blackvue_gps_box(bytes, camera).value();
    const std::uint64_t extra = filler.size() * copies;
    // The GPS box lies inside the camera box, so both have to grow by the filler. If only one did,
    // the inner and outer ends would no longer agree.
    for (const std::uint64_t at : {camera.offset, gps.offset}) {
        std::uint64_t size = 0;
        // The size is the first four bytes of a box, highest byte first, so each round shifts the
        // value up by eight bits and adds the next byte.
        for (int i = 0; i < 4; ++i) size = (size << 8) | static_cast<unsigned char>(file[at + i]);
        size += extra;
        // Writes the new size back from the last byte to the first, taking the lowest eight bits
        // each time. The field has 32 bits, so the grown box must stay below 4 GiB.
        for (int i = 3; i >= 0; --i, size >>= 8) file[at + i] = static_cast<char>(size & 0xff);
    }
    std::ofstream out(path, std::ios::binary);
    // The output is the file up to the end of the GPS box, then the filler, then the rest. The
    // filler thus falls inside the enlarged box and reads on as part of the log.
    out.write(file.data(), static_cast<std::streamsize>(gps.end));
    for (size_t i = 0; i < copies; ++i) out << filler;
    out.write(file.data() + gps.end, static_cast<std::streamsize>(file.size() - gps.end));
}

// Gives a test a stored user "u", a folder for videos and the path where their frames are
// expected. A test copies clips in with add_video, calls run, and looks at the frames through
// frames_of. The store has its own folder, home_, so listings of dir_ show just what the video
// steps wrote.
class VideoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // If this fails, gtest does not run the test body.
        ASSERT_EQ(run({"--advanced", "authenticate", "--user_name", "u", "--user_key", "k"}).exit_status, 0);
        fs::create_directories(videos_);
    }

    // Takes the environment, working folder, input and time limit from extra and nothing else;
    // another option set there has no effect until it is copied here as well.
    ProgramResult run(const Args& args, const test::RunOptions& extra = {}) const {
        test::RunOptions options = test::isolated_options(home_.path(), extra.env);
        if (!extra.working_dir.empty()) options.working_dir = extra.working_dir;
        options.input = extra.input;
        options.timeout_seconds = extra.timeout_seconds;
        return test::run_tool(args, options);
    }

    // The name may hold folders, which are made as needed. copy_file throws when the target
    // exists, so a test that uses a name twice has to remove the first copy.
    std::string add_video(const std::string& data_name, const std::string& name) const {
        const std::string path = videos_ + "/" + name;
        fs::create_directories(fs::path(path).parent_path());
        fs::copy_file(VIDEO_DATA + data_name, path);
        return path;
    }

    // The name is given without its extension: clip10.mp4 has its frames in clip10.
    std::string frames_of(const std::string& video_name) const { return root_ + "/" + video_name; }

    test::TempDir home_;
    test::TempDir dir_;
    // Built from dir_, and root_ below from this, so the three must stay declared in this order.
    const std::string videos_ = dir_ / "videos";
    const std::string root_ = videos_ + "/vorlane_sampled_video_frames";
};

// No interval is given, and the five stamps lie two seconds apart, from the clip's own start time
// of 12:34:46 to 12:34:54.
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
    // For a single video the record lies beside it, under the video's stem, and names the common
    // frames folder and not the one of this video.
    const std::string record = videos_ + "/.vorlane/logs/clip10/video_process.json";
    const std::string recorded = "{\n    \"sample_paths\": [\n        \"" + root_ + "\"\n    ]\n}";
    EXPECT_EQ(read_file(record), recorded);

    // A second run over the same video warns but succeeds, and the number of frames stays at five.
    const ProgramResult again = run(args);
    EXPECT_EQ(again.exit_status, 0);
    EXPECT_TRUE(contains(again.out, "Warning, " + video + " has already been sampled into " + frames_of("clip10") +
                                        ", please make sure all the previously sampled frames are deleted"))
        << again.out;
    EXPECT_EQ(read_file(record), recorded);
    EXPECT_EQ(files_below(frames_of("clip10")).size(), 5u);
}

// Covers where the first stamp comes from and how far apart the stamps lie. A start time of 0 acts
// as if none was given, so the clip's own is used.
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
        {{"--video_sample_interval", "3"}, 4, "2019:05:01 12:34:46.000", "2019:05:01 12:34:49.000"},
    };
    const std::string video = add_video("clip10.mp4", "clip10.mp4");
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.options));
        // Frames of the case before would otherwise be counted with the new ones, as a case with
        // 20 frames is followed by one with 4.
        fs::remove_all(root_);
        Args args = {"--advanced", "sample_video", "--video_import_path", videos_};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        const std::vector<std::string> times = frame_times(frames_of("clip10"));
        // ASSERT, because the two lines below read the first two entries. In the third case an
        // interval of 0.5 cuts 20 frames from ten seconds, and the ratio of 2.0 spreads their
        // stamps to one second apart. An interval of 3 cuts at 0, 3, 6 and 9, which makes 4.
        ASSERT_EQ(times.size(), c.frames);
        EXPECT_EQ(times[0], std::string("clip10_000001.jpg ") + c.first);
        EXPECT_EQ(times[1], std::string("clip10_000002.jpg ") + c.second);
    }
}

// Names that ffmpeg would read as an option, a list of inputs, a network address or a frame number
// pattern are sampled as the files they are.
TEST_F(VideoTest, VideoNamesAreNeverReadAsOptionsOrProtocols) {
    // The slash in "http:/clip.mp4" makes a real folder named "http:" with clip.mp4 in it, which
    // is why its frames are looked up below as "clip".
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
    // 4 videos and 20 frames make 24; a file written elsewhere under the folder because a name was
    // misread would raise the count.
    EXPECT_EQ(files_below(videos_).size(), 4u + 4 * 5);  // the videos and their frames, nothing else

    // A relative path given as the option's own value.
    fs::remove_all(root_);
    test::RunOptions in_videos;
    in_videos.working_dir = videos_;
    // The value is joined to its option with "=", so the leading dash cannot be taken for an
    // option of the program. The working folder makes the bare name resolve, and the dash then
    // reaches the step that starts ffmpeg.
    const ProgramResult single = run({"--advanced", "sample_video", "--video_import_path=-y.mp4"}, in_videos);
    EXPECT_EQ(single.exit_status, 0) << single.out << single.err;
    EXPECT_EQ(files_below(root_).size(), 5u);
}

// Both programs are looked for before the work begins, ffmpeg first: with neither on the path it
// is ffmpeg that is reported.
TEST_F(VideoTest, MissingProgramsStopTheRunBeforeAnythingIsWritten) {
    add_video("clip10.mp4", "clip10.mp4");
    test::TempDir only_ffmpeg;
    // A folder that holds just a link to ffmpeg serves as the whole PATH, so ffprobe cannot be
    // found even where it is installed.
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
        // The clip is still the one file there: no frame and no record was written. The next check
        // looks beside the videos folder too.
        EXPECT_EQ(files_below(videos_), std::vector<std::string>{"clip10.mp4"});
        EXPECT_FALSE(fs::exists(dir_ / ".vorlane"));
    }

    // With the start time given, ffprobe is not needed.
    test::RunOptions options;
    options.env["PATH"] = only_ffmpeg.path();
    // ffprobe serves to find the start time, so the run that stopped above now gets through with
    // ffmpeg alone.
    const ProgramResult timed =
        run({"--advanced", "sample_video", "--video_import_path", videos_, "--video_start_time", "1500000000000"},
            options);
    EXPECT_EQ(timed.exit_status, 0) << timed.out << timed.err;
    EXPECT_EQ(frame_times(frames_of("clip10"))[0], "clip10_000001.jpg 2017:07:14 02:40:00.000");
}

// Each bad argument is met before any frame or record is written, and its message goes to standard
// output and not to the error stream.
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
        // Lists all of dir_ and not just the videos folder, so records written beside that folder
        // would be found as well.
        EXPECT_EQ(files_below(dir_.path()), std::vector<std::string>{"videos/clip10.mp4"});
    }
    // Frame folders are named by the stem alone, so two clips called clip10 in different folders
    // would mix their frames. The run refuses, and not even the common frames folder is made.
    add_video("clip10.mp4", "sub/clip10.mp4");
    const ProgramResult same_name = run({"--advanced", "sample_video", "--video_import_path", videos_});
    EXPECT_EQ(same_name.exit_status, 1);
    EXPECT_EQ(same_name.out, "Error, the videos " + videos_ + "/clip10.mp4 and " + videos_ +
                                 "/sub/clip10.mp4 would be sampled into one folder clip10, rename one of them, "
                                 "exiting...\n");
    EXPECT_FALSE(fs::exists(root_));

    // Without any path the command has nothing to work on; this is checked on video_process, the
    // longer of the two commands.
    const ProgramResult no_path = run({"--advanced", "video_process", "--user_name", "u"});
    EXPECT_EQ(no_path.exit_status, 1);
    EXPECT_TRUE(contains(no_path.out, "Error, no video path given")) << no_path.out;
}

// An unreadable video is a warning and not a failure: the run ends with status 0 and says that
// nothing was sampled.
TEST_F(VideoTest, AVideoFfmpegCannotReadGivesNoFrames) {
    write_file_atomically(videos_ + "/broken.mp4", "not a video at all");
    const ProgramResult result = run({"--advanced", "sample_video", "--video_import_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.err;
    EXPECT_TRUE(contains(result.out, "Warning, video start time not provided and could not be extracted"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "No video frames were sampled.\n")) << result.out;
    // Holds whether the folder is missing or empty, as files_below gives an empty list for both.
    EXPECT_TRUE(files_below(frames_of("broken")).empty());
}

// The arguments contradict the video on purpose: a model "mine" and the geotag source exif. The
// results show that the make BLACKVUE overrules both, as the model and the positions come from the
// video itself.
TEST_F(VideoTest, BlackvueVideoProcessTakesTheCameraPresetAndItsTrack) {
    add_video("blackvue_moving.mp4", "dashcam.mp4");
    const ProgramResult result =
        run({"--advanced", "video_process", "--user_name", "u", "--video_import_path", videos_, "--device_make",
             "BLACKVUE", "--device_model", "mine", "--geotag_source", "exif", "--geotag_source_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Process done.\n")) << result.out;

    const std::string first = frames_of("dashcam") + "/dashcam_000001.jpg";
    const Json description = test::description_tag(first);
    // ASSERT, since the members read below need an object; the output is shown because it tells
    // which step failed.
    ASSERT_TRUE(description.is_object()) << result.out;
    EXPECT_EQ(description["VORDeviceMake"], "Blackvue");
    EXPECT_EQ(description["VORDeviceModel"], "DR900S-1CH");
    // The first frame is at 12:00:02 and the fifth, four steps of two seconds later, at 12:00:10.
    EXPECT_EQ(description["VORCaptureTime"], "2019_05_01_12_00_02_000");
    EXPECT_NEAR(description["VORLatitude"].get<double>(), 47.376887, 1e-6);
    EXPECT_NEAR(description["VORLongitude"].get<double>(), 8.541694, 1e-6);
    const Json last = test::description_tag(frames_of("dashcam") + "/dashcam_000005.jpg");
    EXPECT_EQ(last["VORCaptureTime"], "2019_05_01_12_00_10_000");
    // The camera moves north, so a later frame must lie at a higher latitude; one position given
    // to all frames would fail here.
    EXPECT_GT(last["VORLatitude"].get<double>(), description["VORLatitude"].get<double>());
    // The track is also written as a GPX file beside the video.
    EXPECT_TRUE(fs::exists(videos_ + "/dashcam.gpx"));
}

// Two videos with tracks one degree apart and one without a track are sampled into one root. Each
// frame has to take its position from the video it was cut from, and the video without a track
// must not stop the others.
TEST_F(VideoTest, GoproFramesAreGeotaggedAgainstTheirOwnVideo) {
    add_video("synthetic_gpmd.mp4", "north.mp4");
    add_video("gopro_south.mp4", "south.mp4");
    add_video("clip10.mp4", "plain.mp4");
    const ProgramResult sampled = run({"--advanced", "sample_video", "--video_import_path", videos_});
    ASSERT_EQ(sampled.exit_status, 0) << sampled.out << sampled.err;
    // An image directly in the root belongs to no video's folder; it is a real frame of north, so
    // its content gives no reason to pass it over.
    write_file_atomically(root_ + "/stray.jpg", read_file(frames_of("north") + "/north_000001.jpg"));

    const ProgramResult result = run({"--advanced", "extract_geotag_data", "--import_path", root_,
                                      "--geotag_source", "gopro_videos", "--geotag_source_path", videos_});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Error, failed extracting data from gopro geotag source path " + videos_ +
                                         "/plain.mp4 due to No GoPro metadata track found - was GPS turned on?, "
                                         "exiting...\n"))
        << result.out;
    EXPECT_TRUE(contains(result.out, "Sub process ended\n"));
    // 47.5 and 46.5 are far more than the tolerance of 0.001 apart, so a frame placed on the other
    // video's track fails.
    for (const auto& [name, latitude] : {std::pair{"north", 47.5}, std::pair{"south", 46.5}}) {
        SCOPED_TRACE(name);
        for (int n = 1; n <= 3; ++n) {
            const std::string frame = frames_of(name) + "/" + name + "_00000" + std::to_string(n) + ".jpg";
            EXPECT_NEAR(test::read_log_record(frame, "geotag_process.json")["VORLatitude"].get<double>(), latitude,
                        0.001);
        }
    }
    // The failure is reported for the video; its frames are not marked as failed.
    EXPECT_FALSE(has_log_file(frames_of("plain") + "/plain_000001.jpg", "geotag_process_failed"));
    EXPECT_FALSE(fs::exists(root_ + "/.vorlane"));  // the stray image is nobody's frame
}

// Puts three kinds of video in one run: a moving one that is used, a stationary one that is
// skipped with a warning, and one whose GPS data cannot be parsed. Neither of the last two stops
// the run, but a video without any GPS points does.
TEST_F(VideoTest, BlackvueVideosThatArePassedOverOrStopTheRun) {
    add_video("blackvue_moving.mp4", "a_moving.mp4");
    add_video("blackvue_stationary.mp4", "b_stationary.mp4");
    std::string broken = test::blackvue_file("DR900S-1CH", "[1]x\n");
    // Overwriting this one byte of a well-formed file is what makes its GPS information
    // unreadable; the run below reports it as a parsing error.
    broken[36] = '\x7f';
    write_file_atomically(videos_ + "/c_broken.mp4", broken);
    // The frames must be there before the geotag step runs, and even the damaged file does not
    // make sampling fail.
    ASSERT_EQ(run({"--advanced", "sample_video", "--video_import_path", videos_}).exit_status, 0);

    const Args geotag = {"--advanced",      "extract_geotag_data", "--import_path",        root_,
                         "--geotag_source", "blackvue_videos",     "--geotag_source_path", videos_};
    const ProgramResult result = run(geotag);
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Warning: Skipping stationary video " + videos_ + "/b_stationary.mp4\n"));
    EXPECT_TRUE(contains(result.out, "Error, failed extracting data from blackvue geotag source path " + videos_ +
                                         "/c_broken.mp4 due to error parsing blackvue GPS information of"))
        << result.out;
    // The moving video's frames are done although a later video failed. The stationary one's
    // frames carry no failure mark, as they were passed over and not tried.
    EXPECT_TRUE(has_log_file(frames_of("a_moving") + "/a_moving_000001.jpg", "geotag_process_success"));
    EXPECT_FALSE(has_log_file(frames_of("b_stationary") + "/b_stationary_000001.jpg", "geotag_process_failed"));

    // A video without any GPS points stops the run.
    add_video("clip10.mp4", "d_plain.mp4");
    const ProgramResult stopped = run(geotag);
    EXPECT_EQ(stopped.exit_status, 1);
    EXPECT_EQ(stopped.err, "Error, GPX path  not found: " + videos_ + "/d_plain.mp4 holds no GPS points\n");
}

// Runs the whole way from video to finished upload against the local service.
TEST_F(VideoTest, VideoProcessAndUploadSendsTheFrames) {
    const test::Devserver server({"--user", "alice@example.com:wonder land:1001"});
    test::RunOptions options;
    options.env = server.environment();
    // The user "u" from SetUp has a key only, so a user with a real sign-in is stored here. The
    // same options go to each run of this test, so all of them reach this service.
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
    // The frames of the one video make one finished upload.
    EXPECT_EQ(server.finished().size(), 1u);
    // The mark is checked on each frame, since the count printed above does not tell which frames
    // it stands for.
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(
            has_log_file(frames_of("dashcam") + "/dashcam_00000" + std::to_string(n) + ".jpg", "upload_success"))
            << n;

    // Sampling the uploaded video again warns that it was uploaded.
    const ProgramResult again = run({"--advanced", "sample_video", "--video_import_path", videos_}, options);
    EXPECT_TRUE(contains(again.out, "Video " + videos_ + "/dashcam.mp4 has already been uploaded, contact"))
        << again.out;
}

// A frame is its presentation time: the first frame of every stretch of the interval, stamped with the time
// ffprobe gives that frame, on a clip of changing frame rate and on one with seconds that hold no frame.
TEST_F(VideoTest, EachFrameIsStampedWithTheTimeItShows) {
    const struct {
        const char* clip;
        const char* interval;
    } cases[] = {
        {"clipvfr_60s.mp4", "2"}, {"clipvfr_60s.mp4", "0.7"}, {"clipgap_20s.mp4", "2"}, {"clipgap_20s.mp4", "3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.clip) + " every " + c.interval + " s");
        // The frames folder lies inside this one, so this clears the old frames and also the old
        // clip.mp4, on which copy_file would throw.
        fs::remove_all(videos_);
        const std::string video = add_video(c.clip, "clip.mp4");
        const std::vector<double> times = probed_frame_times(video);
        // Guards against a probe that gave little or nothing, which would make the comparisons
        // below empty and let them pass.
        ASSERT_GT(times.size(), 400u);
        // The first frame of each stretch [k * interval, (k + 1) * interval) that holds one.
        const double interval = std::stod(c.interval);
        std::vector<int> expected;
        for (size_t n = 0; n < times.size(); ++n) {
            // The small addition keeps a frame that lies on a boundary in the later stretch: a
            // quotient that rounding left at 1.9999999 becomes 2.0000009 and counts as stretch 2.
            const double stretch = std::floor(times[n] / interval + 1e-6);
            // A frame is taken when its stretch lies past that of the last one taken. With an
            // interval of 2, times 0.0, 1.9 and 2.03 fall in stretches 0, 0 and 1, so the first
            // and third are taken. A stretch without frames adds nothing.
            if (expected.empty() || stretch > std::floor(times[expected.back()] / interval + 1e-6))
                expected.push_back(static_cast<int>(n));
        }

        // The start time is 12:26:40 UTC in milliseconds, the zero point of seconds_after_start,
        // so a stamp turns back into a time within the clip.
        const ProgramResult result =
            run({"--advanced", "sample_video", "--video_import_path", video, "--video_sample_interval", c.interval,
                 "--video_start_time", "1600000000000"});
        ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
        // The bars show which frame was really cut, so a right stamp on the wrong picture is
        // caught here; the loop below then checks the stamps.
        EXPECT_EQ(shown_frame_numbers(frames_of("clip"), "clip"), expected);
        const std::vector<std::string> stamps = frame_times(frames_of("clip"));
        ASSERT_EQ(stamps.size(), expected.size());
        for (size_t i = 0; i < stamps.size(); ++i) {
            char name[32];
            // Frame names count from 1 while the index counts from 0, and they have no holes even
            // where the clip has.
            std::snprintf(name, sizeof name, "clip_%06zu.jpg", i + 1);
            ASSERT_TRUE(stamps[i].starts_with(std::string(name) + " ")) << stamps[i];
            // Stamps carry milliseconds, so they may be up to one off the probed time; 0.0015
            // allows that and little more.
            EXPECT_NEAR(seconds_after_start(stamps[i].substr(stamps[i].find(' ') + 1)), times[expected[i]], 0.0015)
                << stamps[i];
        }
    }
    // Across the five seconds without a frame no frame is cut twice.
    EXPECT_EQ(frame_times(frames_of("clip")).size(), 6u);
}

// A pipe named like a video never reaches ffmpeg nor the box reader; a link to a video is followed.
TEST_F(VideoTest, OnlyRegularVideoFilesAreRead) {
    // Opening a pipe for reading waits until someone writes to it, and nobody does here. A run
    // that touched it would hang, which the time limit below turns into a failure.
    ASSERT_EQ(::mkfifo((videos_ + "/a_pipe.mp4").c_str(), 0600), 0);
    add_video("blackvue_moving.mp4", "b_dashcam.mp4");
    fs::create_symlink(videos_ + "/b_dashcam.mp4", videos_ + "/c_link.mp4");
    fs::create_symlink(videos_ + "/gone.mp4", videos_ + "/d_dangling.mp4");
    test::RunOptions options;
    options.timeout_seconds = 60;
    const ProgramResult sampled = run({"--advanced", "sample_video", "--video_import_path", videos_}, options);
    EXPECT_EQ(sampled.exit_status, 0) << sampled.out << sampled.err;
    // Two videos of five frames each: the real one and the link, which has frames under its own
    // name. The pipe and the dangling link give none and do not fail the run.
    EXPECT_EQ(files_below(root_).size(), 10u);
    for (const char* name : {"b_dashcam", "c_link"}) EXPECT_EQ(frame_times(frames_of(name)).size(), 5u) << name;

    // The same folder goes through the whole process, where the GPS boxes of the videos are read
    // as well and the pipe could block a second time.
    const ProgramResult processed = run({"--advanced", "video_process", "--user_name", "u", "--video_import_path",
                                         videos_, "--device_make", "BLACKVUE", "--geotag_source_path", videos_},
                                        options);
    EXPECT_EQ(processed.exit_status, 0) << processed.out << processed.err;
    EXPECT_EQ(test::description_tag(frames_of("b_dashcam") + "/b_dashcam_000001.jpg")["VORDeviceModel"],
              "DR900S-1CH");
}

// A link named like a frame is replaced by the frame; the file it pointed to is never written. ffmpeg
// writes into a private folder, which goes at the end; those of killed runs go at the next run.
TEST_F(VideoTest, FramesAreNeverWrittenThroughALink) {
    const std::string video = add_video("clip10.mp4", "clip10.mp4");
    fs::create_directories(frames_of("clip10"));
    const std::string outside = dir_ / "outside.txt";
    write_file_atomically(outside, "keep me");
    // The link has the exact name of the first frame, so writing to that name would go through to
    // outside.txt.
    fs::create_symlink(outside, frames_of("clip10") + "/clip10_000001.jpg");
    // A private folder's name carries the id of the process that made it. This one belongs to a
    // process that has ended and may be removed.
    const std::string killed_run =
        root_ + "/.clip10.tmp-" + std::to_string(test::pid_of_a_finished_process()) + "-Ab12Cd";
    // This one carries the id of the test itself, which is alive, so it must be kept.
    const std::string running = root_ + "/.clip10.tmp-" + std::to_string(::getpid()) + "-Ab12Cd";
    for (const std::string& folder : {killed_run, running}) {
        fs::create_directories(folder);
        write_file_atomically(folder + "/0.frame", "cut");
    }

    const ProgramResult result = run({"--advanced", "sample_video", "--video_import_path", video});
    EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
    EXPECT_EQ(read_file(outside), "keep me");
    EXPECT_FALSE(fs::is_symlink(frames_of("clip10") + "/clip10_000001.jpg"));
    EXPECT_EQ(frame_times(frames_of("clip10")).front(), "clip10_000001.jpg 2019:05:01 12:34:46.000");
    // Just the live process's folder is left: the one of the ended process is gone, and so is the
    // one this run made for itself.
    EXPECT_EQ(hidden_names(root_), std::vector<std::string>{fs::path(running).filename().string()});
}

// The program's ffmpeg dies with it: at once when the program is killed, and before it goes when it is
// asked to stop.
TEST_F(VideoTest, FfmpegDiesWithTheProgram) {
    const std::string video = add_video("clip10.mp4", "clip10.mp4");
    // An ffmpeg that tells its id and then waits, far longer than the test.
    test::TempDir bin;
    const std::string pid_file = bin / "ffmpeg.pid";
    // The script answers -h at once and otherwise writes its id. Writing to a second file and
    // renaming it means that the test cannot read a half-written id, and exec keeps the same id
    // for the sleep.
    write_file_atomically(bin / "ffmpeg", "#!/bin/sh\n[ \"$1\" = -h ] && exit 0\necho $$ > \"" + pid_file +
                                              ".new\"\nmv \"" + pid_file + ".new\" \"" + pid_file +
                                              "\"\nexec sleep 600\n");
    fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
    // Orphans come to this process, so a child that outlives the program can be seen and reaped.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signal_number : {SIGKILL, SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal_number));
        // Reads the present handling without changing it. An ignored signal stays ignored across
        // exec, so a test started with SIGINT ignored would wait for a program that does not stop.
        // SIGKILL cannot be ignored and needs no check.
        struct sigaction inherited {};
        ::sigaction(signal_number, nullptr, &inherited);
        if (signal_number != SIGKILL && inherited.sa_handler == SIG_IGN)
            continue;  // the program keeps ignoring it
        // The file of the round before would otherwise satisfy the wait below at once, with the id
        // of a process that is gone.
        fs::remove(pid_file);
        // The script's folder comes first on the path, so it is found before the real ffmpeg. The
        // start time is given so that ffmpeg is the only program needed.
        const pid_t program = test::start_program(
            {test::tools_binary(), "--advanced", "sample_video", "--video_import_path", video,
             "--video_start_time", "1"},
            test::isolated_options(home_.path(), {{"PATH", bin.path() + ":" + std::getenv("PATH")}}).env);
        // The signal must not be sent before ffmpeg runs, or there would be no child to end.
        ASSERT_TRUE(eventually([&] { return fs::exists(pid_file); }));
        const auto ffmpeg = static_cast<pid_t>(std::stol(read_file(pid_file)));
        ::kill(program, signal_number);
        // The status is 137 for SIGKILL, 143 for SIGTERM and 130 for SIGINT.
        EXPECT_EQ(test::wait_program(program), 128 + signal_number);
        if (signal_number == SIGKILL) {
            // Killed with the program: it comes here as an orphan and ends.
            int status = 0;
            // WNOHANG lets the wait give up after a minute instead of blocking on a child that did
            // not end; it is then killed, so it does not sleep on after the test.
            const bool ended = eventually([&] { return ::waitpid(ffmpeg, &status, WNOHANG) == ffmpeg; });
            EXPECT_TRUE(ended);
            if (!ended) test::kill_program(ffmpeg);
        } else {
            // Ended and reaped by the program before it went: it is no child of anyone here.
            EXPECT_EQ(::waitpid(ffmpeg, nullptr, WNOHANG), -1);
            EXPECT_EQ(errno, ECHILD);
            // Signal 0 only asks whether the process exists. If it does, the checks above have
            // failed, and it is ended here.
            if (::kill(ffmpeg, 0) == 0) test::kill_program(ffmpeg);
        }
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);

    // Each run removes the private folders of the runs killed before it.
    EXPECT_EQ(hidden_names(root_).size(), 1u);
    // Runs with the real ffmpeg again; it removes the last folder and samples the video in full.
    const ProgramResult next = run({"--advanced", "sample_video", "--video_import_path", video});
    EXPECT_EQ(next.exit_status, 0) << next.out << next.err;
    EXPECT_TRUE(hidden_names(root_).empty());
    EXPECT_EQ(frame_times(frames_of("clip10")).size(), 5u);
}

// Frames that a full disk leaves empty or cut are a failure of the run, and none of them is left.
TEST_F(VideoTest, AFullDiskStopsSamplingAndLeavesNoFrames) {
    const std::string video = add_video("clipvfr_60s.mp4", "clip.mp4");
    const std::string disk = dir_ / "disk";
    fs::create_directories(disk);
    // Mounting needs rights that many test environments lack, so the test is skipped there and not
    // failed.
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=48k") != 0)
        GTEST_SKIP() << "a small file system cannot be mounted here: " << std::strerror(errno);
    // Unmounts however the test ends. A local is destroyed before the fixture's members, so the
    // disk is gone before dir_ is removed, and MNT_DETACH lets it go even while something still
    // uses it.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};

    // The import path sends the frames to the small disk while the video stays outside it. The
    // short interval makes many frames, more than 48 KiB can hold.
    const ProgramResult result = run({"--advanced", "sample_video", "--video_import_path", video, "--import_path",
                                      disk, "--video_sample_interval", "0.5"});
    EXPECT_EQ(result.exit_status, 1) << result.out << result.err;
    EXPECT_TRUE(contains(result.out, "Error, the disk is full: the frames of " + video + " could not be written"))
        << result.out;
    const std::string root = disk + "/vorlane_sampled_video_frames";
    // files_below also walks hidden folders, but an empty private folder has no files to list, so
    // the names are checked as well.
    EXPECT_TRUE(files_below(root).empty());
    EXPECT_TRUE(hidden_names(root).empty());
}

// The GPS log is read a block at a time: a log of many megabytes costs no more memory than a small one with
// the same points, and gives the same track.
TEST_F(VideoTest, ALargeBlackvueLogIsReadInLittleMemory) {
    const FileBytes real(VIDEO_DATA + "blackvue_moving.mp4");
    const auto box = find_blackvue_box(real);
    ASSERT_TRUE(box.has_value());
    const auto gps = blackvue_gps_box(real, *box);
    ASSERT_TRUE(gps.has_value());
    // Takes the log text out of a real file, so both runs have genuine points to find.
    const std::string log = real.read(gps->payload_offset, gps->payload_size());
    // Satellite lines, as receivers write several a second; they give no points.
    const std::string gsv =
        "[1556719210000]$GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74\n";

    test::RunOptions options;
    // Freed blocks held back by the address sanitizer are not the program's memory.
    const char* asan = std::getenv("ASAN_OPTIONS");
    // Options set by the caller are kept in front, joined by a colon.
    options.env["ASAN_OPTIONS"] =
        (asan != nullptr && *asan != '\0' ? std::string(asan) + ":" : "") + "quarantine_size_mb=0";
    // Writes a file with the given number of filler lines, extracts its track and returns the peak
    // memory and the GPX text. The folder is emptied first, so the GPX read at the end cannot be
    // one left by the run before.
    const auto run_with_filler = [&](size_t filler_lines) {
        fs::remove_all(videos_);
        fs::create_directories(videos_);
        write_blackvue_file(videos_ + "/dashcam.mp4", log, gsv, filler_lines);
        // The import folder is empty, so memory goes to reading the log and not to images.
        const ProgramResult result = run({"--advanced", "extract_geotag_data", "--import_path", dir_ / "none_yet",
                                          "--geotag_source", "blackvue_videos", "--geotag_source_path", videos_},
                                         options);
        EXPECT_EQ(result.exit_status, 0) << result.out << result.err;
        return std::pair{result.max_rss_kib, read_file(videos_ + "/dashcam.gpx")};
    };
    fs::create_directories(dir_ / "none_yet");
    const auto [small_kib, small_gpx] = run_with_filler(0);
    // A filler line has 84 bytes, so 67108864 / 84 gives 798915 lines, just under 64 MiB.
    const auto [large_kib, large_gpx] = run_with_filler((64u << 20) / gsv.size());
    EXPECT_EQ(large_gpx, small_gpx);
    // The allowance is 8 MiB, an eighth of the log, so a program that held the whole log at once
    // would exceed it. Comparing with the small run takes out what the program uses anyway.
    EXPECT_LT(large_kib, small_kib + 8 * 1024) << "64 MB log: " << large_kib << " KiB, small log: " << small_kib;
}

}  // namespace
}  // namespace vorlane
