/*
 * Covers two steps of geotagging from a GPS trace: spreading whole-second EXIF times over a series
 * shot at a fixed interval, and computing an image's record from the trace at its capture time.
 * The first works on image files built in a temporary folder, the second on trace points held in
 * memory. Both report trouble on standard output, so that output is captured around the calls and
 * compared along with the results.
 */
#include "steps/geotag_from_trace.hpp"

#include <gtest/gtest.h>

#include "support/image_builder.hpp"
#include "support/stdout_capture.hpp"
#include "support/temp_dir.hpp"

namespace vorlane {
namespace {

using test::ImageBuilder;
using test::TempDir;

std::string text_of(const std::optional<DateTime>& t) { return t ? t->str() : "absent"; }

// Images named 0.jpg, 1.jpg, ... with the given DateTimeOriginal texts ("" for an image without EXIF).
std::vector<std::string> images_with_times(const TempDir& dir, const std::vector<std::string>& times) {
    std::vector<std::string> images;
    for (const std::string& time : times) {
        // The name is built before push_back runs, so the size is still the index of the new image
        // and the first one is 0.jpg.
        images.push_back(dir / (std::to_string(images.size()) + ".jpg"));
        ImageBuilder builder;
        if (!time.empty()) builder.capture_time(time);
        builder.write(images.back());
    }
    return images;
}

// An EXIF time t for image i allows the series to start from t - i * interval up to, but not
// including, one second later. In the half-second series the seconds 0, 0, 1, 1 allow starts in
// [0, 1) and [-0.5, 0.5); they share [0, 0.5), whose middle is 0.25. With 0.000001 the shared
// window is 999999 microseconds long, and its middle 499999.5 rounds to the even 500000. An
// interval of 2.0 leaves no shared start, so there is no estimate.
TEST(GeotagFromTraceTest, SubSecondEstimateTakesTheMiddleOfTheWindowAllImagesAllow) {
    const struct {
        const char* name;
        std::vector<std::string> times;
        double interval;
        std::vector<std::string> expected;  // empty with `absent`
        bool absent = false;
    } cases[] = {
        {"half-second series",
         {"2021:05:06 10:00:00", "2021:05:06 10:00:00", "2021:05:06 10:00:01", "2021:05:06 10:00:01"},
         0.5,
         {"2021-05-06 10:00:00.250000", "2021-05-06 10:00:00.750000", "2021-05-06 10:00:01.250000",
          "2021-05-06 10:00:01.750000"}},
        {"window of an odd number of microseconds, half rounded to even",
         {"2021:05:06 10:00:00", "2021:05:06 10:00:00"},
         0.000001,
         {"2021-05-06 10:00:00.500000", "2021-05-06 10:00:00.500001"}},
        {"interval longer than the times allow", {"2021:05:06 10:00:00", "2021:05:06 10:00:00"}, 2.0, {}, true},
        {"an interval beyond the calendar", {"2021:05:06 10:00:00", "2021:05:06 10:00:00"}, 1e300, {}, true},
        {"an image without time spoils the estimate", {"2021:05:06 10:00:00", ""}, 0.5, {}, true},
        {"no interval: the EXIF times as they are, absent where missing",
         {"2021:05:06 10:00:00", "", "2021:05:06 09:00:00"},
         0.0,
         {"2021-05-06 10:00:00", "absent", "2021-05-06 09:00:00"}},
        {"no images", {}, 0.5, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto images = images_with_times(dir, c.times);
        // The outer optional tells whether there is an estimate at all, the inner one whether a
        // single image has a time. An empty image list therefore gives an empty vector, not an
        // absent result.
        std::optional<std::vector<std::optional<DateTime>>> result;
        test::capture_stdout();
        result = estimate_sub_second_time(images, c.interval);
        const std::string out = test::captured_stdout();
        // Cases without an estimate skip the output check; the message for an interval that does
        // not fit is compared after the loop.
        if (c.absent) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        std::vector<std::string> texts;
        for (const auto& t : *result) texts.push_back(text_of(t));
        EXPECT_EQ(texts, c.expected);
        EXPECT_EQ(out, "");
    }

    TempDir dir;
    const auto images = images_with_times(dir, {"2021:05:06 10:00:00", "2021:05:06 10:00:00"});
    test::capture_stdout();
    estimate_sub_second_time(images, 2.0);
    EXPECT_EQ(test::captured_stdout(), "Interval not compatible with EXIF times\n");
}

TEST(GeotagFromTraceTest, TraceRecordAtTheShiftedTime) {
    // The trace runs due north, gaining 0.1 degrees and 100 m in 10 s, so each second adds 0.01
    // degrees and 10 m.
    const std::vector<GeotagPoint> trace = {
        {DateTime(2021, 5, 6, 12, 0, 0), 47.0, 8.0, 400.0},
        {DateTime(2021, 5, 6, 12, 0, 10), 47.1, 8.0, 500.0},
    };
    // The offset is subtracted from the capture time: 12:00:07 with a clock 5 s ahead becomes
    // 12:00:02, which gives 47.02 and 420 m. The angle is added to the heading and wrapped, so 0 -
    // 90 becomes 270. The first point itself already counts as outside the trace, by 0.0 s. Half a
    // second outside is still extrapolated, to about 46.995 and 395 m, but 1.5 s gives an empty
    // record.
    const struct {
        const char* name;
        DateTime capture_time;
        double offset_time;
        double offset_angle;
        const char* record;  // compact JSON, "{}" for none
        const char* output;
    } cases[] = {
        {"inside, heading north is 0 and left out", DateTime(2021, 5, 6, 12, 0, 5), 0, 0,
         R"({"VORLatitude":47.05,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_12_00_05_000","VORAltitude":450.0})",
         ""},
        {"camera facing backwards", DateTime(2021, 5, 6, 12, 0, 5), 0, 180,
         R"({"VORLatitude":47.05,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_12_00_05_000","VORAltitude":450.0,)"
         R"("VORCompassHeading":{"TrueHeading":180.0,"MagneticHeading":180.0}})",
         ""},
        {"camera clock 5 s ahead", DateTime(2021, 5, 6, 12, 0, 7), 5, -90,
         R"({"VORLatitude":47.02,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_12_00_02_000","VORAltitude":420.0,)"
         R"("VORCompassHeading":{"TrueHeading":270.0,"MagneticHeading":270.0}})",
         ""},
        {"exactly the first point", DateTime(2021, 5, 6, 12, 0, 0), 0, 0,
         R"({"VORLatitude":47.0,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_12_00_00_000","VORAltitude":400.0})",
         "time t not in scope of gpx file by 0.0 seconds, extrapolating...\n"},
        {"half a second before the trace", DateTime(2021, 5, 6, 11, 59, 59, 500000), 0, 0,
         R"({"VORLatitude":46.995000000000005,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_11_59_59_500","VORAltitude":395.0})",
         "time t not in scope of gpx file by 0.5 seconds, extrapolating...\n"},
        {"1.5 s after the trace", DateTime(2021, 5, 6, 12, 0, 11, 500000), 0, 0, "{}",
         "Warning, time t not in scope of gpx file by 1.5 seconds, interpolation of latitude and longitude "
         "failed "
         "for image x.jpg\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::capture_stdout();
        // The angle goes before the time here, the reverse of the table; both are doubles, so a
        // swap would compile.
        const Json record = get_geotag_properties_from_gps_trace("x.jpg", c.capture_time, trace, c.offset_angle,
                                                                 c.offset_time, false);
        const std::string out = test::captured_stdout();
        // Comparing the text also fixes the order of the members and the digits of each number.
        EXPECT_EQ(json_compact_text(record), c.record);
        EXPECT_EQ(out, c.output);
    }
}

TEST(GeotagFromTraceTest, TraceRecordWithoutElevationOrHeadingSaysSoWhenVerbose) {
    // Two equal positions leave no direction of travel, and neither point has an elevation, so
    // both members are left out. The verbose flag, the last argument below, is what makes the step
    // say so.
    const std::vector<GeotagPoint> stationary = {
        {DateTime(2021, 5, 6, 12, 0, 0), 47.0, 8.0, std::nullopt},
        {DateTime(2021, 5, 6, 12, 0, 10), 47.0, 8.0, std::nullopt},
    };
    test::capture_stdout();
    const Json record =
        get_geotag_properties_from_gps_trace("x.jpg", DateTime(2021, 5, 6, 12, 0, 3), stationary, 0, 0, true);
    const std::string out = test::captured_stdout();
    EXPECT_EQ(json_compact_text(record),
              R"({"VORLatitude":47.0,"VORLongitude":8.0,"VORCaptureTime":"2021_05_06_12_00_03_000"})");
    EXPECT_EQ(out, "Warning, image altitude tag not set.\nWarning, image direction tag not set.\n");
}

}  // namespace
}  // namespace vorlane
