/*
 * Runs post_process with a video path and checks the summary it prints for the frames sampled from
 * that video. A helper gathers the printed text and whether the run was stopped, so that a
 * finished run and a stopped one can be checked in the same way.
 */
#include "steps/post_process.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.hpp"
#include "base/json_format.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_log_file;
using test::write_text_file;

struct Outcome {
    std::string out;
    bool stopped = false;
};

// Only RunStopped is turned into a flag; another exception passes through and fails the test.
Outcome run_post_process(const PostProcessArgs& args) {
    Outcome run;
    test::capture_stdout();
    try {
        post_process(args);
    } catch (const RunStopped&) {
        run.stopped = true;
    }
    // Reading the capture after the handler keeps what was printed before a stop.
    run.out = test::captured_stdout();
    return run;
}

// The video commands hand the step their video path: it then works on the frames sampled from it.
TEST(PostProcessTest, VideoImportPathSummarisesTheSamplingRoot) {
    const TempDir dir;
    write_text_file(dir / "ride.mp4", "not really a video");
    write_text_file(dir / "photo.jpg", test::tiny_jpeg());
    write_text_file(dir / "vorlane_sampled_video_frames/ride/f1.jpg", test::tiny_jpeg());
    // Only f1 gets an upload record. The summary must therefore count 2 images and 1 upload;
    // photo.jpg, outside the sampling root, would raise the total to 3.
    write_log_file(dir / "vorlane_sampled_video_frames/ride/f1.jpg", "upload_success", "");
    write_text_file(dir / "vorlane_sampled_video_frames/ride/f2.jpg", test::tiny_jpeg());

    PostProcessArgs args;
    args.video_import_path = dir / "ride.mp4";
    args.summarize = true;
    const Outcome run = run_post_process(args);
    ASSERT_FALSE(run.stopped) << run.out;
    // The video path is a file, so the sampling root is looked for in the folder that holds it.
    const std::string heading =
        "Import summary for import path " + dir.path() + "/vorlane_sampled_video_frames:\n";
    ASSERT_TRUE(run.out.starts_with(heading)) << run.out;
    const Json summary = Json::parse(run.out.substr(heading.size()));
    EXPECT_EQ(summary["total images"], 2);
    EXPECT_EQ(summary["upload summary"]["successfully uploaded"], 1);

    args.video_import_path = dir / "gone.mp4";
    const Outcome missing = run_post_process(args);
    EXPECT_TRUE(missing.stopped);
    EXPECT_EQ(missing.out, "Error, video path " + dir.path() + "/gone.mp4 does not exist, exiting...\n");
}

}  // namespace
}  // namespace vorlane
