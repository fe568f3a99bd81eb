/*
 * Runs insert_VORJson on temporary folders, once where a needed folder is absent and once through
 * to a finished record. The tests start capturing stdout before the call and read it back
 * afterwards, since the printed text is part of what they check. Folder checks come before any
 * image is touched, so the first test needs no images.
 */
#include "steps/insert_VORJson.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/step_records.hpp"
#include "support/temp_dir.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_records;
using test::write_text_file;

TEST(InsertVORJsonTest, MissingFoldersStopTheRunWithTheirMessage) {
    TempDir dir;
    const struct {
        std::string import_path;
        // A value here takes the step down the video route; nullopt leaves import_path in charge.
        std::optional<std::string> video_import_path;
        std::string out;
    } cases[] = {
        {dir / "missing", std::nullopt,
         "Error, import directory " + dir / "missing" + " does not exist, exiting...\n"},
        {dir.path(), dir / "videos", "Error, video path " + dir / "videos" + " does not exist, exiting...\n"},
        // An existing video folder: the step works on the frames folder, which is not there yet.
        {dir.path(), dir.path(),
         "Error, import directory " + dir / "vorlane_sampled_video_frames" + " does not exist, exiting...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        InsertVORJsonArgs args;
        args.import_path = c.import_path;
        args.video_import_path = c.video_import_path;
        // Capture starts again for each case, so the comparison below sees the text of that case
        // alone.
        test::capture_stdout();
        EXPECT_THROW(insert_VORJson(args), RunStopped);
        EXPECT_EQ(test::captured_stdout(), c.out);
    }
}

TEST(InsertVORJsonTest, VideoImportPathWorksOnTheSampledFrames) {
    TempDir dir;
    const std::string frame = dir / "vorlane_sampled_video_frames/clip/clip_000001.jpg";
    write_text_file(frame, test::tiny_jpeg());
    write_records(log_rootpath(frame));
    // This image lies in the video folder itself and has the same records as the frame. If the
    // step searched the given folder instead of the sampled frames, it would count 2 images and
    // log a success here too.
    write_text_file(dir / "other.jpg", test::tiny_jpeg());
    write_records(log_rootpath(dir / "other.jpg"));

    test::capture_stdout();
    InsertVORJsonArgs args;
    args.video_import_path = dir.path();
    insert_VORJson(args);
    const std::string out = test::captured_stdout();
    EXPECT_NE(out.find("Running vorlane_image_description for 1 images, skipping 0 images."), std::string::npos)
        << out;
    EXPECT_TRUE(process_status(frame, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success));
    EXPECT_FALSE(test::has_log_file(dir / "other.jpg", "vorlane_image_description_success"));
}

}  // namespace
}  // namespace vorlane
