/*
 * Builds small image trees in temporary folders and checks how work on images is recorded, read
 * back and selected. Recording functions leave JSON records and marker files in a log root derived
 * from the image path; the state functions, file lists and folder scans then decide from what is
 * on disk. Since the disk carries the state from call to call, the order of recordings within a
 * test matters: a later result replaces the marker of an earlier one. Printed counts are checked
 * by putting the calls between capture_stdout and captured_stdout.
 */
#include "log_store/processing.hpp"

#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "support/processes.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::file_exists;
using test::read_text_file;
using test::TempDir;
using test::write_text_file;

// Sorts the names because directory_iterator promises no order, while the tests compare whole
// vectors or look at fixed positions. A missing folder gives an empty list, so an empty result
// does not tell a missing folder from an empty one.
std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& entry : fs::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ProcessingTest, PathsOfLogRootsAndProcessedCopies) {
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
    // Only the folder and the name without its ending decide the log root, so two images that
    // differ in the ending alone share one set of markers.
    EXPECT_EQ(log_rootpath("/d/a.jpg"), log_rootpath("/d/a.tif"));
    // Unlike the log root, the processed copy keeps the full name, with its space, case and
    // ending.
    EXPECT_EQ(processed_images_rootpath("/d/x/IMG 1.JPG"), "/d/x/.vorlane/processed_images/IMG 1.JPG");
}

// Endings are compared without regard to case and without asking for a dot, so notes_jpg and
// c.tavi pass. What stands earlier in the name does not count: b.jpg.txt is no image.
TEST(ProcessingTest, ImageAndVideoNamesAreTestedOnTheirEnd) {
    for (const char* name :
         {"a.jpg", "b.JPEG", "c.Tif", "d.tiff", "e.pgm", "f.pnm", "g.gif", "notes_jpg", "scanjpg"})
        EXPECT_TRUE(is_image_name(name)) << name;
    for (const char* name : {"a.png", "b.jpg.txt", "jpg.json", "x.mp4"}) EXPECT_FALSE(is_image_name(name)) << name;
    for (const char* name : {"a.MP4", "b.avi", "c.tavi", "d.mov", "e.mkv"})
        EXPECT_TRUE(is_video_name(name)) << name;
}

TEST(ProcessingTest, SamplingRootFollowsImportPathOrVideoLocation) {
    TempDir dir;
    write_text_file(dir / "videos/a.mp4", "x");
    // A given import path wins over the video location, even though imgs does not exist here.
    EXPECT_EQ(sampling_root(dir / "imgs", dir / "videos"), dir / "imgs/vorlane_sampled_video_frames");
    EXPECT_EQ(sampling_root(std::nullopt, dir / "videos"), dir / "videos/vorlane_sampled_video_frames");
    // A video file leads to the same place as its folder: the frames go beside the video, not
    // below its name.
    EXPECT_EQ(sampling_root(std::nullopt, dir / "videos/a.mp4"), dir / "videos/vorlane_sampled_video_frames");
    EXPECT_EQ(absolute_path(dir / "videos/../videos/"), dir / "videos");
}

TEST(ProcessingTest, JsonFilesAreWrittenWholeAndReadForgivingly) {
    TempDir dir;
    Json record = Json::object();
    record["VORLatitude"] = 47.0;
    record["name"] = "caf\xc3\xa9";
    save_json(record, dir / "p.json");
    // The text is plain ASCII, indented by four spaces and without a newline at the end: the two
    // UTF-8 bytes of the accented letter become a single escape. 47.0 keeps its fraction, so it
    // stays a floating-point number when read back.
    EXPECT_EQ(read_text_file(dir / "p.json"), "{\n    \"VORLatitude\": 47.0,\n    \"name\": \"caf\\u00e9\"\n}");
    EXPECT_EQ(load_json(dir / "p.json"), record);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"p.json"});  // no temporary file left behind

    // A missing file and one that breaks off both read as an empty object, so a caller cannot tell
    // no record from a damaged one.
    EXPECT_EQ(load_json(dir / "missing.json"), Json::object());
    write_text_file(dir / "bad.json", "{\"a\": ");
    EXPECT_EQ(load_json(dir / "bad.json"), Json::object());
    // UTF-16 with its byte order mark, as some editors save.
    write_text_file(dir / "utf16.json", std::string("\xff\xfe{\0\"\0a\0\"\0:\0 \0"
                                                    "1\0}\0",
                                                    18));
    // The text holds zero bytes, so its length is given: 2 bytes of mark and 8 characters of 2
    // bytes make 18. Without it the string would end at the first zero.
    EXPECT_EQ(load_json(dir / "utf16.json"), (Json{{"a", 1}}));
    // Nested past what the program reads: no record.
    write_text_file(dir / "deep.json", "{\"a\": " + std::string(200, '[') + std::string(200, ']') + "}");
    // The brackets are balanced, so it is the depth alone, 200 arrays inside one object, that
    // turns the file into an empty record.
    EXPECT_EQ(load_json(dir / "deep.json"), Json::object());

    // A record that cannot be written as JSON throws and leaves no file under the final name, so a
    // later step cannot read half a record.
    EXPECT_THROW(save_json(Json{{"b", Json::binary({1})}}, dir / "q.json"), std::runtime_error);
    EXPECT_FALSE(file_exists(dir / "q.json"));
}

TEST(ProcessingTest, JsonFilesInEveryUnicodeEncodingAreRead) {
    TempDir dir;
    // {"a":"\u00e9\U0001F600"} in each encoding a JSON reader must detect, with and without a byte order mark.
    const std::u32string text = U"{\"a\":\"\u00e9\U0001F600\"}";
    // Turns the text into code units of 2 or 4 bytes, then writes the bytes of each unit in the
    // asked order. The mark is added as an ordinary unit, so it gets the right byte order by
    // itself: FF FE for little-endian UTF-16, FE FF for big-endian.
    const auto encoded = [&](int unit, bool big_endian, bool mark) {
        std::u32string units;
        if (mark) units.push_back(0xFEFF);
        for (char32_t cp : text) {
            if (unit == 2 && cp > 0xFFFF) {
                // A code point above 0xFFFF needs two UTF-16 units. For U+1F600, taking off
                // 0x10000 leaves 0xF600; its upper bits give 0xD83D and its lower ten bits give
                // 0xDE00. UTF-32 holds the code point in one unit and skips this.
                units.push_back(0xD800 + ((cp - 0x10000) >> 10));
                units.push_back(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                units.push_back(cp);
            }
        }
        std::string bytes;
        for (char32_t u : units) {
            for (int k = 0; k < unit; ++k) {
                // The shift picks the byte for position k. With 2-byte units, big-endian starts at
                // shift 8 and little-endian at shift 0, so 0x00E9 becomes 00 E9 or E9 00.
                const int shift = 8 * (big_endian ? unit - 1 - k : k);
                bytes += static_cast<char>((u >> shift) & 0xFF);
            }
        }
        return bytes;
    };
    // Whatever the encoding of the file, the loaded string is UTF-8: two bytes for the accented
    // letter and four for the emoji, with the surrogate pair joined again.
    const Json expected{{"a", "\xc3\xa9\xf0\x9f\x98\x80"}};
    for (const int unit : {2, 4}) {
        for (const bool big_endian : {false, true}) {
            for (const bool mark : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << "UTF-" << unit * 8 << (big_endian ? "BE" : "LE") << (mark ? " with mark" : ""));
                write_text_file(dir / "e.json", encoded(unit, big_endian, mark));
                EXPECT_EQ(load_json(dir / "e.json"), expected);
            }
        }
    }
    write_text_file(dir / "e.json", "\xef\xbb\xbf{\"a\":1}");  // UTF-8 with its mark
    EXPECT_EQ(load_json(dir / "e.json"), (Json{{"a", 1}}));
    // A lone surrogate is no text: the file reads as an empty record, as any unreadable one.
    write_text_file(dir / "e.json", std::string("\xff\xfe{\0\"\0a\0\"\0:\0\"\0\x00\xd8\"\0}\0", 20));
    // The unit 0xD800 is followed directly by the closing quote, so the first half of a pair has
    // no second half. The 20 bytes are the mark and nine units.
    EXPECT_EQ(load_json(dir / "e.json"), Json::object());
}

TEST(ProcessingTest, StepResultsMoveBetweenSuccessAndFailure) {
    TempDir dir;
    const std::string image = dir / "a/IMG_1.jpg";
    write_text_file(image, "jpeg");
    const std::string log_root = dir / "a/.vorlane/logs/IMG_1";

    create_and_log_process(image, GEOTAG_PROCESS, "success", Json{{"VORLatitude", 1.5}});
    EXPECT_TRUE(file_exists(log_root + "/geotag_process.json"));
    EXPECT_TRUE(process_status(image, GEOTAG_PROCESS, "success"));
    auto names = names_in(log_root);
    // One success leaves three files: the record, the marker that tells the current state, and a
    // dated copy of the marker. The assertion stops the test here, since the lines below index
    // into the list.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "geotag_process.json");
    EXPECT_EQ(names[1], "geotag_process_success");
    EXPECT_EQ(names[2].rfind("geotag_process_success_", 0), 0u);
    // The time itself is not known to the test, so only the prefix and the length of the dated
    // name are compared.
    EXPECT_EQ(names[2].size(), std::string("geotag_process_success_2021_03_04_10_11_12").size());

    test::capture_stdout();
    // The failure takes away both the success marker and the JSON record, so later steps cannot
    // use properties of a result that no longer holds. The last argument asks for the warning that
    // is compared next.
    create_and_log_process(image, GEOTAG_PROCESS, "failed", Json::object(), true);
    EXPECT_EQ(
        test::captured_stdout(),
        "Warning, geotag_process in this run has failed, previously generated properties will be removed.\n");
    EXPECT_FALSE(file_exists(log_root + "/geotag_process.json"));
    EXPECT_FALSE(process_status(image, GEOTAG_PROCESS, "success"));
    EXPECT_TRUE(process_status(image, GEOTAG_PROCESS, "failed"));
    EXPECT_TRUE(file_exists(log_root + "/" + names[2]));  // history copies stay

    // Success asked with an empty record is recorded as a failure.
    create_and_log_process(image, USER_PROCESS, "success", Json::object());
    EXPECT_TRUE(process_status(image, USER_PROCESS, "failed"));
    EXPECT_FALSE(file_exists(log_root + "/user_process.json"));

    // The way back works too: a new success removes the failed marker and writes the record again
    // with the new value, 2.5 instead of 1.5.
    create_and_log_process(image, GEOTAG_PROCESS, "success", Json{{"VORLatitude", 2.5}});
    EXPECT_FALSE(process_status(image, GEOTAG_PROCESS, "failed"));
    EXPECT_EQ(load_json(log_root + "/geotag_process.json")["VORLatitude"], 2.5);
}

TEST(ProcessingTest, UploadLogKeepsOneMarkerAndOneCopyPerChange) {
    TempDir dir;
    const std::string image = dir / "b.jpg";
    const std::string log_root = dir / ".vorlane/logs/b";
    create_upload_log(image, "upload_failed");
    create_upload_log(image, "upload_success");
    create_upload_log(image, "upload_success");
    // The calls record one failure and then the same success twice. The failed marker has to be
    // gone, and the repeated success must not add a second dated copy.
    const auto names = names_in(log_root);
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string& n) { return n.rfind("upload_success_", 0) == 0; }),
              1);
    EXPECT_TRUE(file_exists(log_root + "/upload_success"));
    EXPECT_FALSE(file_exists(log_root + "/upload_failed"));
    // In sorted order the dated copy of upload_success comes after the plain marker and after the
    // names starting with upload_failed, so it is the last entry.
    EXPECT_TRUE(file_exists(log_root + "/" + names.back()));
    // A name other than the known upload markers is a mistake of the caller and throws, instead of
    // leaving a marker that no state function looks for.
    EXPECT_THROW(create_upload_log(image, "uploaded"), std::logic_error);
}

// Stopped between its two changes, recording an outcome leaves neither marker rather than both: the
// failure to remove the opposite marker stands for a stop there.
TEST(ProcessingTest, UploadLogRemovesTheOppositeMarkerBeforeWritingItsOwn) {
    TempDir dir;
    const std::string image = dir / "b.jpg";
    const std::string log_root = dir / ".vorlane/logs/b";
    write_text_file(log_root + "/upload_failed/held", "");  // a folder: cannot be unlinked
    EXPECT_THROW(create_upload_log(image, "upload_success"), std::system_error);
    EXPECT_FALSE(file_exists(log_root + "/upload_success"));
}

TEST(ProcessingTest, UploadRecordsArePutInPlaceForAllImagesOrForNone) {
    TempDir dir;
    const std::vector<std::string> images{dir / "a.jpg", dir / "b.jpg"};
    // The record carries the path of its image, so a record stored under the wrong image would
    // show in the comparison.
    const auto content = [](const std::string& image) { return Json{{"file_handle", "h"}, {"image", image}}; };
    save_upload_records(images, UPLOAD_FINISHED_RECORD, content);
    for (const std::string& image : images)
        EXPECT_EQ(load_upload_record(image, UPLOAD_FINISHED_RECORD), content(image)) << image;
    remove_upload_record(images[0], UPLOAD_FINISHED_RECORD);
    remove_upload_record(images[0], UPLOAD_FINISHED_RECORD);  // gone already: no error
    EXPECT_EQ(load_upload_record(images[0], UPLOAD_FINISHED_RECORD), std::nullopt);

    // The second image's record cannot be written (its log root is a file): the first gets none either.
    const std::vector<std::string> blocked{dir / "c.jpg", dir / "d.jpg"};
    // A plain file stands where the log root of d.jpg belongs, so no record can be created below
    // it, while c.jpg on its own would have succeeded.
    write_text_file(dir / ".vorlane/logs/d", "");
    EXPECT_THROW(save_upload_records(blocked, UPLOAD_HANDLE_RECORD, content), std::runtime_error);
    EXPECT_EQ(load_upload_record(blocked[0], UPLOAD_HANDLE_RECORD), std::nullopt);
    // Not even a temporary file may remain for the first image. The list is empty whether its log
    // root was created or not.
    EXPECT_EQ(names_in(dir / ".vorlane/logs/c"), std::vector<std::string>{});
}

TEST(ProcessingTest, UploadStatesFollowTheMarkers) {
    TempDir dir;
    const std::string image = dir / "c.jpg";
    const std::string log_root = dir / ".vorlane/logs/c";
    fs::create_directories(log_root);
    // Starts from an empty log root for each row; otherwise a marker of an earlier row, such as
    // duplicate, would change the answers of the following ones.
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
    // The rows show how markers override each other. A described image is ready to upload, even
    // after a failed upload, but not once it is a duplicate or uploaded. A failed upload counts as
    // failed only together with a successful description. A manual upload waits for
    // upload_finalized before it counts as uploaded.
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

class ProcessingScanTest : public testing::Test {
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
TEST_F(ProcessingScanTest, WalkSkipsEveryVorlaneFolderAndSortsPaths) {
    // A program folder nested in another one must be passed over as well, not just those directly
    // beside photos.
    write_text_file(dir / "sub/.vorlane/processed_images/.vorlane/processed_images/b.jpeg", "");
    // Full paths are compared byte by byte, so capitals come before small letters, and files of
    // subfolders stand between those of the top folder.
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
    // The two modes differ for a missing folder: the walk through the tree finds nothing, while
    // the listing of one folder throws.
    EXPECT_TRUE(get_total_file_list(dir / "missing", false).empty());
    EXPECT_THROW(get_total_file_list(dir / "missing", true), std::system_error);
}

TEST_F(ProcessingScanTest, ProcessListFollowsTheRerunRuleAndCountsSkippedImages) {
    // Gives three of the five images a state: one done, one failed, one uploaded. The other two
    // have no log root yet and count as work to do.
    create_and_log_process(dir / "z.jpg", USER_PROCESS, "success", Json{{"k", "v"}});
    create_and_log_process(dir / "sub/b.jpeg", USER_PROCESS, "failed");
    create_upload_log(dir / "A.JPG", "upload_success");

    test::capture_stdout();
    // Takes the failed image and the two untouched ones, 3 of 5. With the rerun argument set, the
    // next call also takes the finished z.jpg, which makes 4; the uploaded A.JPG stays out of
    // both.
    const auto todo = get_process_file_list(dir.path(), USER_PROCESS, false, false, false);
    const auto rerun = get_process_file_list(dir.path(), USER_PROCESS, true, false, false);
    // Without subfolders only notes_jpg is taken, but the skipped number still counts the whole
    // tree: 5 images less 1 gives 4.
    const auto top_only = get_process_file_list(dir.path(), USER_PROCESS, false, false, true);
    // The last argument narrows both the listing and the count to sub, which has 2 images below
    // it. One is taken, and c.tif in the deeper folder counts as skipped although a rerun was
    // asked.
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

    EXPECT_EQ(get_process_status_file_list(dir.path(), USER_PROCESS, "failed", false),
              std::vector<std::string>{dir / "sub/b.jpeg"});
}

TEST_F(ProcessingScanTest, FolderScanGivesWhatPerFolderListingsGive) {
    create_and_log_process(dir / "sub/b.jpeg", SEQUENCE_PROCESS, "success", Json{{"k", 1}});
    const auto folders = scan_folders(dir.path());
    std::vector<std::string> paths;
    for (const auto& folder : folders) paths.push_back(folder.path);
    // Folders without images are listed too, while the .vorlane folders are not. The order is that
    // of the sorted paths.
    EXPECT_EQ(paths, (std::vector<std::string>{dir.path(), dir / "empty_dir", dir / "folder.jpg", dir / "sub",
                                               dir / "sub/deeper"}));
    // One scan of the tree has to give the same images and the same printed counts as asking for
    // each folder separately. The output is captured on its own for the two calls so that the
    // texts can be compared.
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
    // Position 0 is the import path and position 2 is folder.jpg, by the order checked above. The
    // count takes in the subfolders, hence 5 and not the 3 images lying directly in the folder.
    EXPECT_EQ(folders[0].images_below, 5u);
    EXPECT_FALSE(folders[2].holds_files);  // folder.jpg is empty
}

// Counting folders named like images among the images of a listing, but not among those of the tree,
// gave "skipping -1 images".
TEST(ProcessingTest, AFolderNamedLikeAnImageIsNeverCounted) {
    TempDir dir;
    fs::create_directories(dir / "x.jpg/inner");
    write_text_file(dir / "x.jpg/inner/a.jpg", "");
    test::capture_stdout();
    // Listed alone, the top folder has no image, but the tree below holds one: 0 taken and 1
    // skipped. The walk then takes that one and skips none.
    EXPECT_TRUE(get_process_file_list(dir.path(), USER_PROCESS, false, false, true).empty());
    EXPECT_EQ(get_process_file_list(dir.path(), USER_PROCESS, false, false, false),
              std::vector<std::string>{dir / "x.jpg/inner/a.jpg"});
    EXPECT_EQ(test::captured_stdout(),
              "Running user_process for 0 images, skipping 1 images.\n"
              "Running user_process for 1 images, skipping 0 images.\n");
}

// An import path inside a log folder holds no photos, listed alone or walked: the listing once took three
// and the count of the tree none, "skipping -3 images".
TEST(ProcessingTest, ALogFolderHoldsNoPhotos) {
    TempDir dir;
    for (const char* file : {"1.jpg", "2.jpg", "3.jpg"})
        write_text_file(dir / (std::string(".vorlane/logs/a/") + file), "");
    test::capture_stdout();
    // Unlike processed_images, which is read when chosen as the import path, a log folder gives no
    // images even then. List and count have to agree on this, so that 0 less 0 is printed.
    EXPECT_TRUE(get_process_file_list(dir / ".vorlane/logs/a", USER_PROCESS, false, false, true).empty());
    EXPECT_TRUE(get_process_file_list(dir / ".vorlane/logs/a", USER_PROCESS, false, false, false).empty());
    EXPECT_EQ(test::captured_stdout(),
              "Running user_process for 0 images, skipping 0 images.\n"
              "Running user_process for 0 images, skipping 0 images.\n");
}

// `interpolate --keep_original` leaves "<name>_processed.<ext>" beside each photo: a copy that no scan
// takes for a photo. Such a name without its original beside it is a photo.
TEST(ProcessingTest, CopiesBesideTheirOriginalsAreNoPhotos) {
    TempDir dir;
    for (const char* file : {"a.jpg", "a_processed.jpg", "b_processed.jpg", "sub/c.JPG", "sub/c_processed.JPG"})
        write_text_file(dir / file, "");
    EXPECT_EQ(get_total_file_list(dir.path(), false),
              (std::vector<std::string>{dir / "a.jpg", dir / "b_processed.jpg", dir / "sub/c.JPG"}));
    test::capture_stdout();
    EXPECT_EQ(get_process_file_list(dir.path(), USER_PROCESS, false, false, true),
              (std::vector<std::string>{dir / "a.jpg", dir / "b_processed.jpg"}));
    // The tree has three photos, and sub/c.JPG is the one skipped. The copies beside a.jpg and
    // c.JPG appear in neither number.
    EXPECT_EQ(test::captured_stdout(), "Running user_process for 2 images, skipping 1 images.\n");
    const std::vector<FolderScan> folders = scan_folders(dir.path());
    // Checked with an assertion because positions 0 and 1 are used below; going on with fewer
    // folders would read past the end of the vector.
    ASSERT_EQ(folders.size(), 2u);
    EXPECT_EQ(folders[0].images_below, 3u);
    test::capture_stdout();
    EXPECT_EQ(get_process_file_list(folders[1], USER_PROCESS, false), std::vector<std::string>{dir / "sub/c.JPG"});
    // Ends the capture and drops the text, which does not matter here.
    test::captured_stdout();
}

// A temporary file of a run that was killed stays beside the image; the next step that scans the folder
// removes it, and only it: a live process may still be writing its own.
TEST(ProcessingTest, TemporaryFilesOfDeadProcessesAreRemovedByTheNextScan) {
    TempDir dir;
    write_text_file(dir / "a/IMG_1.jpg", "photo");
    // The id of a finished process marks a file nobody can still be writing, while the test's own
    // id stands for a live writer. The third name has no dash and letters after its number, so it
    // does not have the form of a temporary file and must stay.
    const pid_t dead = test::pid_of_a_finished_process();
    const std::string left_over = dir / ("a/.IMG_1.jpg.tmp-" + std::to_string(dead) + "-Ab12Cd");
    const std::string in_use = dir / ("a/.IMG_2.jpg.tmp-" + std::to_string(::getpid()) + "-Ab12Cd");
    const std::string not_ours = dir / "a/.IMG_3.jpg.tmp-1";
    for (const std::string& path : {left_over, in_use, not_ours}) write_text_file(path, "part of a photo");

    test::capture_stdout();
    // With the fourth argument false the removal is silent: only the count is printed. The scan of
    // the whole tree also reaches the left-over in the subfolder.
    get_process_file_list(dir.path(), USER_PROCESS, false, false, false);
    EXPECT_EQ(test::captured_stdout(), "Running user_process for 1 images, skipping 0 images.\n");
    EXPECT_FALSE(file_exists(left_over));
    EXPECT_TRUE(file_exists(in_use));
    EXPECT_TRUE(file_exists(not_ours));

    // The first scan has removed the file, so it is put back for a second one that lists just this
    // folder. With the fourth argument true, the removal is reported before the count.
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
TEST(ProcessingTest, RecordsLeftBehindANewSequencingAreTakenAgain) {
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
    // The sequence id is "new" throughout, and the table varies what the two later records still
    // say. In "parameters recorded again" the parameters agree and only the description is taken.
    // In "parameters behind" both are taken, though the description already has the new id. The
    // last two rows have old ids as well, but their marker keeps the image out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string image = dir / "IMG_1.jpg";
        write_text_file(image, "photo");
        // The three results are recorded as successes, so an image can be taken again only because
        // its ids differ, not because a step is missing or failed.
        create_and_log_process(image, SEQUENCE_PROCESS, "success", Json{{"VORSequenceUUID", "new"}});
        create_and_log_process(image, UPLOAD_PARAMS_PROCESS, "success", Json{{"key", c.key}});
        create_and_log_process(image, IMAGE_DESCRIPTION_PROCESS, "success",
                               Json{{"VORSequenceUUID", c.described}});
        // Written straight into the log root, so the three records made above stay exactly as they
        // are.
        if (c.marker != nullptr) write_text_file(log_rootpath(image) + "/" + c.marker, "");
        test::capture_stdout();
        // The folder has a single image, so the size of the list is 1 when it is taken and 0 when
        // not.
        EXPECT_EQ(get_process_file_list(dir.path(), UPLOAD_PARAMS_PROCESS, false, false, false).size(),
                  c.parameters_taken ? 1u : 0u);
        EXPECT_EQ(get_process_file_list(dir.path(), IMAGE_DESCRIPTION_PROCESS, false, false, true).size(),
                  c.description_taken ? 1u : 0u);
        test::captured_stdout();
    }
}

// A temporary file's name ends in random letters, which must never spell the end of an image or video
// name ("…xJpg", "…pGm"): a left-over would then be taken for a photo, processed and never removed.
TEST(ProcessingTest, TemporaryFilesAreNeverTakenForImages) {
    TempDir dir;
    // The endings are random, so a single name would prove little; many rounds give a bad ending
    // the chance to turn up. The name tests ask for no dot before the ending, which is why a few
    // letters could be enough.
    for (int i = 0; i < 20000; ++i) {
        // The call returns an open descriptor and a file on disk. Both are released in each round,
        // or the loop would run out of descriptors long before its end.
        const TemporaryFile file = create_temporary_file_beside(dir / "IMG_1.jpg", 0600);
        ::close(file.fd);
        ::unlink(file.path.c_str());
        const std::string name = fs::path(file.path).filename().string();
        // Stops at the first bad name, which is printed, since its random letters would not come
        // back in another run.
        ASSERT_FALSE(is_image_name(name) || is_video_name(name)) << name;
    }
}

TEST(ProcessingVideoTest, VideoScanWalksEverything) {
    TempDir dir;
    for (const char* file : {"b.MP4", "a.mov", "x/.vorlane/logs/c.mkv", "note.txt"})
        write_text_file(dir / file, "");
    // The video walk enters .vorlane folders, where the image walk does not: c.mkv is found inside
    // a log folder. With the second argument true, just the two videos at the top remain.
    EXPECT_EQ(get_video_file_list(dir.path(), false),
              (std::vector<std::string>{dir / "a.mov", dir / "b.MP4", dir / "x/.vorlane/logs/c.mkv"}));
    EXPECT_EQ(get_video_file_list(dir.path(), true), (std::vector<std::string>{dir / "a.mov", dir / "b.MP4"}));
}

TEST(ProcessingTest, FinalizationMarksEachImageOnceAndKeepsExistingMarkers) {
    TempDir dir;
    const std::string first = dir / "a/IMG_1.jpg", second = dir / "a/IMG_2.jpg";
    create_upload_log(first, "upload_success");
    // The text inside the marker shows whether it was rewritten: a marker made again would lose
    // the word "kept".
    write_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized", "kept");
    // Neither image file exists; the markers are placed from the paths alone, through the log
    // roots.
    flag_finalization({first, second});
    EXPECT_TRUE(file_exists(dir / "a/.vorlane/logs/IMG_1/upload_finalized"));
    EXPECT_EQ(read_text_file(dir / "a/.vorlane/logs/IMG_2/upload_finalized"), "kept");
}

}  // namespace
}  // namespace vorlane
