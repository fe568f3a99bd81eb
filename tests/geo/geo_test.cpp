/*
 * Checks the geometry functions on bare coordinates and the interpolation of a position in a GPS
 * trace. The first tests compare earth-centred coordinates, distances, speeds and bearings with
 * numbers that can be worked out by hand. The interpolation tests share one short trace and ask
 * for positions inside it, at its ends and beyond them. Extrapolation prints a notice, so those
 * tests capture standard output around the call and treat the text as part of the result.
 */
#include "geo/geo.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "support/stdout_capture.hpp"

namespace vorlane {
namespace {

// At latitude 0 and longitude 0 the x axis passes through the point, so x is the equatorial radius
// itself. The sines and cosines of 0 are exact, which allows exact comparison. The other two
// points need a tolerance, because 90 degrees has no exact value in radians.
TEST(GeoTest, EcefOfEquatorAndPole) {
    const Ecef origin = ecef_from_lla(0, 0, 0);
    EXPECT_EQ(origin.x, 6378137.0);
    EXPECT_EQ(origin.y, 0.0);
    EXPECT_EQ(origin.z, 0.0);
    EXPECT_NEAR(ecef_from_lla(90, 0, 0).z, 6356752.314245, 1e-6);
    EXPECT_NEAR(ecef_from_lla(0, 90, 100).y, 6378237.0, 1e-6);  // altitude adds along the normal
}

// The distance is the straight line between two points, not the arc. One degree along the equator
// is an arc of about 111319.5 m and a chord of about 111318 m. A degree of latitude there is
// shorter, near 110573 m, because the ellipsoid curves more tightly along the meridian.
TEST(GeoTest, DistancesAreChordsOnTheEllipsoid) {
    const double d = gps_distance(42.1, -11.1, 42.2, -11.3);
    EXPECT_GT(d, 19000);
    EXPECT_LT(d, 20000);
    EXPECT_NEAR(d, 19916, 5);
    EXPECT_NEAR(gps_distance(0, 0, 0, 1), 111318, 2);
    EXPECT_NEAR(gps_distance(0, 0, 1, 0), 110573, 2);
    EXPECT_EQ(gps_distance(47.3, 8.5, 47.3, 8.5), 0.0);
    EXPECT_DOUBLE_EQ(gps_distance(42.1, -11.1, 42.2, -11.3), gps_distance(42.2, -11.3, 42.1, -11.1));
}

// The result is the largest distance of a point from the first one, neither the length of the path
// nor the distance to the last point. The track visits longitudes 0, 2 and 1, so the middle point
// decides. A single point gives 0, and an empty track has no start and throws.
TEST(GeoTest, MaxDistanceFromStart) {
    const DateTime t(2021, 1, 1);
    EXPECT_EQ(get_max_distance_from_start({{t, 47.0, 8.0, {}}}), 0.0);
    const std::vector<GeotagPoint> track = {{t, 0, 0, {}}, {t, 0, 2, {}}, {t, 0, 1, {}}};
    EXPECT_DOUBLE_EQ(get_max_distance_from_start(track), gps_distance(0, 0, 0, 2));
    EXPECT_THROW(get_max_distance_from_start({}), std::invalid_argument);
}

// Each speed is a distance divided by its time: 10 / 0.5 = 20 for the zero time and 10 / 2 = 5.
// With three distances and one time only the first pair gives a speed.
TEST(GeoTest, SpeedTreatsZeroTimeAsHalfASecond) {
    EXPECT_EQ(gps_speed({10, 10}, {0, 2}), (std::vector<double>{20.0, 5.0}));
    EXPECT_EQ(gps_speed({10, 10, 10}, {1}), (std::vector<double>{10.0}));
}

TEST(GeoTest, BearingsAndTheirDifferences) {
    const struct {
        double lat1, lon1, lat2, lon2, bearing;
    } cases[] = {
        {0, 0, 0, 1, 90.0},      {0, 0, 1, 0, 0.0},        {0, 0, 0, -1, 270.0},        {0, 0, -1, 0, 180.0},
        {0, 179, 0, -179, 90.0}, {0, -179, 0, 179, 270.0}, {47.3, 8.5, 47.3, 8.5, 0.0},
    };
    // The pairs around longitude 180 must take the short way: from 179 to -179 is two degrees
    // east, so 90 and not 270. Identical points have no direction and give 0. Westward results
    // must be wrapped into the range from 0 up to but not including 360.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lat1 << "," << c.lon1 << " -> " << c.lat2 << "," << c.lon2);
        const double bearing = compute_bearing(c.lat1, c.lon1, c.lat2, c.lon2);
        EXPECT_NEAR(bearing, c.bearing, 1e-9);
        EXPECT_GE(bearing, 0.0);
        EXPECT_LT(bearing, 360.0);
    }
    // The difference is the smaller angle between two directions, whichever comes first: 350 and
    // 10 differ by 340 one way round and by 360 - 340 = 20 the other.
    EXPECT_EQ(diff_bearing(350, 10), 20);
    EXPECT_EQ(diff_bearing(10, 350), 20);
    EXPECT_EQ(diff_bearing(0, 180), 180);
    EXPECT_EQ(diff_bearing(90, 100), 10);
}

// The trace runs due north for ten seconds, gaining 0.01 degrees of latitude and 10 m of elevation
// per second. The expected values below follow from these two rates.
class InterpolationTest : public testing::Test {
protected:
    const DateTime noon{2021, 6, 1, 12, 0, 0};
    std::vector<GeotagPoint> trace{{noon, 47.0, 8.0, 400.0}, {noon.plus_seconds(10), 47.1, 8.0, 500.0}};
};

TEST_F(InterpolationTest, InsideTheTrace) {
    test::capture_stdout();
    const InterpolatedPosition p = interpolate_lat_lon(trace, noon.plus_seconds(5));
    EXPECT_EQ(test::captured_stdout(), "");
    EXPECT_DOUBLE_EQ(p.lat, 47.05);
    EXPECT_EQ(p.lon, 8.0);  // equal longitudes are copied, not computed
    EXPECT_EQ(p.bearing, 0.0);
    ASSERT_TRUE(p.ele);
    EXPECT_DOUBLE_EQ(*p.ele, 450.0);
}

// Half a second past the end continues the last segment at its own rate: 47.1 + 0.5 * 0.01 =
// 47.105 degrees and 500 + 0.5 * 10 = 505 m. The comparison is exact, so reordering the arithmetic
// can change the last digits and fail here.
TEST_F(InterpolationTest, ExtrapolatesUpToMaxDtWithANotice) {
    test::capture_stdout();
    const InterpolatedPosition p = interpolate_lat_lon(trace, noon.plus_seconds(10.5), 1.0);
    EXPECT_EQ(test::captured_stdout(), "time t not in scope of gpx file by 0.5 seconds, extrapolating...\n");
    EXPECT_EQ(p.lat, 47.105000000000004);
    EXPECT_EQ(p.lon, 8.0);
    EXPECT_EQ(*p.ele, 505.0);

    // The limit is left at its default here, and the time lies before the first point, so the
    // first segment is continued backwards.
    test::capture_stdout();
    const InterpolatedPosition early = interpolate_lat_lon(trace, noon.plus_seconds(-0.25));
    EXPECT_EQ(test::captured_stdout(), "time t not in scope of gpx file by 0.25 seconds, extrapolating...\n");
    EXPECT_LT(early.lat, 47.0);
}

// A time equal to the first or last point counts as out of scope by 0.0 seconds, so the notice
// still appears. One capture spans both calls and collects both notices.
TEST_F(InterpolationTest, ExactEndsReturnThePointWithTheSegmentBearing) {
    test::capture_stdout();
    const InterpolatedPosition first = interpolate_lat_lon(trace, noon);
    const InterpolatedPosition last = interpolate_lat_lon(trace, noon.plus_seconds(10));
    EXPECT_EQ(test::captured_stdout(),
              "time t not in scope of gpx file by 0.0 seconds, extrapolating...\n"
              "time t not in scope of gpx file by 0.0 seconds, extrapolating...\n");
    EXPECT_EQ(first.lat, 47.0);
    EXPECT_EQ(*first.ele, 400.0);
    EXPECT_EQ(first.bearing, 0.0);
    EXPECT_EQ(last.lat, 47.1);
    EXPECT_EQ(*last.ele, 500.0);
}

TEST_F(InterpolationTest, Failures) {
    try {
        interpolate_lat_lon(trace, noon.plus_seconds(12));
        ADD_FAILURE() << "no error";
    } catch (const InterpolationError& error) {
        EXPECT_STREQ(error.what(), "time t not in scope of gpx file by 2.0 seconds");
    }
    EXPECT_THROW(interpolate_lat_lon(trace, noon.plus_seconds(-3)), InterpolationError);
    // One point has no segment to take a rate or bearing from, so even its own time is refused.
    EXPECT_THROW(interpolate_lat_lon({trace[0]}, noon), InterpolationError);
    EXPECT_THROW(interpolate_lat_lon({trace[0]}, noon.plus_seconds(100)), InterpolationError);

    // Two points at the same time span zero seconds, so no rate can be formed from them. What is
    // printed on the way to the error is captured and dropped.
    std::vector<GeotagPoint> same_time = {trace[0], trace[0]};
    test::capture_stdout();
    EXPECT_THROW(interpolate_lat_lon(same_time, noon.plus_seconds(-0.5)), InterpolationError);
    test::captured_stdout();

    // Elevation is needed at both ends of the segment or at neither. One missing value is an
    // error, while two missing values give a position without elevation.
    std::vector<GeotagPoint> missing_ele = trace;
    missing_ele[1].ele.reset();
    EXPECT_THROW(interpolate_lat_lon(missing_ele, noon.plus_seconds(5)), InterpolationError);
    missing_ele[0].ele.reset();
    EXPECT_FALSE(interpolate_lat_lon(missing_ele, noon.plus_seconds(5)).ele);
}

// Two points share the time of 10 seconds, and the later one in the list starts the segment:
// halfway from 47.1 to 47.2 is 47.15. Starting from 47.5 would give 47.35.
TEST_F(InterpolationTest, EqualTimesPickTheLastPointNotLaterThanT) {
    const std::vector<GeotagPoint> points = {{noon, 47.0, 8.0, {}},
                                             {noon.plus_seconds(10), 47.5, 8.0, {}},
                                             {noon.plus_seconds(10), 47.1, 8.0, {}},
                                             {noon.plus_seconds(20), 47.2, 8.0, {}}};
    EXPECT_DOUBLE_EQ(interpolate_lat_lon(points, noon.plus_seconds(15)).lat, 47.15);
}
}  // namespace
}  // namespace vorlane
