/*
 * Checks the rules that turn a list of images into sequences: where to cut, how to spread equal
 * capture times and which images count as duplicates. Limits are tested right at their edge, by
 * measuring a distance with gps_distance and moving the bound by one floating-point step. The
 * helpers place images on a line running north from 47 degrees at fixed times.
 */
#include "steps/sequence_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "geo/geo.hpp"
#include "support/stdout_capture.hpp"

namespace vorlane {
namespace {

// An arbitrary start; the tests use only the seconds that at() adds to it.
const DateTime T0(2021, 3, 4, 10, 0, 0);

DateTime at(double seconds) { return T0.plus_seconds(seconds); }

// Latitude offset of roughly `metres` north of 47 degrees; tests that need an exact distance measure it.
double north_of_47(double metres) { return 47.0 + metres / 111195.0; }

// The sequences together with the text printed while they were made, since the reason for a cut
// appears only in that text.
struct Split {
    std::vector<Sequence> sequences;
    std::string out;
};

// Two images: the second `gap` seconds after and `metres` north of the first.
Split split_two(double gap, double metres, const Number& cutoff_time, const Number& cutoff_distance) {
    test::capture_stdout();
    Split split;
    // Longitude and direction are the same for both images, so only the time gap and the distance
    // north can cause a cut. The last argument turns on the messages about cuts.
    split.sequences = split_sequences({at(0), at(gap)}, {47.0, north_of_47(metres)}, {8.0, 8.0},
                                      {"/d/a.jpg", "/d/b.jpg"}, {0.0, 0.0}, cutoff_time, cutoff_distance, true);
    split.out = test::captured_stdout();
    return split;
}

TEST(SplitSequencesTest, CutsOnlyWhenAGapOrADistanceIsAboveItsCutoff) {
    const double distance = gps_distance(47.0, 8.0, north_of_47(600.0), 8.0);

    // A value equal to its cutoff does not cut: 60.0 s against 60.0, and below it the measured
    // distance against itself.
    EXPECT_EQ(split_two(60.0, 1.0, 60.0, 600.0).sequences.size(), 1u);
    EXPECT_EQ(split_two(1.0, 600.0, 60.0, distance).sequences.size(), 1u);

    const Split late = split_two(60.000001, 1.0, 60.0, 600.0);
    EXPECT_EQ(late.sequences.size(), 2u);
    EXPECT_EQ(late.out,
              "Cut 1: Delta in time 60.000001 seconds is bigger then cutoff_time 60.0 seconds at /d/b.jpg\n");

    // nextafter gives the largest double below the distance, so the distance is above its cutoff
    // by the smallest possible amount.
    const Split far = split_two(1.0, 600.0, 60.0, std::nextafter(distance, 0.0));
    EXPECT_EQ(far.sequences.size(), 2u);
    EXPECT_EQ(far.out, "Cut 1: Delta in distance " + format_double(distance) +
                           " meters is bigger than cutoff_distance " +
                           format_double(std::nextafter(distance, 0.0)) + " meters at /d/b.jpg\n");

    // Both above: the distance is named.
    EXPECT_TRUE(split_two(100.0, 1000.0, 60.0, 600.0).out.starts_with("Cut 1: Delta in distance ")) << far.out;
}

TEST(SplitSequencesTest, SortsByTimeThenPathAndCountsCuts) {
    // By time the order is a, b, d, c, with a before b because their times are equal and the path
    // decides. The two gaps of 100 s exceed 60 and make three sequences. The images are about a
    // degree apart, far below the cutoff of 1e9 metres, so distance plays no part.
    test::capture_stdout();
    const std::vector<Sequence> sequences = split_sequences(
        {at(200), at(0), at(0), at(100)}, {1.0, 2.0, 3.0, 4.0}, {8.0, 8.0, 8.0, 8.0},
        {"/d/c.jpg", "/d/b.jpg", "/d/a.jpg", "/d/d.jpg"}, {10.0, 20.0, 30.0, 40.0}, 60.0, 1e9, true);
    const std::string out = test::captured_stdout();

    ASSERT_EQ(sequences.size(), 3u);
    EXPECT_EQ(sequences[0].file_list, (std::vector<std::string>{"/d/a.jpg", "/d/b.jpg"}));
    // Directions and positions must move with their file when the list is sorted.
    EXPECT_EQ(sequences[0].directions, (std::vector<double>{30.0, 20.0}));
    EXPECT_EQ(sequences[0].latlons, (std::vector<std::pair<double, double>>{{3.0, 8.0}, {2.0, 8.0}}));
    EXPECT_EQ(sequences[0].capture_times, (std::vector<DateTime>{at(0), at(0)}));
    EXPECT_EQ(sequences[1].file_list, std::vector<std::string>{"/d/d.jpg"});
    EXPECT_EQ(sequences[2].file_list, std::vector<std::string>{"/d/c.jpg"});
    EXPECT_NE(out.find("Cut 1: Delta in time 100.0 seconds"), std::string::npos) << out;
    EXPECT_NE(out.find("Cut 2: Delta in time 100.0 seconds"), std::string::npos) << out;
}

// Equal times share the interval to the next later time evenly: three images at 0 followed by one
// at 3 get steps of 3 / 3 = 1 s. The latest group has no later time and reuses the interval before
// it, so {0, 2, 2} gives 2 / 2 = 1 and ends at 3. When all times are equal, the step is one
// second.
TEST(InterpolateTimestampTest, SpreadsEqualTimesOverTheIntervalToTheNextTime) {
    const struct {
        const char* name;
        std::vector<double> in;   // seconds after T0
        std::vector<double> out;  // seconds after T0
    } cases[] = {
        {"three equal then one", {0, 0, 0, 3}, {0, 1, 2, 3}},
        {"all equal: one second apart", {0, 0, 0, 0, 0}, {0, 1, 2, 3, 4}},
        {"last group borrows the interval before it", {0, 2, 2}, {0, 2, 3}},
        {"thirds rounded to the microsecond", {0, 0, 0, 1}, {0, 0.333333, 0.666667, 1}},
        {"distinct times unchanged", {0, 0.5, 7}, {0, 0.5, 7}},
        {"single time", {4}, {4}},
        {"none", {}, {}},
        // Not in time order: intervals still run to the next later time, so spread times never pass it.
        {"interleaved", {2, 0, 2, 0}, {2, 0, 3, 1}},
        {"later time first", {3, 0, 0, 0}, {3, 0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DateTime> in;
        for (double s : c.in) in.push_back(at(s));
        std::vector<DateTime> expected;
        for (double s : c.out) expected.push_back(at(s));
        EXPECT_EQ(interpolate_timestamp(in), expected);
    }
}

// Positions a few centimetres apart, measured, so the strict bounds can be hit exactly.
TEST(FindDuplicatesTest, BothDistanceAndAngleMustBeStrictlyBelowTheirBounds) {
    const double near_lat = north_of_47(0.05);
    const double near = gps_distance(47.0, 8.0, near_lat, 8.0);
    // Confirms that the approximate helper came close to 5 cm, on which the bound of 0.1 in the
    // cases relies.
    ASSERT_NEAR(near, 0.05, 0.005);
    const struct {
        const char* name;
        double direction;
        double duplicate_distance;
        double duplicate_angle;
        bool duplicate;
    } cases[] = {
        {"close and 3 degrees off", 3.0, 0.1, 5.0, true},
        {"close but 5 degrees off", 5.0, 0.1, 5.0, false},
        {"distance equal to the bound", 0.0, near, 5.0, false},
        {"bound just above the distance", 0.0, std::nextafter(near, 1.0), 5.0, true},
        {"across north: 358 against 2", 358.0, 0.1, 5.0, true},
        {"angle 360: only the distance decides", 180.0, 0.1, 360.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case across north needs 2 degrees for the first image. The difference to 358 must be
        // taken the short way round, as 4 and not 356, to fall below 5.
        const double first_direction = c.direction == 358.0 ? 2.0 : 0.0;
        const std::vector<bool> flags =
            find_duplicates({{47.0, 8.0}, {near_lat, 8.0}}, {first_direction, c.direction}, c.duplicate_distance,
                            c.duplicate_angle);
        // The first image has nothing before it to be compared with, so it is not flagged.
        EXPECT_EQ(flags, (std::vector<bool>{false, c.duplicate}));
    }
}

TEST(FindDuplicatesTest, ComparesWithTheLastKeptImageNotTheImmediatePredecessor) {
    // Ten images at one spot: all but the first repeat it.
    std::vector<std::pair<double, double>> still(10, {47.0, 8.0});
    std::vector<bool> expected(10, true);
    expected[0] = false;
    EXPECT_EQ(find_duplicates(still, std::vector<double>(10, 90.0), 0.1, 5.0), expected);

    // Creeping 6 cm a step: each image is close to its predecessor, but every second one is 12 cm from
    // the last image kept and is kept itself.
    std::vector<std::pair<double, double>> creeping;
    // The images stand at 0, 6, 12, 18 and 24 cm. With a bound of 10 cm, those at 6 and 18 are
    // duplicates of 0 and 12. Comparing with the immediate predecessor would flag all but the
    // first.
    for (int i = 0; i < 5; ++i) creeping.emplace_back(north_of_47(0.06 * i), 8.0);
    EXPECT_EQ(find_duplicates(creeping, std::vector<double>(5, 0.0), 0.1, 5.0),
              (std::vector<bool>{false, true, false, true, false}));
}

}  // namespace
}  // namespace vorlane
