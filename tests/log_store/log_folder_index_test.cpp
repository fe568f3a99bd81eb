#include "log_store/log_folder_index.hpp"

#include <filesystem>

#include <gtest/gtest.h>

#include "log_store/log_root.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"
#include "log_store/recording.hpp"
#include "log_store/result_recorder.hpp"
#include "log_store/upload_records.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::file_exists;
using test::TempDir;
using test::write_text_file;

// The index answers while a run holds the lock of its import path; these tests stand in for the lock.
class LogFolderIndexTest : public ::testing::Test {
protected:
    void SetUp() override { start_log_folder_index(); }
    void TearDown() override { stop_log_folder_index(); }

    TempDir dir;
};

const char* const INDEX_FOLLOWED_NAMES[] = {"user_process_success",
                                            "geotag_process_failed",
                                            "geotag_process.json",
                                            "sequence_process.json",
                                            "duplicate",
                                            "upload_success",
                                            "manual_upload",
                                            "upload_file_handle.json"};

// What the index says of every followed name agrees with the file system, and it does say something.
void expect_index_agrees(const std::string& log_root) {
    for (const char* name : INDEX_FOLLOWED_NAMES) {
        SCOPED_TRACE(name);
        const std::optional<bool> known = indexed_file(log_root, name);
        ASSERT_TRUE(known.has_value());
        EXPECT_EQ(*known, file_exists(log_root + "/" + name));
    }
}

TEST_F(LogFolderIndexTest, FollowsWhatARunRecords) {
    const std::string image = dir / "a/IMG_1.jpg";
    write_text_file(image, "jpeg");
    const std::string log_root = log_rootpath(image);
    EXPECT_EQ(indexed_log_root(log_root), false);
    EXPECT_EQ(indexed_file(log_root, "geotag_process_success"), false);

    create_and_log_process(image, USER_PROCESS, ProcessStatus::success, Json{{"VORSettingsUsername", "a"}});
    EXPECT_EQ(indexed_log_root(log_root), true);
    expect_index_agrees(log_root);
    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::failed, Json::object());
    record_duplicate(image, SEQUENCE_PROCESS);
    create_upload_log(image, UPLOAD_SUCCESS_MARKER);
    save_upload_records({image}, UPLOAD_HANDLE_RECORD, [](const std::string&) { return Json{{"handle", 1}}; });
    expect_index_agrees(log_root);

    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::success, Json{{"VORLatitude", 1.5}});
    clear_duplicate(image);
    remove_upload_record(image, UPLOAD_HANDLE_RECORD);
    expect_index_agrees(log_root);
    EXPECT_TRUE(file_exists(log_root + "/geotag_process.json"));
    EXPECT_FALSE(file_exists(log_root + "/duplicate"));
}

TEST_F(LogFolderIndexTest, ListsWhatEarlierRunsLeftOnce) {
    const std::string logs = dir / ".vorlane/logs";
    write_text_file(logs + "/A/geotag_process_success", "");
    write_text_file(logs + "/A/upload_success_2021_03_04_10_11_12", "");  // a history copy: not followed
    fs::create_directories(logs + "/B");
    EXPECT_EQ(indexed_log_root(logs + "/A"), true);
    EXPECT_EQ(indexed_log_root(logs + "/C"), false);
    expect_index_agrees(logs + "/A");
    expect_index_agrees(logs + "/B");

    // Once listed, the answers come from the index, not from the file system again.
    fs::remove(logs + "/A/geotag_process_success");
    write_text_file(logs + "/B/duplicate", "");
    EXPECT_EQ(indexed_file(logs + "/A", "geotag_process_success"), true);
    EXPECT_EQ(indexed_file(logs + "/B", "duplicate"), false);
    // Unless it is told that something else changed the log root.
    forget_log_root(logs + "/B");
    EXPECT_EQ(indexed_file(logs + "/B", "duplicate"), std::nullopt);
    EXPECT_EQ(indexed_log_root(logs + "/B"), std::nullopt);
    EXPECT_TRUE(has_marker(logs + "/B", "duplicate"));
}

TEST_F(LogFolderIndexTest, LeavesToTheFileSystemWhatItCannotTellSafely) {
    const std::string logs = dir / ".vorlane/logs";
    write_text_file(dir / "elsewhere/upload_success", "");
    fs::create_directories(logs + "/linked_marker");
    fs::create_directory_symlink(dir / "elsewhere", logs + "/linked_root");
    fs::create_symlink(dir / "elsewhere/upload_success", logs + "/linked_marker/upload_success");
    write_text_file(logs + "/plain_file", "");

    EXPECT_EQ(indexed_log_root(logs + "/linked_root"), std::nullopt);
    EXPECT_TRUE(has_marker(logs + "/linked_root", "upload_success"));
    EXPECT_EQ(indexed_file(logs + "/linked_marker", "upload_success"), std::nullopt);
    EXPECT_TRUE(has_marker(logs + "/linked_marker", "upload_success"));
    EXPECT_EQ(indexed_log_root(logs + "/plain_file"), std::nullopt);
    EXPECT_TRUE(log_root_exists(logs + "/plain_file"));
    EXPECT_FALSE(log_root_is_folder(logs + "/plain_file"));
    // Names it does not follow, and relative paths.
    EXPECT_EQ(indexed_file(logs + "/linked_marker", "upload_success_2021_03_04_10_11_12"), std::nullopt);
    EXPECT_EQ(indexed_log_root(".vorlane/logs/x"), std::nullopt);
}

// The records the steps write are read back by the later steps from the index, as the files hold them,
// until the run changes or forgets them; beyond its budget the index keeps no more.
TEST_F(LogFolderIndexTest, KeepsTheRecordsARunWritesForReadingBack) {
    const std::string image = dir / "a/IMG_1.jpg";
    write_text_file(image, "jpeg");
    const std::string log_root = log_rootpath(image);
    const std::string geotag = property_file(log_root, GEOTAG_PROCESS);
    const Json position{{"VORLatitude", 1.5}, {"VORLongitude", -2.25}};
    const std::string sequence = property_file(log_root, SEQUENCE_PROCESS);
    const Json uuid{{"VORSequenceUUID", "5e2a"}};
    create_and_log_process_in_list({image}, GEOTAG_PROCESS, ProcessStatus::success, false, position);
    create_and_log_process_in_list({image}, SEQUENCE_PROCESS, ProcessStatus::success, false, uuid);
    EXPECT_EQ(indexed_text(geotag), test::read_text_file(geotag));
    EXPECT_EQ(indexed_text(sequence), test::read_text_file(sequence));
    // Read from the index: a change behind the run's back is not seen.
    write_text_file(geotag, "{}");
    EXPECT_EQ(load_json(geotag), position);

    // Written without its text (one image at a time), removed, or its log root forgotten: read from the file.
    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::success, Json{{"VORLatitude", 3.0}});
    EXPECT_EQ(indexed_text(geotag), std::nullopt);
    EXPECT_EQ(load_json(geotag), (Json{{"VORLatitude", 3.0}}));
    create_and_log_process_in_list({image}, GEOTAG_PROCESS, ProcessStatus::success, false, position);
    create_and_log_process_in_list({image}, GEOTAG_PROCESS, ProcessStatus::failed, false);
    EXPECT_FALSE(file_exists(geotag));
    EXPECT_EQ(indexed_text(geotag), std::nullopt);
    EXPECT_EQ(indexed_text(sequence), test::read_text_file(sequence));  // the log root's others are kept
    create_and_log_process_in_list({image}, GEOTAG_PROCESS, ProcessStatus::success, false, position);
    forget_log_root(log_root);
    EXPECT_EQ(indexed_text(geotag), std::nullopt);
    // Only the steps' property files are kept.
    create_upload_log(image, UPLOAD_SUCCESS_MARKER);
    save_upload_records({image}, UPLOAD_HANDLE_RECORD, [](const std::string&) { return Json{{"handle", 1}}; });
    EXPECT_EQ(indexed_text(log_root + "/" + UPLOAD_HANDLE_RECORD), std::nullopt);

    // Sixteen MiB at most: of twenty records of a MiB each, the last ones are read from their files.
    const std::string text(std::size_t{1} << 20, ' ');
    int kept = 0;
    for (int i = 0; i < 20; ++i) {
        const std::string root = dir / (".vorlane/logs/IMG_" + std::to_string(i));
        note_log_root_made(root);
        note_file_written(property_file(root, SEQUENCE_PROCESS), text);
        kept += indexed_text(property_file(root, SEQUENCE_PROCESS)).has_value() ? 1 : 0;
    }
    EXPECT_EQ(kept, 15);
    EXPECT_FALSE(indexed_text(property_file(dir / ".vorlane/logs/IMG_19", SEQUENCE_PROCESS)));
    stop_log_folder_index();
    start_log_folder_index();
    EXPECT_FALSE(indexed_text(property_file(dir / ".vorlane/logs/IMG_0", SEQUENCE_PROCESS)));
}

TEST(LogFolderIndexRunTest, KnowsNothingOutsideARun) {
    TempDir dir;
    const std::string log_root = dir / ".vorlane/logs/A";
    start_log_folder_index();
    start_log_folder_index();
    EXPECT_EQ(indexed_log_root(log_root), false);
    stop_log_folder_index();
    EXPECT_EQ(indexed_log_root(log_root), false);  // the outer run still holds it
    stop_log_folder_index();
    EXPECT_EQ(indexed_log_root(log_root), std::nullopt);
    EXPECT_EQ(indexed_file(log_root, "upload_success"), std::nullopt);
    fs::create_directories(log_root);
    start_log_folder_index();
    EXPECT_EQ(indexed_log_root(log_root), true);  // a new run lists again
    stop_log_folder_index();
}

}  // namespace
}  // namespace vorlane
