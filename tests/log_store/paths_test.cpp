/*
 * Checks how image paths map to log roots and processed copies, how names are told to be images or
 * videos, and where sampled video frames go. The path and name cases work on plain strings for
 * files that do not exist; the sampling test creates a video first.
 */
#include "log_store/paths.hpp"

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_text_file;

TEST(PathsTest, PathsOfLogRootsAndProcessedCopies) {
    const struct {
        const char* file;
        const char* log_root;
    } cases[] = {
        {"/d/a.jpg", "/d/.vorlane/logs/a"},         {"/d/a.b.jpg", "/d/.vorlane/logs/a.b"},
        {"/d/a.png.jpg", "/d/.vorlane/logs/a.png"}, {"/d/.jpg", "/d/.vorlane/logs/.jpg"},
        {"/d/..jpg", "/d/.vorlane/logs/..jpg"},     {"/d/.a.jpg", "/d/.vorlane/logs/.a"},
        {"/d/frame", "/d/.vorlane/logs/frame"},     {"a.tif", ".vorlane/logs/a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(log_rootpath(c.file), c.log_root);
    }
    // The log root drops the last extension, so two such images in one folder share their markers
    // and records.
    EXPECT_EQ(log_rootpath("/d/a.jpg"), log_rootpath("/d/a.tif"));
    EXPECT_EQ(processed_images_rootpath("/d/x/IMG 1.JPG"), "/d/x/.vorlane/processed_images/IMG 1.JPG");
}

TEST(PathsTest, ImageAndVideoNamesAreTestedOnTheirEnd) {
    // No dot is needed before the ending and case is ignored: scanjpg passes, b.jpg.txt does not.
    for (const char* name :
         {"a.jpg", "b.JPEG", "c.Tif", "d.tiff", "e.pgm", "f.pnm", "g.gif", "notes_jpg", "scanjpg"})
        EXPECT_TRUE(is_image_name(name)) << name;
    for (const char* name : {"a.png", "b.jpg.txt", "jpg.json", "x.mp4"}) EXPECT_FALSE(is_image_name(name)) << name;
    for (const char* name : {"a.MP4", "b.avi", "c.tavi", "d.mov", "e.mkv"})
        EXPECT_TRUE(is_video_name(name)) << name;
}

TEST(PathsTest, SamplingRootFollowsImportPathOrVideoLocation) {
    TempDir dir;
    write_text_file(dir / "videos/a.mp4", "x");
    EXPECT_EQ(sampling_root(dir / "imgs", dir / "videos"), dir / "imgs/vorlane_sampled_video_frames");
    EXPECT_EQ(sampling_root(std::nullopt, dir / "videos"), dir / "videos/vorlane_sampled_video_frames");
    // For a video given as a file, the frames go into the folder that holds it.
    EXPECT_EQ(sampling_root(std::nullopt, dir / "videos/a.mp4"), dir / "videos/vorlane_sampled_video_frames");
    EXPECT_EQ(absolute_path(dir / "videos/../videos/"), dir / "videos");
}

}  // namespace
}  // namespace vorlane
