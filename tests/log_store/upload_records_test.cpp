/*
 * Checks the files kept for each image under .vorlane/logs beside it: outcome markers with their
 * copies, JSON upload records and finalization markers. The tests write through the functions of
 * upload_records.hpp and then look at the resulting files, so names and folder layout are part of
 * what is checked. Several cases block a write by putting a folder or a file where the other kind
 * is needed, which shows what is left behind after a failure.
 */
#include "log_store/upload_records.hpp"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include <gtest/gtest.h>

#include "log_store/paths.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::file_exists;
using test::names_in;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

TEST(UploadRecordsTest, UploadLogKeepsOneMarkerAndOneCopyPerChange) {
    TempDir dir;
    const std::string image = dir / "b.jpg";
    const std::string log_root = dir / ".vorlane/logs/b";
    create_upload_log(image, "upload_failed");
    create_upload_log(image, "upload_success");
    create_upload_log(image, "upload_success");
    const auto names = names_in(log_root);
    // The trailing underscore in the prefix leaves the plain marker upload_success out of the
    // count. Success is recorded twice above, yet one copy is expected.
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("upload_success_", 0) == 0; }),
              1);
    EXPECT_TRUE(file_exists(log_root + "/upload_success"));
    EXPECT_FALSE(file_exists(log_root + "/upload_failed"));
    EXPECT_TRUE(file_exists(log_root + "/" + names.back()));
    // An outcome other than the two known names is a mistake in the calling code, hence
    // logic_error.
    EXPECT_THROW(create_upload_log(image, "uploaded"), std::logic_error);
}

// Stopped between its two changes, recording an outcome leaves neither marker rather than both: the
// failure to remove the opposite marker stands for a stop there.
TEST(UploadRecordsTest, UploadLogRemovesTheOppositeMarkerBeforeWritingItsOwn) {
    TempDir dir;
    const std::string image = dir / "b.jpg";
    const std::string log_root = dir / ".vorlane/logs/b";
    write_text_file(log_root + "/upload_failed/held", "");  // a folder: cannot be unlinked
    EXPECT_THROW(create_upload_log(image, "upload_success"), std::system_error);
    EXPECT_FALSE(file_exists(log_root + "/upload_success"));
}

TEST(UploadRecordsTest, UploadRecordsArePutInPlaceForAllImagesOrForNone) {
    TempDir dir;
    const std::vector<std::string> images{dir / "a.jpg", dir / "b.jpg"};
    // The record is built per image and contains its path, so a record stored under the wrong
    // image would fail the comparison.
    const auto content = [](const std::string& image) { return Json{{"file_handle", "h"}, {"image", image}}; };
    save_upload_records(images, UPLOAD_FINISHED_RECORD, content);
    for (const std::string& image : images)
        EXPECT_EQ(load_upload_record(image, UPLOAD_FINISHED_RECORD), content(image)) << image;
    remove_upload_record(images[0], UPLOAD_FINISHED_RECORD);
    remove_upload_record(images[0], UPLOAD_FINISHED_RECORD);  // gone already: no error
    EXPECT_EQ(load_upload_record(images[0], UPLOAD_FINISHED_RECORD), std::nullopt);

    // The second image's record cannot be written (its log root is a file): the first gets none either.
    const std::vector<std::string> blocked{dir / "c.jpg", dir / "d.jpg"};
    write_text_file(dir / ".vorlane/logs/d", "");
    // The blocked image comes second, so the first one's record has to be held back or undone when
    // the second fails.
    EXPECT_THROW(save_upload_records(blocked, UPLOAD_HANDLE_RECORD, content), std::runtime_error);
    EXPECT_EQ(load_upload_record(blocked[0], UPLOAD_HANDLE_RECORD), std::nullopt);
    // An empty listing also rules out a leftover temporary file, which loading the record would
    // not reveal.
    EXPECT_EQ(names_in(dir / ".vorlane/logs/c"), std::vector<std::string>{});
}

TEST(UploadRecordsTest, FinalizationMarksEachImageOnceAndKeepsExistingMarkers) {
    TempDir dir;
    const std::string first = dir / "a/IMG_1.jpg", second = dir / "a/IMG_2.jpg";
    create_upload_log(first, "upload_success");
    // The text "kept" makes a rewrite visible, since a marker written again would no longer hold
    // it.
    write_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized", "kept");
    flag_finalization({first, second});
    EXPECT_TRUE(file_exists(dir / "a/.vorlane/logs/IMG_1/upload_finalized"));
    EXPECT_EQ(read_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized"), "kept");
}

}  // namespace
}  // namespace vorlane
