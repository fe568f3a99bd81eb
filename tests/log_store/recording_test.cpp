/*
 * Follows one image through successive create_and_log_process calls and checks the files each
 * leaves in its log root. A step's current state is its property file plus a success or failed
 * marker, and a new result replaces the previous state. The calls build on each other, so their
 * order matters.
 */
#include "log_store/recording.hpp"

#include <gtest/gtest.h>

#include "log_store/image_state.hpp"
#include "log_store/paths.hpp"
#include "log_store/property_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::file_exists;
using test::names_in;
using test::TempDir;
using test::write_text_file;

TEST(RecordingTest, StepResultsMoveBetweenSuccessAndFailure) {
    TempDir dir;
    const std::string image = dir / "a/IMG_1.jpg";
    write_text_file(image, "jpeg");
    const std::string log_root = dir / "a/.vorlane/logs/IMG_1";

    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::success, Json{{"VORLatitude", 1.5}});
    EXPECT_TRUE(file_exists(log_root + "/geotag_process.json"));
    EXPECT_TRUE(process_status(image, GEOTAG_PROCESS, ProcessStatus::success));
    auto names = names_in(log_root);
    // Property file, current marker and a copy of the marker with the time in its name.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[0], "geotag_process.json");
    EXPECT_EQ(names[1], "geotag_process_success");
    EXPECT_EQ(names[2].rfind("geotag_process_success_", 0), 0u);
    // The time of the run is unknown, so only the prefix and the length of the name are compared.
    EXPECT_EQ(names[2].size(), std::string("geotag_process_success_2021_03_04_10_11_12").size());

    test::capture_stdout();
    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::failed, Json::object(), true);
    EXPECT_EQ(
        test::captured_stdout(),
        "Warning, geotag_process in this run has failed, previously generated properties will be removed.\n");
    // A failure removes the earlier properties and success marker, so stale values cannot pass for
    // a current result.
    EXPECT_FALSE(file_exists(log_root + "/geotag_process.json"));
    EXPECT_FALSE(process_status(image, GEOTAG_PROCESS, ProcessStatus::success));
    EXPECT_TRUE(process_status(image, GEOTAG_PROCESS, ProcessStatus::failed));
    EXPECT_TRUE(file_exists(log_root + "/" + names[2]));  // history copies stay

    // Success asked with an empty record is recorded as a failure.
    create_and_log_process(image, USER_PROCESS, ProcessStatus::success, Json::object());
    EXPECT_TRUE(process_status(image, USER_PROCESS, ProcessStatus::failed));
    EXPECT_FALSE(file_exists(log_root + "/user_process.json"));

    create_and_log_process(image, GEOTAG_PROCESS, ProcessStatus::success, Json{{"VORLatitude", 2.5}});
    // Success after a failure must clear the failed marker, or the image would show both states at
    // once.
    EXPECT_FALSE(process_status(image, GEOTAG_PROCESS, ProcessStatus::failed));
    EXPECT_EQ(load_json(log_root + "/geotag_process.json")["VORLatitude"], 2.5);
}

}  // namespace
}  // namespace vorlane
