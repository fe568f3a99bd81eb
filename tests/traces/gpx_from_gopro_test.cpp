/*
 * Runs gpx_from_gopro on copies of sample videos and reads the written GPX back, so that writer
 * and reader are checked together against the points in synthetic_gpmd.json. Inputs without
 * telemetry must throw with an exact message.
 */
#include "traces/gpx_from_gopro.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"
#include "traces/gpx.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;

using test::VIDEO_DATA;

// The output files go beside the video, so each test works on a copy in its own folder.
std::string copy_in(const test::TempDir& dir, const std::string& name) {
    fs::copy_file(VIDEO_DATA + name, dir / name);
    return dir / name;
}

void expect_synthetic_points(const std::vector<GeotagPoint>& points) {
    const Json expected = Json::parse(read_file(VIDEO_DATA + "synthetic_gpmd.json"))["points"];
    // A failed ASSERT leaves just this function, not the calling test. The sizes must agree
    // because expected is indexed by the position in points.
    ASSERT_EQ(points.size(), expected.size());
    for (size_t i = 0; i < points.size(); ++i) {
        SCOPED_TRACE(i);
        // The GPX file holds milliseconds.
        EXPECT_EQ(points[i].time.strftime("%Y-%m-%d %H:%M:%S.%f").substr(0, 23),
                  expected[i]["time"].get<std::string>().substr(0, 23));
        EXPECT_NEAR(points[i].lat, expected[i]["lat"].get<double>(), 1e-12);
        EXPECT_NEAR(points[i].lon, expected[i]["lon"].get<double>(), 1e-12);
        // The GPX writer puts 0 where an elevation is missing, so a point read back from its file
        // has a value to dereference.
        EXPECT_NEAR(*points[i].ele, expected[i]["ele"].get<double>(), 1e-9);
    }
}

TEST(GpxFromGoproTest, WritesTheTelemetryTrackBesideTheVideo) {
    test::TempDir dir;
    const std::string video = copy_in(dir, "synthetic_gpmd.mp4");
    EXPECT_EQ(gpx_from_gopro(video), dir / "synthetic_gpmd.gpx");
    EXPECT_EQ(fs::file_size(dir / "synthetic_gpmd.bin"), 3740u);
    expect_synthetic_points(get_lat_lon_time_from_gpx(dir / "synthetic_gpmd.gpx", false));
}

TEST(GpxFromGoproTest, TheLastOfTwoTelemetryTracksCounts) {
    test::TempDir dir;
    const std::string video = copy_in(dir, "gopro_two_tracks.mp4");
    // The expected points are those of the single-track video, so points of the first track must
    // not be mixed in.
    expect_synthetic_points(get_lat_lon_time_from_gpx(gpx_from_gopro(video), false));
}

TEST(GpxFromGoproTest, VideosWithoutTelemetry) {
    test::TempDir dir;
    const std::string clip = copy_in(dir, "clip10.mp4");
    fs::copy_file(test::test_data_dir() + "/exif/GoPro.jpg", dir / "photo.jpg");
    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {clip, "No GoPro metadata track found - was GPS turned on?"},
        {dir / "photo.jpg", "File must be an mp4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            gpx_from_gopro(c.path);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
    // The failed clip must leave neither output file; both take their name from the video, as
    // clip10.mp4 would give clip10.gpx and clip10.bin.
    EXPECT_FALSE(fs::exists(dir / "clip10.gpx"));
    EXPECT_FALSE(fs::exists(dir / "clip10.bin"));
}

}  // namespace
}  // namespace vorlane
