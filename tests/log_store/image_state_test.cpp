/*
 * Writes empty marker files into the log root of an image that is never created itself, then
 * compares the answers of five state functions with a table. The answers follow from which marker
 * names are present, so the log root has to be filled before the functions are asked.
 */
#include "log_store/image_state.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::TempDir;
using test::write_text_file;

TEST(ImageStateTest, UploadStatesFollowTheMarkers) {
    TempDir dir;
    const std::string image = dir / "c.jpg";
    const std::string log_root = dir / ".vorlane/logs/c";
    fs::create_directories(log_root);
    // The folder is removed and made anew so that markers of the previous row cannot influence the
    // next one.
    const auto set = [&](std::initializer_list<const char*> markers) {
        fs::remove_all(log_root);
        fs::create_directories(log_root);
        for (const char* m : markers) write_text_file(log_root + "/" + m, "");
    };
    const struct {
        std::initializer_list<const char*> markers;
        bool ready, failed, uploaded, manual, finalize;
    } cases[] = {
        {{"vorlane_image_description_success"}, true, false, false, false, false},
        {{"vorlane_image_description_success", "duplicate"}, false, false, false, false, false},
        {{"vorlane_image_description_success", "upload_failed"}, true, true, false, false, false},
        {{"upload_failed", "vorlane_image_description_failed"}, false, false, false, false, false},
        {{"upload_success"}, false, false, true, false, false},
        {{"upload_success", "manual_upload"}, false, false, false, true, true},
        {{"upload_success", "manual_upload", "upload_finalized"}, false, false, true, true, false},
        // Both markers (a run of an older version stopped between them): the image was uploaded.
        {{"vorlane_image_description_success", "upload_success", "upload_failed"},
         false,
         false,
         true,
         false,
         false},
    };
    int row = 0;
    // A manual upload counts as uploaded only once finalized: with upload_success and
    // manual_upload the row expects uploaded false and finalize true; adding upload_finalized
    // turns both round, while manual stays true.
    for (const auto& c : cases) {
        SCOPED_TRACE(row++);
        set(c.markers);
        EXPECT_EQ(preform_upload(image), c.ready);
        EXPECT_EQ(failed_upload(image), c.failed);
        EXPECT_EQ(success_upload(image), c.uploaded);
        EXPECT_EQ(success_only_manual_upload(image), c.manual);
        EXPECT_EQ(preform_finalize(image), c.finalize);
    }
}

}  // namespace
}  // namespace vorlane
