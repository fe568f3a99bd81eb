/*
 * Checks the way from a parsed option record to the argument structure of each processing step.
 * The functions under test pick entries out of the record by name and convert them to typed
 * fields, keeping a field's default when the entry is absent. Some tests hand them small records
 * written by hand, which isolates a single entry, and others run a real command line through the
 * registry's parser first. The second kind shows which entries a command leaves out at the basic
 * level and which number kinds its defaults have.
 */
#include "commands/step_args.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commands/registry.hpp"

namespace vorlane {
namespace {

using Names = std::vector<std::string>;

// Builds the parser for the requested level and parses with it. The level decides which entries
// the record has at all, beyond the values given. A parse error escapes and fails the calling
// test.
OptionRecord parse(const Names& args, bool advanced) {
    return build_parser(registered_commands(advanced), advanced).parse(args);
}

// Gathers the option names of all commands at the advanced level. The set removes repeats, since
// names such as import_path belong to many commands.
std::set<std::string> every_option_name() {
    std::set<std::string> names;
    const ArgumentParser parser = build_parser(registered_commands(true), true);
    for (const auto& command : parser.subcommand_names())
        for (const auto& definition : parser.subcommand(command)->options()) names.insert(definition.name);
    return names;
}

// Only std::logic_error and types derived from it count as a refused entry. Any other exception
// escapes and fails the test, so an unrelated error cannot pass for a kind check.
bool throws(const std::function<void(const OptionRecord&)>& fill, const OptionRecord& record) {
    try {
        fill(record);
    } catch (const std::logic_error&) {
        return true;
    }
    return false;
}

// A step reads an entry when an entry of a kind its parameter cannot take makes it throw: a truth value
// or a text fits no parameter but a switch or a text, so one of the two always throws for a name read.
TEST(StepArgsTest, EachStepReadsExactlyItsParameterNames) {
    // The step name serves only to label failures. The lambdas drop the structure they build,
    // because this test looks only at whether building it throws. A parameter added to a step
    // needs its name added to that step's row.
    const struct {
        const char* step;
        std::function<void(const OptionRecord&)> fill;
        Names parameters;
    } cases[] = {
        {"process_user_properties",
         [](const OptionRecord& r) { user_properties_args(r); },
         {"import_path", "user_name", "organization_username", "organization_key", "private", "master_upload",
          "verbose", "rerun", "skip_subfolders", "video_import_path"}},
        {"process_import_meta_properties",
         [](const OptionRecord& r) { import_meta_properties_args(r); },
         {"import_path", "orientation", "device_make", "device_model", "GPS_accuracy", "add_file_name",
          "add_import_date", "verbose", "rerun", "skip_subfolders", "video_import_path", "custom_meta_data",
          "camera_uuid", "windows_path", "exclude_import_path", "exclude_path"}},
        {"process_geotag_properties",
         [](const OptionRecord& r) { geotag_properties_args(r); },
         {"import_path", "geotag_source", "geotag_source_path", "offset_time", "offset_angle", "local_time",
          "sub_second_interval", "use_gps_start_time", "verbose", "rerun", "skip_subfolders",
          "video_import_path"}},
        {"process_sequence_properties",
         [](const OptionRecord& r) { sequence_properties_args(r); },
         {"import_path", "cutoff_distance", "cutoff_time", "interpolate_directions", "keep_duplicates",
          "duplicate_distance", "duplicate_angle", "offset_angle", "verbose", "rerun", "skip_subfolders",
          "video_import_path"}},
        {"process_upload_params",
         [](const OptionRecord& r) { upload_params_args(r); },
         {"import_path", "user_name", "master_upload", "verbose", "rerun", "skip_subfolders",
          "video_import_path"}},
        {"insert_VORJson",
         [](const OptionRecord& r) { insert_VORJson_args(r); },
         {"import_path", "master_upload", "verbose", "rerun", "skip_subfolders", "skip_EXIF_insert",
          "keep_original", "video_import_path", "overwrite_all_EXIF_tags", "overwrite_EXIF_time_tag",
          "overwrite_EXIF_gps_tag", "overwrite_EXIF_direction_tag", "overwrite_EXIF_orientation_tag"}},
        {"post_process",
         [](const OptionRecord& r) { post_process_args(r); },
         {"import_path", "split_import_path", "video_import_path", "summarize", "move_all_images",
          "move_duplicates", "move_uploaded", "move_sequences", "save_as_json", "list_file_status", "push_images",
          "skip_subfolders", "verbose", "save_local_mapping"}},
        {"upload",
         [](const OptionRecord& r) { upload_args(r); },
         {"import_path", "skip_subfolders", "number_threads", "max_attempts", "video_import_path", "dry_run",
          "verbose"}},
        {"sample_video",
         [](const OptionRecord& r) { sample_video_args(r); },
         {"video_import_path", "import_path", "video_sample_interval", "video_start_time", "video_duration_ratio",
          "verbose", "skip_subfolders"}},
        {"process_csv",
         [](const OptionRecord& r) { process_csv_args(r); },
         {"import_path", "csv_path", "filename_column", "timestamp_column", "latitude_column", "longitude_column",
          "heading_column", "altitude_column", "gps_week_column", "time_format", "convert_gps_time",
          "convert_utc_time", "delimiter", "header", "meta_columns", "meta_names", "meta_types", "verbose",
          "keep_original"}},
        {"interpolation",
         [](const OptionRecord& r) { interpolation_args(r); },
         {"data", "file_in_path", "file_format", "time_column", "delimiter", "time_utc", "time_format", "header",
          "keep_original", "import_path", "max_time_delta", "verbose"}},
        {"edit_config",
         [](const OptionRecord& r) { edit_config_args(r); },
         {"config_file", "user_name", "user_email", "user_password", "jwt", "force_overwrite", "user_key",
          "user_password_stdin"}},
    };
    const std::set<std::string> all_names = every_option_name();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        // Both records hold every option that the step should not read, each with a kind that many
        // parameters refuse. Two are needed: an unlisted switch would accept the truth value and
        // show up only with the text, and an unlisted text parameter the other way round.
        OptionRecord others_truth, others_text;
        for (const auto& name : all_names) {
            if (std::find(c.parameters.begin(), c.parameters.end(), name) != c.parameters.end()) continue;
            others_truth[name] = true;
            others_text[name] = std::string("x");
        }
        EXPECT_FALSE(throws(c.fill, others_truth));
        EXPECT_FALSE(throws(c.fill, others_text));
        // Each listed name is now tried alone. Absent entries leave their defaults in place, so a
        // throw can come only from the name being tried.
        for (const auto& name : c.parameters) {
            SCOPED_TRACE(name);
            // Catches a name that the step reads but no command registers, which could never be
            // filled from the command line.
            EXPECT_TRUE(all_names.count(name)) << "no command has --" << name;
            EXPECT_TRUE(throws(c.fill, {{name, true}}) || throws(c.fill, {{name, std::string("x")}}));
        }
    }
}

// Separates three cases: an absent entry leaves the target alone, an empty entry clears an
// optional target, and a held value replaces it. The variables carry over from one call to the
// next, so each check starts from the previous result.
TEST(StepArgsTest, TakeCopiesHeldEntriesNullIncludedAndKeepsDefaultsOtherwise) {
    std::optional<std::string> text = "default";
    take({}, "t", text);
    EXPECT_EQ(text, "default");
    take({{"t", std::monostate{}}}, "t", text);
    EXPECT_EQ(text, std::nullopt);
    take({{"t", std::string("given")}}, "t", text);
    EXPECT_EQ(text, "given");

    // A Number remembers whether it was given as a whole number or a fraction, and its text shows
    // which: 360 prints as "360", but 5.0 keeps its decimal part.
    Number angle = 5;
    take({{"a", std::int64_t{360}}}, "a", angle);
    EXPECT_EQ(angle.text(), "360");
    take({{"a", 5.0}}, "a", angle);
    EXPECT_EQ(angle.text(), "5.0");

    // A plain double accepts a whole number and widens it, so the integer -3 arrives as -3.0.
    double offset = 1.5;
    take({{"o", std::int64_t{-3}}}, "o", offset);
    EXPECT_EQ(offset, -3.0);

    std::optional<std::int64_t> column = 4;
    take({{"c", std::monostate{}}}, "c", column);
    EXPECT_EQ(column, std::nullopt);

    // Conversions in the other direction are refused. A text is not read as a switch or a number,
    // an empty entry cannot go into a target that is not optional, and 1.0 does not fit an integer
    // even though it has no fraction, whether or not that integer is optional.
    bool flag = false;
    std::string name = "csv";
    std::int64_t whole = 0;
    EXPECT_THROW(take({{"f", std::string("true")}}, "f", flag), std::logic_error);
    EXPECT_THROW(take({{"f", std::monostate{}}}, "f", flag), std::logic_error);
    EXPECT_THROW(take({{"n", false}}, "n", name), std::logic_error);
    EXPECT_THROW(take({{"w", 1.0}}, "w", whole), std::logic_error);
    EXPECT_THROW(take({{"a", std::string("5")}}, "a", angle), std::logic_error);
    EXPECT_THROW(take({{"c", 2.0}}, "c", column), std::logic_error);
}

// The entry named private lands in the field private_, since the bare word is reserved in C++. For
// user_key, false means that no key was given, so it becomes an empty optional.
TEST(StepArgsTest, MapsPrivateAndTheFalseUserKey) {
    EXPECT_TRUE(user_properties_args({{"private", true}}).private_);
    EXPECT_EQ(edit_config_args({{"user_key", false}}).user_key, std::nullopt);
    EXPECT_EQ(edit_config_args({{"user_key", std::string("k")}}).user_key, "k");

    // Runs the same mapping on a really parsed record, where user_key holds its registered default
    // of false and user_name is present but empty.
    const EditConfigArgs defaults = edit_config_args(parse({"authenticate"}, true));
    EXPECT_EQ(defaults.user_key, std::nullopt);
    EXPECT_EQ(defaults.user_name, std::nullopt);
    EXPECT_FALSE(defaults.force_overwrite);
}

TEST(StepArgsTest, UploadWithoutAdvancedHandsPostProcessOnlyPathVerboseAndSubfolders) {
    const OptionRecord record = parse({"upload", "--import_path", "p", "--verbose", "--skip_subfolders"}, false);
    // Establishes that these entries are missing from the record and not merely empty. The checks
    // on the structure below then show its own defaults at work.
    for (const char* absent : {"summarize", "split_import_path", "move_all_images", "save_local_mapping"})
        EXPECT_EQ(record.count(absent), 0u) << absent;
    const PostProcessArgs args = post_process_args(record);
    EXPECT_EQ(args.import_path, "p");
    EXPECT_TRUE(args.verbose);
    EXPECT_TRUE(args.skip_subfolders);
    EXPECT_FALSE(args.summarize);
    EXPECT_FALSE(args.move_all_images);
    EXPECT_EQ(args.split_import_path, std::nullopt);

    // At the advanced level the same command does register these switches, so the values given
    // reach the step.
    const PostProcessArgs advanced = post_process_args(
        parse({"upload", "--advanced", "--import_path", "p", "--summarize", "--save_as_json"}, true));
    EXPECT_TRUE(advanced.summarize);
    EXPECT_TRUE(advanced.save_as_json);
}

// Follows the kind of duplicate_angle from registration to the step. For process at the advanced
// level the registered integer gives "5"; at the basic level the option is not registered, and the
// step's own default gives the same text. In extract_sequence_data the option is fractional, so
// its default prints as "5.0" and a given 7 as "7.0".
TEST(StepArgsTest, StepsSeeWholeNumberDefaultsAsWholeNumbers) {
    const Names process = {"process", "--advanced", "--import_path", "p", "--user_name", "u"};
    EXPECT_EQ(sequence_properties_args(parse(process, true)).duplicate_angle.text(), "5");
    EXPECT_EQ(sequence_properties_args(parse(process, false)).duplicate_angle.text(), "5");
    EXPECT_EQ(sequence_properties_args(parse({"extract_sequence_data", "--import_path", "p"}, true))
                  .duplicate_angle.text(),
              "5.0");
    EXPECT_EQ(sequence_properties_args(
                  parse({"extract_sequence_data", "--import_path", "p", "--duplicate_angle", "7"}, true))
                  .duplicate_angle.text(),
              "7.0");

    // Neither path is required by video_process, so both arrive as empty optionals, while the
    // sample interval keeps its whole-number default.
    const SampleVideoArgs video = sample_video_args(parse({"video_process", "--user_name", "u"}, true));
    EXPECT_EQ(video.video_sample_interval.text(), "2");
    EXPECT_EQ(video.video_import_path, std::nullopt);
    EXPECT_EQ(video.import_path, std::nullopt);
}

}  // namespace
}  // namespace vorlane
