/*
 * Pins down the command line that the registry produces: the command names and their help, the
 * options each command takes at each level, and the defaults, conversions and error messages that
 * come out of parsing. The fixture turns the registered command lists into parsers, and the tests
 * either look up definitions in its stored advanced parser or build a new parser for each parse.
 * The larger expectations are tables of rows walked by a loop, with SCOPED_TRACE naming the row in
 * a failure. Texts and values are compared exactly, so changing a wording or default listed here
 * means changing its row too.
 */
#include "commands/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>

namespace vorlane {
namespace {

using Names = std::vector<std::string>;

// The main parser as the program builds it, every command registered.
class RegistryTest : public ::testing::Test {
protected:
    // The level goes in twice: once to choose which commands exist, and once to tell the parser
    // builder which options to register on them. Both have to agree, otherwise the tests would see
    // a mix of the two levels.
    ArgumentParser parser(bool advanced) const { return build_parser(registered_commands(advanced), advanced); }

    // Parses at the advanced level. A ParseError is not caught here, so a row with an invalid
    // command line fails its test instead of yielding a record.
    OptionRecord parse(const Names& args) const { return parser(true).parse(args); }

    // Turns the outcome of a parse into text, so that success and failure can be compared in the
    // same table column. Only ParseError is caught; an exception of another type escapes and fails
    // the test. The parsed record is dropped, because callers care only about the message.
    std::string parse_error(const Names& args, bool advanced = true) const {
        try {
            parser(advanced).parse(args);
        } catch (const ParseError& error) {
            return error.what();
        }
        // Reached only when parsing succeeded. Rows that expect success compare against this exact
        // text.
        return "no error";
    }

    // Looks a definition up in the stored parser_, which lives as long as the fixture, so the
    // returned reference does not depend on a temporary parser. The command has to be one that
    // parser_ knows, because its pointer is followed directly.
    const OptionSpec& option_definition(const std::string& command, const std::string& option) const {
        const OptionSpec* found = parser_.subcommand(command)->option(option);
        // Throwing names the command and option in the test output, and stops the caller from
        // following a null pointer.
        if (found == nullptr) throw std::runtime_error(command + " has no --" + option);
        return *found;
    }

    // The two lists are kept apart so that the order and help of each can be checked separately.
    // The parser helper takes its commands from registered_commands and not from these members.
    CommandList basic_ = vorlane_tools_commands();
    CommandList advanced_ = vorlane_tools_advanced_commands();
    // Calling a member function in this initializer works because parser() reads no member of the
    // fixture, so the order of the fields does not matter to it.
    ArgumentParser parser_ = parser(true);
};

// Order matters here as well as content, since the lists are compared as vectors. The help texts
// must match to the character, including the uneven spacing before the colon:
// extract_import_meta_data has "tool:" where its neighbours have "tool :".
TEST_F(RegistryTest, ListsTheCommandsInOrderWithTheirHelp) {
    const std::vector<std::pair<std::string, std::string>> expected_basic = {
        {"process", "Main tool : Process image meta data and insert it in image EXIF."},
        {"upload", "Main tool : Upload images to Vorlane."},
        {"process_and_upload", "Batch tool : Process images and upload to Vorlane."},
    };
    // These commands come on top of the basic ones and do not repeat them, which is why the
    // advanced parser ends up with the sum of both lists.
    const std::vector<std::pair<std::string, std::string>> expected_advanced = {
        {"sample_video", "Main tool : Sample video into images."},
        {"video_process",
         "Batch tool : Sample video into images and process image meta data and insert it in image EXIF "
         "ImageDescription."},
        {"video_process_and_upload",
         "Batch tool : Sample video into images, process images and upload to Vorlane."},
        {"extract_user_data", "Process unit tool : Extract and process user properties."},
        {"extract_geotag_data", "Process unit tool : Extract and process time and location properties."},
        {"extract_import_meta_data", "Process unit tool: Extract and process import meta properties."},
        {"extract_sequence_data", "Process unit tool : Extract and process sequence properties."},
        {"extract_upload_params", "Process unit tool : Extract and process upload parameters."},
        {"exif_insert",
         "Process unit tool : Format and insert Vorlane image description into image EXIF ImageDescription."},
        {"process_csv",
         "Preprocess tool : Parse csv and preprocess the images, to enable running process_and_upload."},
        {"authenticate", "Helper tool : (Re)run authentication."},
        {"interpolate", "Preprocess tool : Interpolate missing gps, identical timestamps, etc..."},
        {"post_process",
         "Post process tool : Post process for a given import path, including import summary and "
         "grouping/moving "
         "based on import status."},
        {"preview",
         "Preview tool : Show the sequences the next upload would send and the images it would leave out, as a "
         "table, a GeoJSON file or a map page, without the network."},
    };
    // Reduces each command to a pair of name and help, so one comparison covers order, names and
    // texts, and a failure prints both lists in full.
    const auto listed = [](const CommandList& list) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& c : list) out.emplace_back(c->name(), c->help());
        return out;
    };
    EXPECT_EQ(listed(basic_), expected_basic);
    EXPECT_EQ(listed(advanced_), expected_advanced);
    // Without the advanced level the parser must offer the three basic commands and nothing else,
    // in their listed order.
    EXPECT_EQ(parser(false).subcommand_names(), (Names{"process", "upload", "process_and_upload"}));
    // The total is 3 basic plus 14 advanced commands. A new command changes this number as well as
    // its list above.
    EXPECT_EQ(parser(true).subcommand_names().size(), 17u);
}

// Which options each command registers, at the basic level and with --advanced.
TEST_F(RegistryTest, RegistersEachOptionGroupForItsCommandsAndLevel) {
    // Each of the following lists is a group of options that commands take as a whole. The table
    // below adds groups together, so an option added to a shared group is then expected of every
    // command whose row names that group.
    const Names common = {"verbose", "import_path"};
    const Names auth = {"config_file",         "user_name", "user_email", "user_password",
                        "user_password_stdin", "jwt",       "user_key",   "force_overwrite"};
    const Names user = {"user_name"};
    const Names org = {"organization_username", "organization_key", "private"};
    const Names master = {"master_upload"};
    const Names meta = {"device_make",         "device_model", "add_file_name",   "windows_path",
                        "exclude_import_path", "exclude_path", "add_import_date", "orientation",
                        "GPS_accuracy",        "camera_uuid",  "custom_meta_data"};
    const Names geotag = {"geotag_source",       "geotag_source_path", "local_time",
                          "sub_second_interval", "offset_time",        "use_gps_start_time"};
    const Names offset = {"offset_angle"};
    const Names sequence = {"cutoff_distance", "cutoff_time",        "interpolate_directions",
                            "keep_duplicates", "duplicate_distance", "duplicate_angle"};
    const Names exif = {
        "skip_EXIF_insert",       "overwrite_all_EXIF_tags",      "overwrite_EXIF_time_tag",
        "overwrite_EXIF_gps_tag", "overwrite_EXIF_direction_tag", "overwrite_EXIF_orientation_tag"};
    const Names keep = {"keep_original"};
    const Names post = {"summarize",        "move_all_images", "move_duplicates",
                        "move_uploaded",    "move_sequences",  "save_as_json",
                        "list_file_status", "push_images",     "save_local_mapping"};
    const Names split = {"split_import_path"};
    const Names tuning = {"number_threads", "max_attempts"};
    const Names dry = {"dry_run"};
    const Names video = {"video_import_path", "video_sample_interval", "video_duration_ratio", "video_start_time"};
    const Names interp = {"data", "max_time_delta", "file_in_path", "file_format", "time_column", "time_utc"};
    const Names csv_shared = {"delimiter", "time_format", "header"};
    const Names csv = {"csv_path",         "convert_gps_time", "convert_utc_time", "filename_column",
                       "timestamp_column", "latitude_column",  "longitude_column", "heading_column",
                       "altitude_column",  "gps_week_column",  "meta_columns",     "meta_names",
                       "meta_types"};
    // Groups of a single option are still lists, so that they can stand beside the longer ones in
    // the same braces.
    const Names rerun = {"rerun"}, sub = {"skip_subfolders"};

    // Merges groups into one set, starting from the two options that every command has. An empty
    // call such as all({}) therefore gives just advanced and version, which is how a row says that
    // the advanced level adds nothing.
    const auto all = [](std::initializer_list<Names> groups) {
        std::set<std::string> out{"advanced", "version"};
        for (const auto& g : groups) out.insert(g.begin(), g.end());
        return out;
    };
    // With auto and braces these two are initializer lists. The array behind each one lives as
    // long as the named variable, so they can be passed to the helpers repeatedly in the table
    // below.
    const auto batch_basic = {common, rerun, sub, user, org};
    const auto batch_advanced = {master, meta, geotag, offset, sequence, exif, keep, post, split};
    // Joins two groups of groups, because an initializer list cannot be extended in place. For
    // example, with(batch_basic, {dry}) is the basic batch set plus dry_run. The names that both
    // halves get from the first helper collapse in the set.
    const auto with = [&](std::initializer_list<Names> a, std::initializer_list<Names> b) {
        std::set<std::string> out = all(a);
        const auto more = all(b);
        out.insert(more.begin(), more.end());
        return out;
    };

    // The same option can sit at different levels in different commands: dry_run is advanced for
    // upload but basic for process_and_upload. For commands that exist only at the advanced level,
    // the two columns are simply added together. As an example, preview expects seven names:
    // verbose, import_path, skip_subfolders, geojson, html, advanced and version.
    const struct {
        const char* command;
        std::set<std::string> basic;
        std::set<std::string> advanced;  // in addition to the basic ones
    } cases[] = {
        {"process", all(batch_basic), all(batch_advanced)},
        {"upload", all({common, sub}), all({post, tuning, dry})},
        {"process_and_upload", with(batch_basic, {dry}), with(batch_advanced, {tuning})},
        {"sample_video", all({common, sub, video}), all({})},
        {"video_process", with(batch_basic, {video}), all(batch_advanced)},
        {"video_process_and_upload", with(batch_basic, {video}), with(batch_advanced, {tuning})},
        {"extract_user_data", all({common, rerun, sub, user, org}), all({master})},
        {"extract_geotag_data", all({common, rerun, sub}), all({geotag, offset})},
        {"extract_import_meta_data", all({common, rerun, sub}), all({meta})},
        {"extract_sequence_data", all({common, rerun, sub}), all({offset, sequence})},
        {"extract_upload_params", all({common, rerun, sub, user}), all({master})},
        {"exif_insert", all({common, rerun, sub}), all({master, exif, keep})},
        {"process_csv", all({common, csv, csv_shared}), all({keep})},
        {"authenticate", all({auth}), all({})},
        {"interpolate", all({common, interp, csv_shared, keep}), all({})},
        {"post_process", all({common, sub}), all({post, split})},
        {"preview", all({common, sub, {"geojson", "html"}}), all({})},
    };
    // Built once before the loop, since each row only reads from it.
    const ArgumentParser basic_parser = parser(false);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // The lookup gives null for a command that the basic parser does not have. That decides
        // whether the row has a basic level to check at all.
        const bool is_basic_command = basic_parser.subcommand(c.command) != nullptr;
        // The advanced level must keep the basic options and add to them, so the expected set is
        // the union of both columns. For upload that means dry_run and number_threads join
        // import_path and skip_subfolders.
        std::set<std::string> advanced_names = c.basic;
        advanced_names.insert(c.advanced.begin(), c.advanced.end());
        // Collecting into a set leaves the order of registration out of this check. Equality still
        // works both ways: a missing option fails, and so does an extra one.
        std::set<std::string> registered;
        for (const auto& s : parser_.subcommand(c.command)->options()) registered.insert(s.name);
        EXPECT_EQ(registered, advanced_names);
        // The basic level, built without --advanced, only for the basic commands.
        if (is_basic_command) {
            // This compares against the basic column alone, so an advanced option that leaks into
            // the basic level fails here, even though the check above would accept it.
            std::set<std::string> basic_registered;
            for (const auto& s : basic_parser.subcommand(c.command)->options()) basic_registered.insert(s.name);
            EXPECT_EQ(basic_registered, c.basic);
        }
    }
}

// Each command is parsed with no arguments, so the error has to name everything it requires, in
// one message and in a fixed order. The two video batch commands ask for a user name but no import
// path, and interpolate asks only for its data option although it also takes an import path.
TEST_F(RegistryTest, RequiresImportPathUserNameAndTheCommandsOwnInputs) {
    const struct {
        const char* command;
        const char* missing;  // nullptr: nothing is required
    } cases[] = {
        {"process", "--import_path, --user_name"},
        {"upload", "--import_path"},
        {"process_and_upload", "--import_path, --user_name"},
        {"sample_video", "--video_import_path"},
        {"video_process", "--user_name"},
        {"video_process_and_upload", "--user_name"},
        {"extract_user_data", "--import_path, --user_name"},
        {"extract_geotag_data", "--import_path"},
        {"extract_import_meta_data", "--import_path"},
        {"extract_sequence_data", "--import_path"},
        {"extract_upload_params", "--import_path, --user_name"},
        {"exif_insert", "--import_path"},
        {"process_csv", "--import_path, --csv_path"},
        {"authenticate", nullptr},
        {"interpolate", "--data"},
        {"post_process", "--import_path"},
        {"preview", "--import_path"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // A null entry stands for a command that runs without arguments, and maps to the text that
        // parse_error returns on success.
        const std::string expected =
            c.missing ? std::string("the following arguments are required: ") + c.missing : "no error";
        EXPECT_EQ(parse_error({c.command}), expected);
    }
}

// An OptionValue holds one of several kinds, and two values are equal only if their kinds match
// too. The integer 5 of process and the 5.0 of extract_sequence_data are therefore different
// defaults. The rows spell out the integer and string types to fix the kind, and std::monostate
// stands for an option with no default value.
TEST_F(RegistryTest, StoresDefaultsWithTheirKind) {
    const struct {
        const char* command;
        const char* option;
        OptionValue expected;
    } cases[] = {
        {"process", "duplicate_angle", std::int64_t{5}},
        {"video_process_and_upload", "duplicate_angle", std::int64_t{5}},
        {"extract_sequence_data", "duplicate_angle", 5.0},
        {"process", "cutoff_distance", 600.0},
        {"process", "cutoff_time", 60.0},
        {"process", "duplicate_distance", 0.1},
        {"process", "offset_angle", 0.0},
        {"process", "offset_time", 0.0},
        {"process", "sub_second_interval", 0.0},
        {"process", "geotag_source", std::string("exif")},
        {"process", "orientation", std::monostate{}},
        {"process", "import_path", std::monostate{}},
        {"sample_video", "video_sample_interval", std::int64_t{2}},
        {"sample_video", "video_duration_ratio", 1.0},
        {"sample_video", "video_start_time", std::monostate{}},
        {"upload", "dry_run", false},
        {"upload", "number_threads", std::monostate{}},
        {"authenticate", "user_key", false},
        {"authenticate", "user_name", std::monostate{}},
        {"interpolate", "max_time_delta", 1.0},
        {"interpolate", "time_column", std::int64_t{0}},
        {"interpolate", "file_format", std::string("csv")},
        {"interpolate", "delimiter", std::string(",")},
        {"interpolate", "time_format", std::string("%Y-%m-%dT%H:%M:%SZ")},
        {"process_csv", "delimiter", std::string(",")},
        {"process_csv", "time_format", std::string("%Y:%m:%d %H:%M:%S.%f")},
        {"process_csv", "keep_original", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " --" + c.option);
        // Reads the default straight from the definition, without parsing, so required options
        // such as import_path of process can be checked without supplying them.
        EXPECT_EQ(option_definition(c.command, c.option).default_value, c.expected);
    }
}

// The kind depends on the option and not on how the text looks: "5" stays text for GPS_accuracy
// but becomes 5.0 for duplicate_angle. A value can also differ in kind from its default, as
// video_sample_interval takes 0.5 while its default is the integer 2. The value "-90" must not be
// mistaken for an option. For dry_run the text "False" gives true. The unambiguous prefix --force
// stands for force_overwrite, and 1600000000000 needs more than 32 bits.
TEST_F(RegistryTest, ConvertsGivenValuesToTheOptionsKind) {
    const struct {
        Names args;
        const char* option;
        OptionValue expected;
    } cases[] = {
        {{"extract_import_meta_data", "--import_path", "p", "--orientation", "270"},
         "orientation",
         std::int64_t{270}},
        {{"extract_import_meta_data", "--import_path", "p", "--GPS_accuracy", "5"},
         "GPS_accuracy",
         std::string("5")},
        {{"extract_geotag_data", "--import_path", "p", "--offset_angle", "-90"}, "offset_angle", -90.0},
        {{"extract_sequence_data", "--import_path", "p", "--duplicate_angle", "5"}, "duplicate_angle", 5.0},
        {{"sample_video", "--video_import_path", "v", "--video_sample_interval", "0.5"},
         "video_sample_interval",
         0.5},
        {{"sample_video", "--video_import_path", "v", "--video_start_time", "1600000000000"},
         "video_start_time",
         std::int64_t{1600000000000}},
        {{"process_and_upload", "--import_path", "p", "--user_name", "u", "--dry_run", "False"}, "dry_run", true},
        {{"upload", "--import_path", "p", "--number_threads", "4"}, "number_threads", std::int64_t{4}},
        {{"interpolate", "--data", "missing_gps", "--time_column", "3"}, "time_column", std::int64_t{3}},
        {{"interpolate", "--data", "identical_timestamps"}, "data", std::string("identical_timestamps")},
        {{"process_csv", "--import_path", "p", "--csv_path", "c", "--gps_week_column", "2"},
         "gps_week_column",
         std::int64_t{2}},
        {{"authenticate", "--user_key", "k"}, "user_key", std::string("k")},
        {{"authenticate", "--force"}, "force_overwrite", true},
        {{"video_process", "--user_name", "u"}, "video_import_path", std::monostate{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " --" + c.option);
        // Using at() requires an entry for the option even when the command line leaves it out.
        // The last row depends on this: video_import_path was not given, yet the record holds it
        // with an empty value.
        EXPECT_EQ(parse(c.args).at(c.option), c.expected);
    }
}

// Each row states the level as well, because some options are refused only at the basic one. For
// orientation, 45 is a whole number that fails the choice check, while 90.0 already fails the
// conversion. Choices are case sensitive, so GPX is not gpx. An advanced command at the basic
// level is reported as an invalid tool, listing only the basic names.
TEST_F(RegistryTest, RejectsWhatTheCommandLineMayNotSay) {
    const struct {
        Names args;
        bool advanced;
        const char* message;
    } cases[] = {
        {{"authenticate", "--user", "x"},
         true,
         "ambiguous option: --user could match --user_name, --user_email, --user_password, "
         "--user_password_stdin, --user_key"},
        {{"extract_import_meta_data", "--import_path", "p", "--orientation", "45"},
         true,
         "argument --orientation: invalid choice 45 (choose from 0, 90, 180, 270)"},
        {{"extract_import_meta_data", "--import_path", "p", "--orientation", "90.0"},
         true,
         "argument --orientation: not a whole number: '90.0'"},
        {{"extract_geotag_data", "--import_path", "p", "--geotag_source", "GPX"},
         true,
         "argument --geotag_source: invalid choice 'GPX' (choose from 'exif', 'gpx', 'gopro_videos', 'nmea', "
         "'blackvue_videos')"},
        {{"interpolate", "--data", "gps"},
         true,
         "argument --data: invalid choice 'gps' (choose from 'missing_gps', 'identical_timestamps')"},
        {{"upload", "--import_path", "p", "--split_import_path", "x"},
         true,
         "unrecognized arguments: --split_import_path x"},
        {{"video_process_and_upload", "--user_name", "u", "--dry_run", "x"},
         true,
         "unrecognized arguments: --dry_run x"},
        {{"process", "--import_path", "p", "--user_name", "u", "--geotag_source", "gpx"},
         false,
         "unrecognized arguments: --geotag_source gpx"},
        {{"upload", "--import_path", "p", "--dry_run", "x"}, false, "unrecognized arguments: --dry_run x"},
        {{"sample_video"},
         false,
         "argument tool: invalid choice 'sample_video' (choose from 'process', 'upload', "
         "'process_and_upload')"},
        {{"authenticate", "--import_path", "p"}, true, "unrecognized arguments: --import_path p"},
        {{"process", "--import_path", "p", "--user_name", "u", "--full_help"},
         true,
         "unrecognized arguments: --full_help"},
    };
    for (const auto& c : cases) {
        // A row may consist of the command alone, as the sample_video one does, so the second
        // argument is read only if there is one.
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        EXPECT_EQ(parse_error(c.args, c.advanced), c.message);
    }
}

// Options with the same name can carry a different help text in each command. keep_original has
// three wordings here: one for commands that write processed images, one for process_csv and one
// for interpolate. Rows that share a text guard against a change for one command spilling over to
// the others.
TEST_F(RegistryTest, GivesOptionsSharedByCommandsTheirCommandsHelp) {
    const std::string keep_images =
        "Do not overwrite original images, instead save the processed images in a new directory called "
        "\"processed_images\" located in .vorlane in the import_path.";
    // The batch commands describe a place for split results, while post_process words the same
    // option for moving images by their import status.
    const std::string split_batch =
        "If splitting the import path into duplicates, sequences, success and failed uploads, provide a path "
        "for the "
        "splits.";
    const struct {
        const char* command;
        const char* option;
        std::string help;
    } cases[] = {
        {"exif_insert", "keep_original", keep_images},
        {"process", "keep_original", keep_images},
        {"video_process_and_upload", "keep_original", keep_images},
        {"process_csv", "keep_original",
         "Do not overwrite original images, instead save the processed images in a new directory by adding "
         "suffix "
         "\"_processed\" to the import_path."},
        {"interpolate", "keep_original",
         "Do not overwrite original file, instead save the file with interpolated times in a new file by "
         "adding "
         "suffix \"_processed\" to the input file."},
        {"post_process", "split_import_path",
         "Provide the path where the images should be moved to based on the import status."},
        {"process_and_upload", "split_import_path", split_batch},
        {"video_process", "split_import_path", split_batch},
        {"authenticate", "user_name", "Vorlane user name"},
        {"extract_user_data", "user_name", "user name"},
        {"authenticate", "jwt", "JWT authentication token"},
        {"authenticate", "advanced",
         "Use the tools under an advanced level with additional arguments and tools available."},
        {"authenticate", "version", "Print vorlane tools version."},
        {"upload", "dry_run", "Disable actual upload. Used for debugging only"},
        {"process", "offset_angle",
         "offset camera angle (90 for right facing, 180 for rear facing, -90 for left facing)"},
        {"process", "rerun", "rerun the processing"},
        {"post_process", "skip_subfolders",
         "Skip all subfolders and import only the images in the given directory path."},
        {"interpolate", "verbose", "print debug info"},
        {"sample_video", "import_path",
         "path to your photos, or in case of video, path where the photos from video sampling will be saved"},
        {"process_csv", "meta_types",
         "Specify the meta data types, separate types with commas, example \"string,string,long\". Available "
         "types "
         "are [string, double, long, date, boolean]"},
        {"extract_import_meta_data", "custom_meta_data",
         "Add custom meta data to all images. Required format of input is a string, consisting of the meta "
         "data name, "
         "type and value, separated by a comma for each entry, where entries are separated by semicolon. "
         "Supported "
         "types are long, double, string, boolean, date. Example for two meta data entries "
         "\"random_name1,double,12.34;random_name2,long,1234\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " --" + c.option);
        EXPECT_EQ(option_definition(c.command, c.option).help, c.help);
    }
    // This option belongs to the main parser and not to a command, so it is looked up there. It is
    // also why the rejection test expects --full_help after a command to be unrecognized.
    EXPECT_EQ(parser_.option("full_help")->help,
              "Print full help for all the available commands and their arguments.");
}

// Checks the layout of the help page through the positions of its parts, using upload because it
// has options in all three sections.
TEST_F(RegistryTest, HelpListsCommonThenBasicThenAdvancedOptions) {
    const std::string help = parser_.subcommand("upload")->format_help();
    // A text that is not found gives npos, the largest position, so a missing left-hand text makes
    // the less-than checks below fail.
    const auto at = [&](const char* text) { return help.find(text); };
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // that the help begins with this usage line. The whole help is printed on failure.
    EXPECT_EQ(help.rfind(std::string("usage: ") + MAIN_USAGE + " upload\n", 0), 0u) << help;
    EXPECT_LT(at("\noptions:\n"), at("  --import_path IMPORT_PATH"));
    // Heading and first option are searched as one text, which also pins skip_subfolders as the
    // first entry of its section. The advanced section is matched in the same way with summarize.
    EXPECT_LT(at("  --import_path IMPORT_PATH"), at("\nbasic options:\n  --skip_subfolders"));
    EXPECT_LT(at("\nbasic options:"), at("\nadvanced options:\n  --summarize"));
    // Only presence is checked here. The value placeholder is the option name in capitals, as it
    // is for import_path above.
    EXPECT_NE(at("  --dry_run DRY_RUN"), std::string::npos);
}

}  // namespace
}  // namespace vorlane
