/*
 * Checks which folder step_import_path picks for an optional import path and an optional video
 * path. Calls go through resolve(), which captures standard output and turns a stop into an empty
 * folder plus the printed message. The test builds a small tree in a temporary folder, then
 * compares folders where a call succeeds and exact messages where it stops.
 */
#include "log_store/step_import_path.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_text_file;

struct Resolution {
    std::string folder;  // empty when the run stopped
    std::string out;
};

Resolution resolve(const std::optional<std::string>& import_path,
                   const std::optional<std::string>& video_import_path) {
    test::capture_stdout();
    Resolution outcome;
    try {
        // When this throws, the assignment never happens, so folder keeps its empty default and
        // the captured text tells why.
        outcome.folder = step_import_path(import_path, video_import_path);
    } catch (const RunStopped&) {
    }
    outcome.out = test::captured_stdout();
    return outcome;
}

TEST(StepImportPathTest, TakesTheSamplingRootForVideosAndStopsOnMissingFolders) {
    TempDir dir;
    write_text_file(dir / "videos/a.mp4", "x");
    write_text_file(dir / "videos/vorlane_sampled_video_frames/f.jpg", "x");
    write_text_file(dir / "imgs/vorlane_sampled_video_frames/f.jpg", "x");

    EXPECT_EQ(resolve(dir / "imgs", std::nullopt).folder, dir / "imgs");
    EXPECT_EQ(resolve(dir / "imgs", dir / "videos/a.mp4").folder, dir / "imgs/vorlane_sampled_video_frames");
    // Without an import path the folder holding the video takes its place, so videos/a.mp4 leads
    // to the frames folder inside videos.
    EXPECT_EQ(resolve(std::nullopt, dir / "videos/a.mp4").folder, dir / "videos/vorlane_sampled_video_frames");

    // A missing video stops the run even though imgs exists, and a file given as import path
    // counts as a missing directory. With neither path the message has an empty name, hence its
    // two spaces.
    const struct {
        std::optional<std::string> import_path;
        std::optional<std::string> video_import_path;
        std::string out;
    } stops[] = {
        {dir / "imgs", dir / "none.mp4",
         "Error, video path " + (dir / "none.mp4") + " does not exist, exiting...\n"},
        {dir / "videos/a.mp4", std::nullopt,
         "Error, import directory " + (dir / "videos/a.mp4") + " does not exist, exiting...\n"},
        {dir / "elsewhere", dir / "videos",  // nothing sampled there yet
         "Error, import directory " + (dir / "elsewhere/vorlane_sampled_video_frames") +
             " does not exist, exiting...\n"},
        {std::nullopt, std::nullopt, "Error, import directory  does not exist, exiting...\n"},
    };
    for (const auto& c : stops) {
        SCOPED_TRACE(c.out);
        const Resolution outcome = resolve(c.import_path, c.video_import_path);
        EXPECT_EQ(outcome.folder, "");
        EXPECT_EQ(outcome.out, c.out);
    }
}

}  // namespace
}  // namespace vorlane
