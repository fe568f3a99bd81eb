/*
 * Runs the EXIF overwrite step on one small image and reads the tags back after each change of
 * switches. The calls build on each other, since each works on the file and the description that
 * the previous steps left behind, so their order matters.
 */
#include "steps/exif_overwrites.hpp"

#include <exception>

#include <gtest/gtest.h>

#include "exif/exif_read.hpp"
#include "support/image_builder.hpp"
#include "support/step_records.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::GEOTAG;
using test::TempDir;
using test::write_text_file;

TEST(ExifOverwritesTest, OverwritesOnlyWhatTheSwitchesAskFor) {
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

    // The same description now has an orientation, so the change from 1 to 3 can only come from
    // this call.
    description["VOROrientation"] = 3;
    ExifOverwrites all;
    all.overwrite_all_EXIF_tags = true;
    overwrite_exif_tags(image, description, all);
    const ExifRead exif(image);
    EXPECT_EQ(exif.extract_orientation(), 3);
    EXPECT_EQ(exif.extract_capture_time(), DateTime(2021, 3, 4, 10, 11, 12, 0));
    EXPECT_EQ(exif.extract_direction(), 10.0);
    // The pair holds longitude first, then latitude.
    EXPECT_EQ(exif.extract_lon_lat(), std::make_pair(std::optional(8.25), std::optional(47.5)));

    description.erase("VORCompassHeading");
    ExifOverwrites direction;
    direction.overwrite_EXIF_direction_tag = true;
    // A direction that is asked for but missing throws, whereas the missing orientation above was
    // passed over.
    EXPECT_THROW(overwrite_exif_tags(image, description, direction), std::exception);
    write_text_file(dir / "broken.jpg", "not an image");
    // With no switch set the file is still parsed, so a broken image is reported even when nothing
    // would be written.
    EXPECT_THROW(overwrite_exif_tags(dir / "broken.jpg", description, {}), ExifError);
}

}  // namespace
}  // namespace vorlane
