#include "log_store/scans.hpp"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "log_store/paths.hpp"
#include "log_store/recording.hpp"
#include "log_store/upload_records.hpp"
#include "support/processes.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::file_exists;
using test::TempDir;
using test::write_text_file;

class ScansTreeTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* file : {"z.jpg", "A.JPG", "notes_jpg", "readme.txt", "sub/b.jpeg", "sub/deeper/c.tif",
                                 "sub/.vorlane/logs/b/inner.jpg", ".vorlane/logs/x/y/z.jpg",
                                 ".vorlane/processed_images/z.jpg", "empty_dir/.keep"})
            write_text_file(dir / file, "");
        fs::create_directories(dir / "folder.jpg");  // a folder whose name looks like an image
    }
    TempDir dir;
};

// The program's own folders hold log roots and processed copies, never images of their own: a processed
// copy taken for an image would be processed again and uploaded twice.
TEST_F(ScansTreeTest, WalkSkipsEveryVorlaneFolderAndSortsPaths) {
    write_text_file(dir / "sub/.vorlane/processed_images/.vorlane/processed_images/b.jpeg", "");
    const std::vector<std::string> expected = {dir / "A.JPG", dir / "notes_jpg", dir / "sub/b.jpeg",
                                               dir / "sub/deeper/c.tif", dir / "z.jpg"};
    EXPECT_EQ(get_total_file_list(dir.path(), false), expected);
    // A listing of the folder alone keeps the files that pass the name test; a folder named like an
    // image is no image.
    EXPECT_EQ(get_total_file_list(dir.path() + "/", true),
              (std::vector<std::string>{dir / "A.JPG", dir / "notes_jpg", dir / "z.jpg"}));
    // An import path chosen inside the program's folders is still read.
    EXPECT_EQ(get_total_file_list(dir / ".vorlane/processed_images", false),
              std::vector<std::string>{dir / ".vorlane/processed_images/z.jpg"});
    EXPECT_TRUE(get_total_file_list(dir / "missing", false).empty());
    EXPECT_THROW(get_total_file_list(dir / "missing", true), std::system_error);
}

TEST_F(ScansTreeTest, ProcessListFollowsTheRerunRuleAndCountsSkippedImages) {
    create_and_log_process(dir / "z.jpg", USER_PROCESS, ProcessStatus::success, Json{{"k", "v"}});
    create_and_log_process(dir / "sub/b.jpeg", USER_PROCESS, ProcessStatus::failed);
    create_upload_log(dir / "A.JPG", "upload_success");

    test::capture_stdout();
    const auto todo = get_process_file_list(dir.path(), USER_PROCESS, false, false, false);
    const auto rerun = get_process_file_list(dir.path(), USER_PROCESS, true, false, false);
    const auto top_only = get_process_file_list(dir.path(), USER_PROCESS, false, false, true);
    const auto sub_only = get_process_file_list(dir.path(), USER_PROCESS, true, false, true, dir / "sub");
    EXPECT_EQ(test::captured_stdout(),
              "Running user_process for 3 images, skipping 2 images.\n"
              "Running user_process for 4 images, skipping 1 images.\n"
              "Running user_process for 1 images, skipping 4 images.\n"
              "Running user_process for 1 images, skipping 1 images.\n");
    EXPECT_EQ(todo, (std::vector<std::string>{dir / "notes_jpg", dir / "sub/b.jpeg", dir / "sub/deeper/c.tif"}));
    EXPECT_EQ(std::count(rerun.begin(), rerun.end(), dir / "A.JPG"), 0);  // uploaded images are never taken again
    EXPECT_EQ(top_only, std::vector<std::string>{dir / "notes_jpg"});
    EXPECT_EQ(sub_only, std::vector<std::string>{dir / "sub/b.jpeg"});

    EXPECT_EQ(get_process_status_file_list(dir.path(), USER_PROCESS, ProcessStatus::failed, false),
              std::vector<std::string>{dir / "sub/b.jpeg"});
}

TEST_F(ScansTreeTest, FolderScanGivesWhatPerFolderListingsGive) {
    create_and_log_process(dir / "sub/b.jpeg", SEQUENCE_PROCESS, ProcessStatus::success, Json{{"k", 1}});
    const auto folders = scan_folders(dir.path());
    std::vector<std::string> paths;
    for (const auto& folder : folders) paths.push_back(folder.path);
    EXPECT_EQ(paths, (std::vector<std::string>{dir.path(), dir / "empty_dir", dir / "folder.jpg", dir / "sub",
                                               dir / "sub/deeper"}));
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.path);
        test::capture_stdout();
        const auto from_scan = get_process_file_list(folder, SEQUENCE_PROCESS, false);
        const std::string printed_from_scan = test::captured_stdout();
        test::capture_stdout();
        const auto listed = get_process_file_list(dir.path(), SEQUENCE_PROCESS, false, false, true, folder.path);
        EXPECT_EQ(test::captured_stdout(), printed_from_scan);
        EXPECT_EQ(from_scan, listed);
    }
    EXPECT_EQ(folders[0].images_below, 5u);
    EXPECT_FALSE(folders[2].holds_files);  // folder.jpg is empty
}

// Counting folders named like images among the images of a listing, but not among those of the tree,
// gave "skipping -1 images".
TEST(ScansTest, AFolderNamedLikeAnImageIsNeverCounted) {
    TempDir dir;
    fs::create_directories(dir / "x.jpg/inner");
    write_text_file(dir / "x.jpg/inner/a.jpg", "");
    test::capture_stdout();
    EXPECT_TRUE(get_process_file_list(dir.path(), USER_PROCESS, false, false, true).empty());
    EXPECT_EQ(get_process_file_list(dir.path(), USER_PROCESS, false, false, false),
              std::vector<std::string>{dir / "x.jpg/inner/a.jpg"});
    EXPECT_EQ(test::captured_stdout(),
              "Running user_process for 0 images, skipping 1 images.\n"
              "Running user_process for 1 images, skipping 0 images.\n");
}

// An import path inside a log folder holds no photos, listed alone or walked: the listing once took three
// and the count of the tree none, "skipping -3 images".
TEST(ScansTest, ALogFolderHoldsNoPhotos) {
    TempDir dir;
    for (const char* file : {"1.jpg", "2.jpg", "3.jpg"})
        write_text_file(dir / (std::string(".vorlane/logs/a/") + file), "");
    test::capture_stdout();
    EXPECT_TRUE(get_process_file_list(dir / ".vorlane/logs/a", USER_PROCESS, false, false, true).empty());
    EXPECT_TRUE(get_process_file_list(dir / ".vorlane/logs/a", USER_PROCESS, false, false, false).empty());
    EXPECT_EQ(test::captured_stdout(),
              "Running user_process for 0 images, skipping 0 images.\n"
              "Running user_process for 0 images, skipping 0 images.\n");
}

// `interpolate --keep_original` leaves "<name>_processed.<ext>" beside each photo: a copy that no scan
// takes for a photo. Such a name without its original beside it is a photo.
TEST(ScansTest, CopiesBesideTheirOriginalsAreNoPhotos) {
    TempDir dir;
    for (const char* file : {"a.jpg", "a_processed.jpg", "b_processed.jpg", "sub/c.JPG", "sub/c_processed.JPG"})
        write_text_file(dir / file, "");
    EXPECT_EQ(get_total_file_list(dir.path(), false),
              (std::vector<std::string>{dir / "a.jpg", dir / "b_processed.jpg", dir / "sub/c.JPG"}));
    test::capture_stdout();
    EXPECT_EQ(get_process_file_list(dir.path(), USER_PROCESS, false, false, true),
              (std::vector<std::string>{dir / "a.jpg", dir / "b_processed.jpg"}));
    EXPECT_EQ(test::captured_stdout(), "Running user_process for 2 images, skipping 1 images.\n");
    const std::vector<FolderScan> folders = scan_folders(dir.path());
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].images_below, 3u);
    test::capture_stdout();
    EXPECT_EQ(get_process_file_list(folders[1], USER_PROCESS, false), std::vector<std::string>{dir / "sub/c.JPG"});
    test::captured_stdout();
}

// A temporary file of a run that was killed stays beside the image; the next step that scans the folder
// removes it, and only it: a live process may still be writing its own.
TEST(ScansTest, TemporaryFilesOfDeadProcessesAreRemovedByTheNextScan) {
    TempDir dir;
    write_text_file(dir / "a/IMG_1.jpg", "photo");
    const pid_t dead = test::pid_of_a_finished_process();
    const std::string left_over = dir / ("a/.IMG_1.jpg.tmp-" + std::to_string(dead) + "-Ab12Cd");
    const std::string in_use = dir / ("a/.IMG_2.jpg.tmp-" + std::to_string(::getpid()) + "-Ab12Cd");
    const std::string not_ours = dir / "a/.IMG_3.jpg.tmp-1";
    for (const std::string& path : {left_over, in_use, not_ours}) write_text_file(path, "part of a photo");

    test::capture_stdout();
    get_process_file_list(dir.path(), USER_PROCESS, false, false, false);
    EXPECT_EQ(test::captured_stdout(), "Running user_process for 1 images, skipping 0 images.\n");
    EXPECT_FALSE(file_exists(left_over));
    EXPECT_TRUE(file_exists(in_use));
    EXPECT_TRUE(file_exists(not_ours));

    write_text_file(left_over, "part of a photo");
    test::capture_stdout();
    get_process_file_list(dir / "a", USER_PROCESS, false, true, true);
    EXPECT_EQ(test::captured_stdout(), "Removed " + left_over +
                                           ", a temporary file left by an interrupted run.\n"
                                           "Running user_process for 1 images, skipping 0 images.\n");
    EXPECT_FALSE(file_exists(left_over));
}

// The upload groups images by their upload parameters and sends their descriptions; a run killed after a
// new sequencing leaves those of some images with the old sequence id, and the next run takes them again.
TEST(ScansTest, RecordsLeftBehindANewSequencingAreTakenAgain) {
    const struct {
        const char* name;
        const char* key;        // of the upload parameters
        const char* described;  // the sequence id of the description
        const char* marker;     // another marker of the image, or nullptr
        bool parameters_taken;
        bool description_taken;
    } cases[] = {
        {"all agree", "new", "new", nullptr, false, false},
        {"sequenced again", "old", "old", nullptr, true, true},
        {"parameters recorded again", "new", "old", nullptr, false, true},
        {"parameters behind", "old", "new", nullptr, true, true},
        {"a duplicate", "old", "old", DUPLICATE_MARKER, false, false},
        {"uploaded", "old", "old", UPLOAD_SUCCESS_MARKER, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir / "IMG_1.jpg";
        write_text_file(image, "photo");
        create_and_log_process(image, SEQUENCE_PROCESS, ProcessStatus::success, Json{{"VORSequenceUUID", "new"}});
        create_and_log_process(image, UPLOAD_PARAMS_PROCESS, ProcessStatus::success, Json{{"key", c.key}});
        create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, ProcessStatus::success,
                               Json{{"VORSequenceUUID", c.described}});
        if (c.marker != nullptr) write_text_file(log_rootpath(image) + "/" + c.marker, "");
        test::capture_stdout();
        EXPECT_EQ(get_process_file_list(dir.path(), UPLOAD_PARAMS_PROCESS, false, false, false).size(),
                  c.parameters_taken ? 1u : 0u);
        EXPECT_EQ(get_process_file_list(dir.path(), IMAGE_DESCRIPTION_PROCESS, false, false, true).size(),
                  c.description_taken ? 1u : 0u);
        test::captured_stdout();
    }
}

// A temporary file's name ends in random letters, which must never spell the end of an image or video
// name ("…xJpg", "…pGm"): a left-over would then be taken for a photo, processed and never removed.
TEST(ScansTest, TemporaryFilesAreNeverTakenForImages) {
    TempDir dir;
    for (int i = 0; i < 20000; ++i) {
        const TemporaryFile file = create_temporary_file_beside(dir / "IMG_1.jpg", 0600);
        ::close(file.fd);
        ::unlink(file.path.c_str());
        const std::string name = fs::path(file.path).filename().string();
        ASSERT_FALSE(is_image_name(name) || is_video_name(name)) << name;
    }
}

TEST(ScansTest, VideoScanWalksEverything) {
    TempDir dir;
    for (const char* file : {"b.MP4", "a.mov", "x/.vorlane/logs/c.mkv", "note.txt"})
        write_text_file(dir / file, "");
    EXPECT_EQ(get_video_file_list(dir.path(), false),
              (std::vector<std::string>{dir / "a.mov", dir / "b.MP4", dir / "x/.vorlane/logs/c.mkv"}));
    EXPECT_EQ(get_video_file_list(dir.path(), true), (std::vector<std::string>{dir / "a.mov", dir / "b.MP4"}));
}

}  // namespace
}  // namespace vorlane
