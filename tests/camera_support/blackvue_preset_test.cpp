/*
 * Runs apply_camera_specific_config on option records and compares the whole record that comes
 * back, or the message of the error it throws. The fixture lays out two sample videos in a
 * temporary folder, one at the top and one in a subfolder, and the tests point video_import_path
 * at that folder, at a single file or at folders of their own. Between them they cover records
 * that are rewritten, records that come back unchanged and videos that yield no model.
 */
#include "camera_support/blackvue_preset.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

using test::VIDEO_DATA;

class BlackvuePresetTest : public ::testing::Test {
protected:
    // The folders come first because copy_file does not create them. The two videos carry
    // different models, DR900S-1CH in b.mp4 and DR750S-2CH in sub/a.mp4, so the model in the
    // result tells which one was read.
    void SetUp() override {
        fs::create_directories(dir_ / "videos/sub");
        fs::copy_file(VIDEO_DATA + "blackvue_moving.mp4", dir_ / "videos/b.mp4");
        fs::copy_file(VIDEO_DATA + "blackvue_stationary.mp4", dir_ / "videos/sub/a.mp4");
    }
    test::TempDir dir_;
};

TEST_F(BlackvuePresetTest, BlackvueRunsTakeTheModelOfTheFirstVideo) {
    const OptionRecord given = {{"video_import_path", dir_ / "videos"},
                                {"device_make", std::string("BLACKVUE")},
                                {"device_model", std::string("mine")},
                                {"geotag_source", std::string("exif")},
                                {"duplicate_angle", 5.0},
                                {"user_name", std::string("u")}};
    // Starting from a copy also checks that the entries not overwritten below, the path and
    // user_name, come through as given.
    OptionRecord expected = given;
    expected["device_model"] = std::string("DR900S-1CH");  // b.mp4 comes before sub/a.mp4
    expected["device_make"] = std::string("Blackvue");
    expected["geotag_source"] = std::string("blackvue_videos");
    expected["duplicate_angle"] = std::int64_t{360};
    EXPECT_EQ(apply_camera_specific_config(given), expected);

    // The geotag source alone makes a BlackVue run; a single video gives its own model.
    const OptionRecord by_source = {{"video_import_path", dir_ / "videos/sub/a.mp4"},
                                    {"geotag_source", std::string("blackvue_videos")}};
    EXPECT_EQ(apply_camera_specific_config(by_source).at("device_model"), OptionValue(std::string("DR750S-2CH")));
}

TEST_F(BlackvuePresetTest, OtherRunsKeepTheirRecord) {
    // The last row has a matching make but no video path, and without one there is nothing to read
    // a model from.
    for (const OptionRecord& record : {
             OptionRecord{{"video_import_path", dir_ / "videos"}, {"device_make", std::string("GoPro")}},
             OptionRecord{{"video_import_path", dir_ / "videos"}, {"device_make", std::monostate()}},
             OptionRecord{{"video_import_path", dir_ / "videos"}, {"geotag_source", std::string("gopro_videos")}},
             OptionRecord{{"video_import_path", std::monostate()}, {"device_make", std::string("blackvue")}},
         })
        EXPECT_EQ(apply_camera_specific_config(record), record);
}

TEST_F(BlackvuePresetTest, VideosWithoutAModel) {
    fs::create_directories(dir_ / "empty");
    fs::create_directories(dir_ / "plain");
    // The video without a model sorts first. b.mp4 does have one, yet the expected error names
    // a.mp4: the search does not move on to the next video.
    fs::copy_file(VIDEO_DATA + "clip10.mp4", dir_ / "plain/a.mp4");
    fs::copy_file(VIDEO_DATA + "blackvue_moving.mp4", dir_ / "plain/b.mp4");
    const struct {
        std::string folder;
        std::string message;
    } cases[] = {
        {dir_ / "empty", "No video found in " + dir_ / "empty"},
        {dir_ / "plain", "camera model not found in " + dir_ / "plain/a.mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        try {
            apply_camera_specific_config(
                {{"video_import_path", c.folder}, {"device_make", std::string("Blackvue")}});
            // Reached only when nothing was thrown; without it a call that returns normally would
            // pass.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
}

}  // namespace
}  // namespace vorlane
