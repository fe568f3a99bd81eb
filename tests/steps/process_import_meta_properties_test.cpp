/*
 * Checks the table from rotation degrees to EXIF orientation codes, and the route from a video
 * path to the import record of a sampled frame.
 */
#include "steps/process_import_meta_properties.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "base/error.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

TEST(ProcessImportMetaPropertiesTest, FormatOrientationMapsTheFourRotations) {
    EXPECT_EQ(format_orientation(0), 1);
    EXPECT_EQ(format_orientation(90), 8);
    EXPECT_EQ(format_orientation(180), 3);
    EXPECT_EQ(format_orientation(270), 6);
    // Degrees are not reduced to one turn first: 360 is refused rather than read as 0, and -90
    // rather than as 270.
    for (std::int64_t degrees : {-90, 45, 360}) {
        try {
            format_orientation(degrees);
            ADD_FAILURE() << degrees << " accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "Orientation value has to be 0, 90, 180, or 270");
        }
    }
}

// Given a video path, the step works on the frames sampled from it.
TEST(ProcessImportMetaPropertiesTest, VideoPathLeadsToTheSampledFrames) {
    test::TempDir dir;
    ProcessImportMetaPropertiesArgs args;
    args.video_import_path = dir / "v.mp4";
    args.add_file_name = true;
    args.exclude_import_path = true;
    EXPECT_THROW(process_import_meta_properties(args), RunStopped);  // no such video

    // An empty file is enough, because the step asks whether the video exists and does not decode
    // it here.
    test::write_text_file(dir / "v.mp4", "");
    EXPECT_THROW(process_import_meta_properties(args), RunStopped);  // nothing sampled yet

    const std::string frame = dir / "vorlane_sampled_video_frames/v/v_000001.jpg";
    test::write_text_file(frame, test::tiny_jpeg());
    process_import_meta_properties(args);
    // With the import path excluded, the name is relative to the sampling root, not to the folder
    // of the video. It keeps the subfolder v, which tells apart equally named frames of different
    // videos.
    EXPECT_EQ(load_json(log_rootpath(frame) + "/import_meta_data_process.json")["VORFilename"], "v/v_000001.jpg");
}

}  // namespace
}  // namespace vorlane
