#include "steps/insert_VORJson.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/error.hpp"
#include "base/file_io.hpp"
#include "exif/exif_read.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/log_files.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

using test::TempDir;
using test::write_text_file;

const Json USER = {{"VORSettingsUsername", "alice"}, {"VORSettingsUserKey", "k-alice"}};
const Json GEOTAG = {{"VORLatitude", 47.5},
                     {"VORLongitude", 8.25},
                     {"VORCaptureTime", "2021_03_04_10_11_12_000"},
                     {"VORAltitude", 408.5},
                     {"VORCompassHeading", {{"TrueHeading", 10.0}, {"MagneticHeading", 10.0}}}};
const Json SEQUENCE = {{"VORSequenceUUID", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                       {"VORCompassHeading", {{"TrueHeading", 95.5}, {"MagneticHeading", 95.5}}},
                       {"VORCaptureTime", "2021_03_04_10_11_12_333"}};
const Json UPLOAD_PARAMS = {{"key", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                            {"sequence_uuid", "5a0f7a52-8d3c-4a51-b1e2-0c6f7d1e9a10"},
                            {"user_key", "k-alice"},
                            {"user_name", "alice"},
                            {"organization_key", nullptr},
                            {"private", false}};
const Json IMPORT_META = {
    {"VOROrientation", 6},
    {"VORDeviceMake", "Cam"},
    {"VORDeviceModel", "X1"},
    {"VORMetaTags", {{"strings", {{{"key", "vorlane_tools_version"}, {"value", VERSION}}}}}}};

// The canonical lower-case text of a random (version 4, RFC 4122 variant) UUID.
bool is_uuid4(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash != (text[i] == '-')) return false;
        if (!dash && !std::isdigit(static_cast<unsigned char>(text[i])) && (text[i] < 'a' || text[i] > 'f'))
            return false;
    }
    return text[14] == '4' && std::string_view("89ab").find(text[19]) != std::string_view::npos;
}

// The property files and success markers the earlier steps leave in a log root.
void write_records(const std::string& log_root) {
    std::filesystem::create_directories(log_root);
    for (const auto& [process, record] :
         {std::pair{USER_PROCESS, USER}, std::pair{GEOTAG_PROCESS, GEOTAG}, std::pair{SEQUENCE_PROCESS, SEQUENCE},
          std::pair{UPLOAD_PARAMS_PROCESS, UPLOAD_PARAMS}, std::pair{IMPORT_META_DATA_PROCESS, IMPORT_META}}) {
        save_json(record, log_root + "/" + process + ".json");
        create_empty_file(log_root + "/" + process + "_success");
    }
}

std::vector<std::string> keys_of(const Json& record) {
    std::vector<std::string> out;
    for (const auto& [key, value] : record.items()) out.push_back(key);
    return out;
}

TEST(InsertVORJsonTest, MergesTheRecordsInOrderAndLaterValuesKeepTheFirstPosition) {
    TempDir dir;
    write_records(dir / "logs/IMG_1");
    const auto description = get_final_vorlane_image_description(dir / "logs/IMG_1", "IMG_1.jpg");
    ASSERT_TRUE(description);
    EXPECT_EQ(keys_of(*description),
              (std::vector<std::string>{"VORSettingsUsername", "VORSettingsUserKey", "VORLatitude", "VORLongitude",
                                        "VORCaptureTime", "VORAltitude", "VORCompassHeading", "VORSequenceUUID",
                                        "VOROrientation", "VORDeviceMake", "VORDeviceModel", "VORMetaTags",
                                        "VORPhotoUUID"}));
    EXPECT_EQ(description->at("VORCaptureTime"), "2021_03_04_10_11_12_333");
    EXPECT_EQ(description->at("VORCompassHeading"), SEQUENCE.at("VORCompassHeading"));
    EXPECT_EQ(description->at("VORMetaTags"), IMPORT_META.at("VORMetaTags"));
    EXPECT_TRUE(is_uuid4(description->at("VORPhotoUUID").get<std::string>())) << description->at("VORPhotoUUID");

    const auto again = get_final_vorlane_image_description(dir / "logs/IMG_1", "IMG_1.jpg");
    ASSERT_TRUE(again);
    EXPECT_NE(again->at("VORPhotoUUID"), description->at("VORPhotoUUID"));
}

TEST(InsertVORJsonTest, RequiredStepsDecideWhetherThereIsADescription) {
    // A failure marker counts even when an older property file is still there.
    const auto fail = [](const std::string& root, const char* process) {
        create_empty_file(root + "/" + process + "_failed");
    };
    const auto remove = [](const std::string& root, const char* process) {
        std::filesystem::remove(root + "/" + process + ".json");
    };
    const auto damage = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "{\"VORLatitude\": ");
    };
    const auto array = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "[1, 2]");
    };
    const auto empty = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "{}");
    };
    using Change = std::function<void(const std::string&, const char*)>;
    const struct {
        Change change;
        const char* process;
        bool described;
        std::string warning;
        const char* lacks;  // a member the description must not have
    } cases[] = {
        {fail, USER_PROCESS, false, "Warning, required user_process failed for image IMG_1.jpg\n", nullptr},
        {fail, GEOTAG_PROCESS, false, "Warning, required geotag_process failed for image IMG_1.jpg\n", nullptr},
        {fail, SEQUENCE_PROCESS, false, "Warning, required sequence_process failed for image IMG_1.jpg\n",
         nullptr},
        {fail, UPLOAD_PARAMS_PROCESS, false,
         "Warning, required upload_params_process failed for image IMG_1.jpg\n", nullptr},
        {remove, UPLOAD_PARAMS_PROCESS, true, "", nullptr},
        {fail, IMPORT_META_DATA_PROCESS, true, "", "VORDeviceMake"},
        {remove, IMPORT_META_DATA_PROCESS, true, "", "VOROrientation"},
        {damage, IMPORT_META_DATA_PROCESS, true, "", "VORMetaTags"},
        {remove, SEQUENCE_PROCESS, false,
         "required sequence_process did not result in a valid json file for image IMG_1.jpg\n", nullptr},
        {damage, USER_PROCESS, false,
         "required user_process did not result in a valid json file for image IMG_1.jpg\n", nullptr},
        {array, GEOTAG_PROCESS, false,
         "required geotag_process did not result in a valid json file for image IMG_1.jpg\n", nullptr},
        {empty, GEOTAG_PROCESS, false,
         "required geotag_process did not result in a valid json file for image IMG_1.jpg\n", nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string root = dir / "logs/IMG_1";
        write_records(root);
        c.change(root, c.process);
        SCOPED_TRACE(std::string(c.process) + (c.described ? " still described" : " not described"));
        test::capture_stderr();
        const auto description = get_final_vorlane_image_description(root, "IMG_1.jpg");
        EXPECT_EQ(test::captured_stderr(), c.warning);
        ASSERT_EQ(description.has_value(), c.described);
        if (c.described) {
            for (const char* key :
                 {"key", "sequence_uuid", "user_key", "user_name", "organization_key", "private"})
                EXPECT_FALSE(description->contains(key)) << key;
            EXPECT_TRUE(description->contains("VORSequenceUUID"));
            if (c.lacks) {
                EXPECT_FALSE(description->contains(c.lacks));
            }
        }
    }
}

TEST(InsertVORJsonTest, OverwritesOnlyWhatTheSwitchesAskFor) {
    TempDir dir;
    const std::string image = dir / "IMG_1.jpg";
    test::ImageBuilder().capture_time("2019:07:14 08:03:11").orientation(1).write(image);
    const std::string before = test::read_text_file(image);

    Json description = GEOTAG;
    overwrite_exif_tags(image, description, {});
    EXPECT_EQ(test::read_text_file(image), before);  // opened, never written

    // No VOROrientation: the image is written, its orientation stays.
    ExifOverwrites orientation;
    orientation.overwrite_EXIF_orientation_tag = true;
    overwrite_exif_tags(image, description, orientation);
    EXPECT_EQ(ExifRead(image).extract_orientation(), 1);

    description["VOROrientation"] = 3;
    ExifOverwrites all;
    all.overwrite_all_EXIF_tags = true;
    overwrite_exif_tags(image, description, all);
    const ExifRead exif(image);
    EXPECT_EQ(exif.extract_orientation(), 3);
    EXPECT_EQ(exif.extract_capture_time(), DateTime(2021, 3, 4, 10, 11, 12, 0));
    EXPECT_EQ(exif.extract_direction(), 10.0);
    EXPECT_EQ(exif.extract_lon_lat(), std::make_pair(std::optional(8.25), std::optional(47.5)));

    description.erase("VORCompassHeading");
    ExifOverwrites direction;
    direction.overwrite_EXIF_direction_tag = true;
    EXPECT_THROW(overwrite_exif_tags(image, description, direction), std::exception);
    write_text_file(dir / "broken.jpg", "not an image");
    EXPECT_THROW(overwrite_exif_tags(dir / "broken.jpg", description, {}), ExifError);
}

TEST(InsertVORJsonTest, MissingFoldersStopTheRunWithTheirMessage) {
    TempDir dir;
    const struct {
        std::string import_path;
        std::optional<std::string> video_import_path;
        std::string out;
    } cases[] = {
        {dir / "missing", std::nullopt,
         "Error, import directory " + dir / "missing" + " does not exist, exiting...\n"},
        {dir.path(), dir / "videos", "Error, video path " + dir / "videos" + " does not exist, exiting...\n"},
        // An existing video folder: the step works on the frames folder, which is not there yet.
        {dir.path(), dir.path(),
         "Error, import directory " + dir / "vorlane_sampled_video_frames" + " does not exist, exiting...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        InsertVORJsonArgs args;
        args.import_path = c.import_path;
        args.video_import_path = c.video_import_path;
        test::capture_stdout();
        EXPECT_THROW(insert_VORJson(args), RunStopped);
        EXPECT_EQ(test::captured_stdout(), c.out);
    }
}

TEST(InsertVORJsonTest, VideoImportPathWorksOnTheSampledFrames) {
    TempDir dir;
    const std::string frame = dir / "vorlane_sampled_video_frames/clip/clip_000001.jpg";
    write_text_file(frame, test::tiny_jpeg());
    write_records(log_rootpath(frame));
    write_text_file(dir / "other.jpg", test::tiny_jpeg());
    write_records(log_rootpath(dir / "other.jpg"));

    test::capture_stdout();
    InsertVORJsonArgs args;
    args.video_import_path = dir.path();
    insert_VORJson(args);
    const std::string out = test::captured_stdout();
    EXPECT_NE(out.find("Running vorlane_image_description for 1 images, skipping 0 images."), std::string::npos)
        << out;
    EXPECT_TRUE(process_status(frame, IMAGE_DESCRIPTION_PROCESS, "success"));
    EXPECT_FALSE(test::has_log_file(dir / "other.jpg", "vorlane_image_description_success"));
}

}  // namespace
}  // namespace vorlane
