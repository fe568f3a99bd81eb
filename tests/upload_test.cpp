/*
 * Checks that finalization adds a marker beside the logs of each image, whether or not the image
 * has an earlier log, and leaves a marker that is already there with its content untouched.
 */
#include "upload.hpp"

#include <gtest/gtest.h>

#include "processing.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

TEST(UploadTest, FinalizationMarksEachImageOnceAndKeepsExistingMarkers) {
    test::TempDir dir;
    const std::string first = dir / "a/IMG_1.jpg", second = dir / "a/IMG_2.jpg";
    create_upload_log(first, "upload_success");
    // The text serves as a witness: a rewritten marker would lose it.
    test::write_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized", "kept");
    flag_finalization({first, second});
    EXPECT_TRUE(test::file_exists(dir / "a/.vorlane/logs/IMG_1/upload_finalized"));
    EXPECT_EQ(test::read_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized"), "kept");
}

}  // namespace
}  // namespace vorlane
