// The ffmpeg and ffprobe wrappers, run on real files with the real programs.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "base/file_io.hpp"
#include "support/scoped_env.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "video/ffmpeg.hpp"
#include "video/ffprobe.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::contains;
using test::TempDir;

using test::VIDEO_DATA;

// Turns the outcome of an action into text, so that a test can compare the whole message with one
// EXPECT_EQ. An action that wrongly succeeds gives "(no error)", which then shows up in the
// failure output. Exceptions not derived from std::exception pass through.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

// Runs in a folder for its lifetime, so that relative paths name files there.
class ScopedWorkingDir {
public:
    // The old folder is saved in the initializer, before the body changes it; the destructor then
    // goes back even when an ASSERT or an exception leaves the test early.
    explicit ScopedWorkingDir(const std::string& folder) : saved_(fs::current_path()) { fs::current_path(folder); }
    ~ScopedWorkingDir() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

TEST(MediaToolsTest, ProbeRecordOfAGoProFile) {
    const Json probe = get_ffprobe(VIDEO_DATA + "synthetic_gpmd.mp4");
    EXPECT_TRUE(contains(probe["format"]["format_name"].get<std::string>(), "mp4"));
    ASSERT_EQ(probe["streams"].size(), 2u);
    // Index 1 is the telemetry stream, the number the extraction tests below pass to
    // extract_stream.
    EXPECT_EQ(probe["streams"][1]["index"], 1);
    EXPECT_EQ(probe["streams"][1]["codec_tag_string"], "gpmd");
}

TEST(MediaToolsTest, StreamListingOfRealFiles) {
    const FFProbe clip(VIDEO_DATA + "clip10.mp4");
    EXPECT_EQ(clip.video_file, VIDEO_DATA + "clip10.mp4");
    ASSERT_EQ(clip.streams.size(), 1u);
    ASSERT_EQ(clip.video.size(), 1u);
    EXPECT_EQ(clip.video[0].get("creation_time"), "2019-05-01T12:34:56.000000Z");
    EXPECT_EQ(clip.video[0].get("duration"), "10.000000");
    EXPECT_EQ(clip.video[0].get("handler_name"), "VideoHandler");

    const FFProbe audio_and_video(VIDEO_DATA + "blackvue_moving.mp4");
    EXPECT_EQ(audio_and_video.streams.size(), 2u);
    ASSERT_EQ(audio_and_video.video.size(), 1u);
    EXPECT_EQ(audio_and_video.video[0].get("codec_name"), "h264");

    // A file ffprobe cannot read has no streams, and is no error for the listing.
    TempDir dir;
    write_file_atomically(dir / "notes.txt", "not a video\n");
    const FFProbe text(dir / "notes.txt");
    EXPECT_TRUE(text.streams.empty());
    EXPECT_TRUE(text.video.empty());
    // The same file that gives FFProbe an empty listing is an error for get_ffprobe. The slash
    // binds tighter than the plus, so the path is joined first and then appended to the message.
    EXPECT_EQ(error_of([&] { get_ffprobe(dir / "notes.txt"); }), "ffprobe cannot read " + dir / "notes.txt");
}

TEST(MediaToolsTest, StreamSectionLines) {
    // Only lines between [STREAM] and [/STREAM] count, so the banner and the stray line leave no
    // trace. A value runs from the first equals sign, which keeps "a=b=c" whole. A line with
    // nothing after the sign, or with no sign at all, is skipped with a warning, and the section
    // goes on after it. The spaced duration line draws no warning.
    const std::string out =
        "banner line\n"
        "[STREAM]\n"
        "index=0\n"
        "codec_type=video\n"
        "TAG:creation_time=2019-05-01T12:34:56.000000Z\n"
        "TAG:comment=a=b=c\n"
        "TAG:title=\n"
        "[SIDE_DATA]\n"
        "  duration = 4.5 \n"
        "duration=5.0\n"
        "[/STREAM]\n"
        "stray=1\n";
    // Sections are gathered from both texts, those of the first argument ahead of those of the
    // second, so this audio stream becomes streams[1].
    const std::string err = "[STREAM]\ncodec_type=audio\n[/STREAM]\n";
    // Must come before the scan, since the warnings are printed while the lines are read.
    test::capture_stdout();
    const std::vector<FFStream> streams = scan_stream_sections(out, err);
    const std::string printed = test::captured_stdout();

    ASSERT_EQ(streams.size(), 2u);
    EXPECT_TRUE(streams[0].isVideo());
    EXPECT_FALSE(streams[1].isVideo());
    EXPECT_EQ(streams[0].get("creation_time"), "2019-05-01T12:34:56.000000Z");
    EXPECT_EQ(streams[0].get("comment"), "a=b=c");
    EXPECT_EQ(streams[0].get("title"), std::nullopt);
    EXPECT_EQ(streams[0].get("duration"), "5.0");  // a later line replaces an earlier one
    EXPECT_EQ(streams[0].values().count("stray"), 0u);
    EXPECT_EQ(printed,
              "Warning: detected incorrect stream metadata line format: TAG:title=\n"
              "Warning: detected incorrect stream metadata line format: [SIDE_DATA]\n");
    EXPECT_FALSE(FFStream({"codec_type=\n"}).isVideo());
}

TEST(MediaToolsTest, MissingFilesAndFolders) {
    TempDir dir;
    // A folder exists but is not a file, so it is reported as missing. The two wrappers word this
    // differently, and both wordings are fixed here.
    EXPECT_EQ(error_of([&] { get_ffprobe(dir.path()); }), "No such file: " + dir.path());
    EXPECT_EQ(error_of([&] { FFProbe probe(dir.path()); }), "No such media file " + dir.path());
    EXPECT_EQ(error_of([&] { extract_stream(dir / "none.mp4", dir / "out.bin", 1); }),
              "No such file: " + dir / "none.mp4");
}

TEST(MediaToolsTest, MissingProgramsAreNamedWithHowToInstallThem) {
    TempDir empty;
    // With PATH reduced to an empty folder, neither program can be found, whatever is installed on
    // the machine.
    const test::ScopedEnv path({{"PATH", empty.path()}});
    // The input is missing too, so these messages also show that the absence of the program is
    // reported ahead of the absence of the file.
    for (const std::string& message : {error_of([] { get_ffprobe("/no/such/file.mp4"); }),
                                       error_of([] { FFProbe probe("/no/such/file.mp4"); })}) {
        EXPECT_TRUE(message.starts_with("ffprobe not found. Install ffmpeg")) << message;
        EXPECT_TRUE(contains(message, "apt-get install ffmpeg")) << message;
    }
    const std::string message =
        error_of([] { extract_stream(VIDEO_DATA + "synthetic_gpmd.mp4", "/tmp/x.bin", 1); });
    EXPECT_TRUE(message.starts_with("ffmpeg not found. Install ffmpeg")) << message;
}

TEST(MediaToolsTest, ExtractStreamCopiesOnePacketStreamOrLeavesTheTargetAlone) {
    TempDir dir;
    extract_stream(VIDEO_DATA + "synthetic_gpmd.mp4", dir / "telemetry.bin", 1);
    const std::string telemetry = read_file(dir / "telemetry.bin");
    EXPECT_EQ(telemetry.size(), 3740u);
    EXPECT_EQ(telemetry.substr(0, 4), "DEVC");

    write_file_atomically(dir / "kept.bin", "earlier content");
    // The file has streams 0 and 1 only, so mapping stream 7 makes ffmpeg fail. The message must
    // name the caller's target path.
    const std::string message =
        error_of([&] { extract_stream(VIDEO_DATA + "synthetic_gpmd.mp4", dir / "kept.bin", 7); });
    EXPECT_TRUE(contains(message, "-map 0:7 -f rawvideo " + dir / "kept.bin' returned non-zero exit status"))
        << message;
    EXPECT_EQ(read_file(dir / "kept.bin"), "earlier content");
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++files;
    // The two are telemetry.bin and kept.bin.
    EXPECT_EQ(files, 2u);  // no temporary file left behind
}

// Names that ffmpeg would read as an option, a list of inputs or a network address.
TEST(MediaToolsTest, UserPathsAreAlwaysLocalFiles) {
    TempDir dir;
    const std::string video = read_file(VIDEO_DATA + "synthetic_gpmd.mp4");
    for (const std::string name : {"-y.mp4", "concat:a|b.mp4", "http:/clip.mp4", "file:x.mp4"}) {
        SCOPED_TRACE(name);
        // Needed for "http:/clip.mp4", whose slash makes "http:" a folder; for the other names the
        // parent is the existing temporary folder.
        fs::create_directories(fs::path(dir / name).parent_path());
        write_file_atomically(dir / name, video);
        // The file is written through its full path first; only from inside the folder does the
        // bare name reach the wrappers with its misleading start. The scope ends with each round.
        const ScopedWorkingDir here(dir.path());
        EXPECT_EQ(get_ffprobe(name)["streams"].size(), 2u);
        EXPECT_EQ(FFProbe(name).video.size(), 1u);
        // The output name starts with a dash as well, so the target needs the same care as the
        // input. From the second round on, the file exists and has to be replaced.
        extract_stream(name, "-out.bin", 1);
        EXPECT_EQ(read_file("-out.bin").size(), 3740u);
    }
}

}  // namespace
}  // namespace vorlane
