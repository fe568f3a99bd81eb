/*
 * Checks how apply_blackvue_adjustment changes a record in place, comparing the geotag source,
 * make and duplicate angle before and after. The last test takes the whole path instead: a command
 * line is parsed, the record adjusted and then handed to the functions that build each step's
 * arguments.
 */
#include "commands/blackvue_adjustment.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "commands/registry.hpp"
#include "commands/step_args.hpp"

namespace vorlane {
namespace {

const OptionValue NONE{};
// Makes a std::string first, so that the value holds text and not something converted from a
// pointer.
OptionValue text(const char* value) { return std::string(value); }

TEST(BlackvueAdjustmentTest, SetsMakeAndDuplicateAngleForBlackvue) {
    // The angle follows the make as it stands after the first change. A BlackVue source with an
    // empty make gets "Blackvue" and so 360, while the same source with "Garmin" keeps its make
    // and its angle of 5. A make that already matches keeps its spelling.
    const struct {
        const char* what;
        OptionValue source, make, angle;            // before
        OptionValue expected_make, expected_angle;  // after
    } cases[] = {
        {"blackvue source, no make", text("blackvue_videos"), NONE, std::int64_t{5}, text("Blackvue"),
         std::int64_t{360}},
        {"blackvue source, empty make", text("blackvue_videos"), text(""), 10.0, text("Blackvue"),
         std::int64_t{360}},
        {"make in any case, other source", text("exif"), text("bLaCkVuE"), std::int64_t{5}, text("bLaCkVuE"),
         std::int64_t{360}},
        {"blackvue source, other make", text("blackvue_videos"), text("Garmin"), std::int64_t{5}, text("Garmin"),
         std::int64_t{5}},
        {"make only starting with blackvue", text("gpx"), text("Blackvue2"), 5.0, text("Blackvue2"), 5.0},
        {"nothing of blackvue", text("exif"), NONE, std::int64_t{5}, NONE, std::int64_t{5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OptionRecord args{{"geotag_source", c.source}, {"device_make", c.make}, {"duplicate_angle", c.angle}};
        apply_blackvue_adjustment(args);
        EXPECT_EQ(args.at("geotag_source"), c.source);
        EXPECT_EQ(args.at("device_make"), c.expected_make);
        EXPECT_EQ(args.at("duplicate_angle"), c.expected_angle);
        // No entry may be added beside the three given.
        EXPECT_EQ(args.size(), 3u);
    }
}

TEST(BlackvueAdjustmentTest, ChangesNothingWithoutTheAdvancedOptions) {
    // The three entries the adjustment deals with are absent here, and it must neither fail on
    // that nor create them.
    OptionRecord args{{"import_path", text("p")}, {"user_name", text("u")}, {"verbose", false}};
    const OptionRecord before = args;
    apply_blackvue_adjustment(args);
    EXPECT_EQ(args, before);
}

TEST(BlackvueAdjustmentTest, AdjustedValuesReachTheirSteps) {
    OptionRecord args = build_parser(registered_commands(false), true)
                            .parse({"process", "--advanced", "--import_path", "p", "--user_name", "u",
                                    "--geotag_source", "blackvue_videos", "--duplicate_angle", "10"});
    // Has to come before the step arguments are built, as they are taken from the record. An angle
    // typed by the user, here 10, is replaced as well.
    apply_blackvue_adjustment(args);
    EXPECT_EQ(import_meta_properties_args(args).device_make, "Blackvue");
    EXPECT_EQ(sequence_properties_args(args).duplicate_angle.text(), "360");
    EXPECT_EQ(geotag_properties_args(args).geotag_source, "blackvue_videos");
}

}  // namespace
}  // namespace vorlane
