/*
 * Checks that the mapping file is named after the import folder and placed next to it, however the
 * folder path is spelled.
 */
#include "steps/local_mapping.hpp"

#include <gtest/gtest.h>

namespace vorlane {
namespace {

TEST(LocalMappingTest, LocalMappingFileLiesBesideTheImportFolder) {
    EXPECT_EQ(local_mapping_path("/photos/trip"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
    // Without dropping the final slash, the file would land inside the folder.
    EXPECT_EQ(local_mapping_path("/photos/trip/"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
    EXPECT_EQ(local_mapping_path("/photos/./trip"), "/photos/trip_vorlane_image_uuid_to_local_path_mapping.csv");
}

}  // namespace
}  // namespace vorlane
