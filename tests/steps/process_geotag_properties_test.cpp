/*
 * Checks how EXIF data of an image becomes a geotag record, and how the whole step finds its
 * images when given a video path. The first test calls the per-image function directly and
 * compares both the record and the printed text. The second builds up the folders stage by stage,
 * so that each call gets one step further than the last.
 */
#include "steps/process_geotag_properties.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/error.hpp"
#include "support/image_builder.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::ImageBuilder;
using test::TempDir;

// The heading is the image direction plus the offset, brought into the range from 0 up to 360: 350
// + 20 gives 10, and -90 without a direction tag gives 270. A missing altitude is recorded as 0
// and a missing subsecond as 000. Position and capture time are required, so without either of
// them the record stays empty.
TEST(ProcessGeotagPropertiesTest, ExifRecordOfOneImage) {
    TempDir dir;
    ImageBuilder()
        .capture_time("2021:05:06 10:11:12")
        .subsec("345")
        .position(47.5, -8.25)
        .altitude(-12.5)
        .direction(350)
        .write(dir / "full.jpg");
    ImageBuilder().capture_time("2021:05:06 10:11:12").position(47.5, 8.25).write(dir / "bare.jpg");
    ImageBuilder().capture_time("2021:05:06 10:11:12").write(dir / "no_position.jpg");
    // A date made of blanks and colons counts as no capture time. The position is present, so the
    // error can only be about the time.
    ImageBuilder()
        .position(47.5, 8.25)
        .tag("Exif.Photo.DateTimeOriginal", "    :  :     :  :  ")
        .write(dir / "blank_time.jpg");
    // Tags that are present but unusable differ from absent ones: altitude and heading are left
    // out of the record instead of falling back to 0 and the offset.
    ImageBuilder()
        .capture_time("2021:05:06 10:11:12")
        .position(47.5, 8.25)
        .tag("Exif.GPSInfo.GPSAltitudeRef", "7", "Byte")
        .tag("Exif.GPSInfo.GPSAltitude", "10/1")
        .tag("Exif.GPSInfo.GPSImgDirection", "12", "Ascii")
        .write(dir / "odd_tags.jpg");
    // An unreadable image must give an empty record and a message, not an exception that would end
    // a run over many images.
    test::write_text_file(dir / "broken.jpg", "not a JPEG");

    const struct {
        const char* image;
        double offset_angle;
        bool verbose;
        const char* record;
        const char* output;
    } cases[] = {
        {"full.jpg", 20, false,
         R"({"VORLatitude":47.5,"VORLongitude":-8.25,"VORCaptureTime":"2021_05_06_10_11_12_345","VORAltitude":-12.5,)"
         R"("VORCompassHeading":{"TrueHeading":10.0,"MagneticHeading":10.0}})",
         ""},
        {"bare.jpg", 90, false,
         R"({"VORLatitude":47.5,"VORLongitude":8.25,"VORCaptureTime":"2021_05_06_10_11_12_000","VORAltitude":0,)"
         R"("VORCompassHeading":{"TrueHeading":90.0,"MagneticHeading":90.0}})",
         ""},
        {"bare.jpg", -90, false,
         R"({"VORLatitude":47.5,"VORLongitude":8.25,"VORCaptureTime":"2021_05_06_10_11_12_000","VORAltitude":0,)"
         R"("VORCompassHeading":{"TrueHeading":270.0,"MagneticHeading":270.0}})",
         ""},
        {"odd_tags.jpg", 0, true,
         R"({"VORLatitude":47.5,"VORLongitude":8.25,"VORCaptureTime":"2021_05_06_10_11_12_000"})",
         "Warning, image altitude tag not in EXIF.\nWarning, image direction tag not in EXIF.\n"},
        {"no_position.jpg", 0, false, "{}",
         "Error, {dir}/no_position.jpg image latitude or longitude tag not in EXIF. Geotagging process "
         "failed for "
         "this image, since this is required information.\n"},
        {"blank_time.jpg", 0, false, "{}",
         "Error, {dir}/blank_time.jpg image capture time tag not in EXIF. Geotagging process failed for this "
         "image, "
         "since this is required information.\n"},
        {"broken.jpg", 0, false, "{}",
         "Error, EXIF could not be read for image {dir}/broken.jpg, geotagging process failed for this image "
         "since "
         "gps/time properties not read.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.image);
        test::capture_stdout();
        const Json record = get_geotag_properties_from_exif(dir / c.image, c.offset_angle, c.verbose);
        const std::string out = test::captured_stdout();
        // Comparing text instead of values also checks the order of the members and the number
        // form, such as 0 against 10.0.
        EXPECT_EQ(json_compact_text(record), c.record);
        std::string expected_output = c.output;
        // The temporary folder is known only at run time, so the 5 characters of {dir} are
        // replaced here. Cases without the marker are left as they are.
        if (const size_t at = expected_output.find("{dir}"); at != std::string::npos)
            expected_output.replace(at, 5, dir.path());
        EXPECT_EQ(out, expected_output);
    }
}

TEST(ProcessGeotagPropertiesTest, VideoImportPathSwitchesToTheSamplingRoot) {
    TempDir dir;
    ProcessGeotagPropertiesArgs args;
    args.video_import_path = dir / "no_videos";
    test::capture_stdout();
    EXPECT_THROW(process_geotag_properties(args), RunStopped);
    EXPECT_EQ(test::captured_stdout(), "Error, video path " + dir / "no_videos" + " does not exist, exiting...\n");

    // Now the video folder exists but holds no sampled frames, so the error names the frames
    // folder below it.
    std::filesystem::create_directories(dir / "videos");
    args.video_import_path = dir / "videos";
    try {
        process_geotag_properties(args);
        // Reached only if nothing was thrown; without it a silent success would pass.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(error.what(), "Error, import directory " + dir / "videos/vorlane_sampled_video_frames" +
                                    " does not exist, exiting...");
    }

    // With a frame in place the same arguments succeed, and the record lands in the log folder
    // beside that frame.
    std::filesystem::create_directories(dir / "videos/vorlane_sampled_video_frames/v");
    ImageBuilder()
        .capture_time("2021:05:06 10:00:00")
        .position(47, 8)
        .write(dir / "videos/vorlane_sampled_video_frames/v/v_000001.jpg");
    test::capture_stdout();
    process_geotag_properties(args);
    const std::string out = test::captured_stdout();
    EXPECT_TRUE(test::file_exists(
        dir / "videos/vorlane_sampled_video_frames/v/.vorlane/logs/v_000001/geotag_process.json"))
        << out;
}

}  // namespace
}  // namespace vorlane
