/*
 * Checks how images with EXIF data become a GPX track, down to the exact text of the file. The
 * tests work in a fresh TempDir and pass a list of image paths with an output base that gets .gpx
 * appended. get_points_from_exif is also called by itself, which shows that it keeps the order of
 * the images, while gpx_from_exif sorts by time before it writes.
 */
#include "traces/gpx_from_exif.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/file_io.hpp"
#include "base/json_format.hpp"
#include "log_store/processing.hpp"
#include "support/image_builder.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_paths.hpp"

namespace vorlane {
namespace {

namespace fs = std::filesystem;
using test::ImageBuilder;
using test::read_text_file;
using test::TempDir;

using test::EXIF_DATA;

const std::string EMPTY_GPX = "<gpx>\n<trk>\n<name>Vorlane GPX</name>\n<trkseg>\n</trkseg>\n</trk>\n</gpx>\n";

TEST(GpxFromExifTest, RealCameraImagesGiveTheExpectedFileAndTheirCaptureTimes) {
    TempDir dir;
    fs::create_directory(dir / "exif");
    // The images are copied because the track is written beside the folder given as base: dir/exif
    // gives dir/exif.gpx.
    for (const auto& entry : fs::directory_iterator(EXIF_DATA))
        fs::copy_file(entry.path(), dir / ("exif/" + entry.path().filename().string()));
    const std::vector<std::string> images = get_total_file_list(dir / "exif", false);

    std::vector<std::optional<DateTime>> capture_times;
    const std::string gpx = gpx_from_exif(images, dir / "exif", false, &capture_times);
    EXPECT_EQ(gpx, dir / "exif.gpx");
    EXPECT_EQ(read_text_file(gpx), read_file(EXIF_DATA + "gpx_from_exif.expected.gpx"));

    const Json expected = Json::parse(read_file(EXIF_DATA + "expected.json"));
    // capture_times runs parallel to images and has an entry for images without a time too, so a
    // position in one serves as index in the other.
    ASSERT_EQ(capture_times.size(), images.size());
    for (const Json& file : expected["files"]) {
        const std::string name = file["file"].get<std::string>();
        SCOPED_TRACE(name);
        const auto at = std::find(images.begin(), images.end(), dir / ("exif/" + name));
        ASSERT_NE(at, images.end());
        const auto& time = capture_times[static_cast<size_t>(at - images.begin())];
        const Json& want = file["capture_time"];
        // A value that is not a string, or the word error, stands for an image whose entry must
        // stay empty.
        if (want.is_string() && want != "error")
            EXPECT_EQ(time ? time->strftime("%Y-%m-%dT%H:%M:%S.%f") : "absent", want.get<std::string>());
        else
            EXPECT_FALSE(time.has_value());
    }
}

TEST(GpxFromExifTest, OnlyImagesWithPositionAndTimeBecomePointsSortedStablyByTime) {
    TempDir dir;
    // a.jpg and e.jpg share 10:00:05, so a stable sort keeps a before e, and f at 10:00:02 goes in
    // front of both. b has no position, c has no time and d is no image.
    ImageBuilder().capture_time("2021:05:06 10:00:05").position(47.5, 8.5).altitude(410.25).write(dir / "a.jpg");
    ImageBuilder().capture_time("2021:05:06 10:00:01").write(dir / "b.jpg");
    ImageBuilder().position(47.0, 8.0).write(dir / "c.jpg");
    test::write_text_file(dir / "d.jpg", "broken");
    ImageBuilder().capture_time("2021:05:06 10:00:05").position(47.25, 8.25).write(dir / "e.jpg");
    ImageBuilder().capture_time("2021:05:06 10:00:02").position(47.75, 8.75).write(dir / "f.jpg");
    const std::vector<std::string> images = {dir / "a.jpg", dir / "b.jpg", dir / "c.jpg",
                                             dir / "d.jpg", dir / "e.jpg", dir / "f.jpg"};

    std::vector<GeotagPoint> points;
    test::capture_stdout();
    points = get_points_from_exif(images, true);
    const std::string out = test::captured_stdout();
    ASSERT_EQ(points.size(), 3u);
    // The points still follow the image list here, as a, e, f. Sorted by time, f would come first,
    // and it has no altitude.
    EXPECT_EQ(points[0].ele, 410.25);
    EXPECT_FALSE(points[1].ele.has_value());
    EXPECT_EQ(out, "Warning, EXIF could not be read for image " + dir / "d.jpg" + ".\n");

    fs::create_directory(dir / "trip");
    EXPECT_EQ(gpx_from_exif(images, dir / "trip/", false), dir / "trip/.gpx")
        << "a trailing separator puts the file inside the folder";
    // An image without altitude gets the elevation 0 in the file.
    EXPECT_EQ(read_text_file(dir / "trip/.gpx"),
              "<gpx>\n<trk>\n<name>Vorlane GPX</name>\n<trkseg>\n"
              "<trkpt lat=\"47.75\" lon=\"8.75\">\n<ele>0</ele>\n<time>2021-05-06T10:00:02.000</time>\n</trkpt>\n"
              "<trkpt lat=\"47.5\" "
              "lon=\"8.5\">\n<ele>410.25</ele>\n<time>2021-05-06T10:00:05.000</time>\n</trkpt>\n"
              "<trkpt lat=\"47.25\" lon=\"8.25\">\n<ele>0</ele>\n<time>2021-05-06T10:00:05.000</time>\n</trkpt>\n"
              "</trkseg>\n</trk>\n</gpx>\n");

    // Neither image has both position and time, yet a file is written, with an empty segment.
    gpx_from_exif({dir / "b.jpg", dir / "c.jpg"}, dir / "none", false);
    EXPECT_EQ(read_text_file(dir / "none.gpx"), EMPTY_GPX);
}

TEST(GpxFromExifTest, UnwritableFileIsAnError) {
    TempDir dir;
    // Even an empty image list leads to a write, so the missing folder shows as an exception.
    EXPECT_THROW(gpx_from_exif({}, dir / "missing/folder", false), std::runtime_error);
}

}  // namespace
}  // namespace vorlane
