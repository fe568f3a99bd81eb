/*
 * Tests how the records that earlier steps left in an image's log folder are merged into its final
 * description. Each test writes a full set of records to a temporary folder and calls the merge on
 * it; the second then spoils one record per case to see whether the merge goes on, goes on without
 * some members, or gives up with a warning. The warnings are read from standard error.
 */
#include "steps/image_description.hpp"

#include <cctype>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/file_io.hpp"
#include "log_store/processing.hpp"
#include "support/stdout_capture.hpp"
#include "support/step_records.hpp"
#include "support/temp_dir.hpp"
#include "support/uuid_text.hpp"

namespace vorlane {
namespace {

using test::GEOTAG;
using test::IMPORT_META;
using test::is_uuid4;
using test::SEQUENCE;
using test::TempDir;
using test::UPLOAD_PARAMS;
using test::USER;
using test::write_records;
using test::write_text_file;

// The canonical lower-case text of a random (version 4, RFC 4122 variant) UUID.
std::vector<std::string> keys_of(const Json& record) {
    // Keys come out in the order in which the record iterates, and the merge test relies on that
    // order.
    std::vector<std::string> out;
    for (const auto& [key, value] : record.items()) out.push_back(key);
    return out;
}

TEST(ImageDescriptionTest, MergesTheRecordsInOrderAndLaterValuesKeepTheFirstPosition) {
    TempDir dir;
    write_records(dir / "logs/IMG_1");
    const auto description = get_final_vorlane_image_description(dir / "logs/IMG_1", "IMG_1.jpg");
    ASSERT_TRUE(description);
    // VORCompassHeading stands among the geotag members, yet its value is compared with the
    // sequence record below: a later record replaces the value without moving the key.
    // VORPhotoUUID is added last.
    EXPECT_EQ(keys_of(*description),
              (std::vector<std::string>{"VORSettingsUsername", "VORSettingsUserKey", "VORLatitude", "VORLongitude",
                                        "VORCaptureTime", "VORAltitude", "VORCompassHeading", "VORSequenceUUID",
                                        "VOROrientation", "VORDeviceMake", "VORDeviceModel", "VORMetaTags",
                                        "VORPhotoUUID"}));
    EXPECT_EQ(description->at("VORCaptureTime"), "2021_03_04_10_11_12_333");
    EXPECT_EQ(description->at("VORCompassHeading"), SEQUENCE.at("VORCompassHeading"));
    EXPECT_EQ(description->at("VORMetaTags"), IMPORT_META.at("VORMetaTags"));
    EXPECT_TRUE(is_uuid4(description->at("VORPhotoUUID").get<std::string>())) << description->at("VORPhotoUUID");

    // Nothing in the folder has changed, but each call makes a new photo UUID, so two descriptions
    // of one image are never equal.
    const auto again = get_final_vorlane_image_description(dir / "logs/IMG_1", "IMG_1.jpg");
    ASSERT_TRUE(again);
    EXPECT_NE(again->at("VORPhotoUUID"), description->at("VORPhotoUUID"));
}

TEST(ImageDescriptionTest, RequiredStepsDecideWhetherThereIsADescription) {
    // A failure marker counts even when an older property file is still there.
    const auto fail = [](const std::string& root, const char* process) {
        create_empty_file(root + "/" + process + "_failed");
    };
    const auto remove = [](const std::string& root, const char* process) {
        std::filesystem::remove(root + "/" + process + ".json");
    };
    // The text breaks off after the colon, so it does not parse as JSON.
    const auto damage = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "{\"VORLatitude\": ");
    };
    // This is valid JSON but not an object, and it is refused like a file that does not parse.
    const auto array = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "[1, 2]");
    };
    // An object without members parses as well, yet for a required step it counts as no valid
    // result.
    const auto empty = [](const std::string& root, const char* process) {
        write_text_file(root + "/" + process + ".json", "{}");
    };
    using Change = std::function<void(const std::string&, const char*)>;
    // The user, geotag and sequence steps need a usable record and no failure marker. The upload
    // parameters may be missing, but a marker for them still blocks the description. The import
    // meta data is optional in every respect: a marker, a missing file or a damaged one only drops
    // its members, without a warning.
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
    // A new folder with a full set of records for each case makes sure that the one change is all
    // that differs.
    for (const auto& c : cases) {
        TempDir dir;
        const std::string root = dir / "logs/IMG_1";
        write_records(root);
        c.change(root, c.process);
        SCOPED_TRACE(std::string(c.process) + (c.described ? " still described" : " not described"));
        test::capture_stderr();
        const auto description = get_final_vorlane_image_description(root, "IMG_1.jpg");
        EXPECT_EQ(test::captured_stderr(), c.warning);
        // This has to be an ASSERT, because the checks below dereference the description; a
        // mismatch ends the whole test, including the cases still to come.
        ASSERT_EQ(description.has_value(), c.described);
        if (c.described) {
            // None of these unprefixed names may reach the description, whichever record was
            // changed.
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

}  // namespace
}  // namespace vorlane
