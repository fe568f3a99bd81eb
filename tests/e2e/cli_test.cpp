// Runs of the built program: version lines, levels, help, parse errors and exit statuses.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "support/run_program.hpp"
#include "support/test_paths.hpp"
#include "support/text_search.hpp"
#include "support/tool_run_test.hpp"
#include "version.hpp"

namespace vorlane {
namespace {

using Args = std::vector<std::string>;
using test::contains;
using test::count_of;
using test::ProgramResult;

// The blank lines before and after belong to the expected text, since tests compare it with the
// whole of standard output or use it as an exact prefix.
const std::string VERSION_LINES = std::string("\nVorlane tools version : ") + VERSION + "\n\n";
// What `upload` prints on a folder without images.
const std::string UPLOAD_OF_NOTHING =
    "All images have already been uploaded\nDone uploading 0 images.\nNo post processing action specified.\n"
    "Summary: 0 images found, 0 written, 0 uploaded, none left out.\nNothing left to upload.\n";

// Adds nothing to its base, which supplies run(), the images_ folder and the check for refused
// command lines; it gives these tests their suite name.
class CliTest : public test::ToolRunTest {};

TEST_F(CliTest, PrintsTheVersionAndGoesOnOnlyWithMoreArguments) {
    // The level switch does not count as a command to go on with: on either side of --version the
    // output stays the version alone.
    for (const Args& args :
         {Args{"--version"}, Args{"--version", "--advanced"}, Args{"--advanced", "--version"}}) {
        SCOPED_TRACE(joined(args, " "));
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, VERSION_LINES);
        EXPECT_EQ(result.err, "");
    }
    // The version comes first, then the command runs.
    const ProgramResult with_command = run({"--version", "upload", "--import_path", images_.path()});
    EXPECT_EQ(with_command.exit_status, 0) << with_command.err;
    // Comparing the joined text checks the order as well as the content. The folder holds no
    // images, so the upload part is the fixed text for an empty run.
    EXPECT_EQ(with_command.out, VERSION_LINES + UPLOAD_OF_NOTHING);
}

TEST_F(CliTest, RunsNothingWithoutASubcommand) {
    // The shortened --adv is accepted here without an error, yet it does not raise the level, as
    // the next test shows.
    for (const Args& args : {Args{}, Args{"--advanced"}, Args{"--adv"}}) {
        SCOPED_TRACE(joined(args, " "));
        const ProgramResult result = run(args);
        EXPECT_EQ(result.exit_status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CliTest, AdvancedLevelComesFromTheExactTokenAnywhere) {
    // The choices listed are the three subcommands of the basic level. Both rows that lack the
    // exact --advanced expect this same text. The string has to outlive the table below, which
    // keeps only pointers into it.
    const std::string not_registered =
        "Vorlane import tool: error: argument tool: invalid choice 'sample_video' (choose from 'process', "
        "'upload', "
        "'process_and_upload')";
    // Each subcommand is tried with and without the exact switch. For sample_video, status 2 means
    // the parser did not know it, while status 1 means it was registered and ran as far as looking
    // for its path. For process, --adv leaves --geotag_source unrecognized.
    const struct {
        Args args;
        int status;
        const char* message;
    } cases[] = {
        {{"sample_video", "--video_import_path", "v"}, 2, not_registered.c_str()},
        {{"--adv", "sample_video", "--video_import_path", "v"}, 2, not_registered.c_str()},
        {{"--advanced", "sample_video", "--video_import_path", "v"},
         1,
         "Error, video path v does not exist, exiting..."},
        {{"sample_video", "--video_import_path", "v", "--advanced"},
         1,
         "Error, video path v does not exist, exiting..."},
        {{"process", "--import_path", "p", "--user_name", "u", "--geotag_source", "gpx"},
         2,
         "process: error: unrecognized arguments: --geotag_source gpx"},
        {{"process", "--import_path", "p", "--user_name", "u", "--adv", "--geotag_source", "gpx"},
         2,
         "process: error: unrecognized arguments: --geotag_source gpx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args, " "));
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.exit_status, c.status);
        // The two streams are joined because the refusals differ in where they go: parse errors to
        // standard error, a missing video path to standard output.
        EXPECT_TRUE(contains(result.out + result.err, c.message)) << result.out << result.err;
    }
}

TEST_F(CliTest, FullHelpShowsEveryRegisteredSubcommand) {
    const ProgramResult basic = run({"--full_help"});
    EXPECT_EQ(basic.exit_status, 0);
    // Counts the headings: process, upload and process_and_upload.
    EXPECT_EQ(count_of(basic.out, "Subcommand '"), 3u);
    // Positions are compared to check the order of the sections. The closing quote in the pattern
    // keeps 'process' from matching the heading of 'process_and_upload'.
    EXPECT_LT(basic.out.find("Subcommand 'process'\nusage: "), basic.out.find("Subcommand 'upload'\nusage: "));
    EXPECT_LT(basic.out.find("Subcommand 'upload'"), basic.out.find("Subcommand 'process_and_upload'"));
    // An option of the advanced level must stay out of the basic help, even though its command
    // process is shown there.
    EXPECT_FALSE(contains(basic.out, "--geotag_source"));

    const ProgramResult advanced = run({"--full_help", "--advanced"});
    EXPECT_EQ(advanced.exit_status, 0);
    // The three basic subcommands are among these 17, so the switch adds 14.
    EXPECT_EQ(count_of(advanced.out, "Subcommand '"), 17u);
    // The advanced subcommands follow the basic ones: the last basic section comes before
    // sample_video.
    EXPECT_LT(advanced.out.find("Subcommand 'process_and_upload'"),
              advanced.out.find("Subcommand 'sample_video'"));
    EXPECT_LT(advanced.out.find("Subcommand 'interpolate'"), advanced.out.find("Subcommand 'post_process'"));
    EXPECT_TRUE(contains(advanced.out, "--geotag_source"));

    // Before the subcommand: help, then the run; after it, only the main parser knows the switch.
    const ProgramResult before = run({"--full_help", "upload", "--import_path", images_.path()});
    EXPECT_EQ(before.exit_status, 0) << before.err;
    EXPECT_EQ(count_of(before.out, "Subcommand '"), 3u);
    // Only the end is compared in full: the run's output must follow the help, set off by a line
    // break.
    EXPECT_TRUE(before.out.ends_with("\n" + UPLOAD_OF_NOTHING)) << before.out;

    const ProgramResult after = run({"upload", "--import_path", images_.path(), "--full_help"});
    EXPECT_EQ(after.exit_status, 2);
    // The help is still printed in full before the subcommand's parser refuses the switch, so this
    // run leaves text on both streams and ends with status 2.
    EXPECT_EQ(count_of(after.out, "Subcommand '"), 3u);
    EXPECT_TRUE(contains(after.err, "upload: error: unrecognized arguments: --full_help")) << after.err;
}

TEST_F(CliTest, HelpSwitchPrintsHelpAndRunsNothing) {
    // The short and the long spelling are each tried once, here on the main parser and below on a
    // subcommand.
    const ProgramResult main_help = run({"-h"});
    EXPECT_EQ(main_help.exit_status, 0);
    EXPECT_TRUE(main_help.out.starts_with("usage: see -h for available tools")) << main_help.out;
    EXPECT_TRUE(
        contains(main_help.out, "    process_and_upload  Batch tool : Process images and upload to Vorlane."));

    // Required options are not asked for once help is.
    const ProgramResult command_help = run({"--advanced", "process", "--help"});
    // Without the help switch the same command ends with status 2, because --import_path and
    // --user_name are missing.
    EXPECT_EQ(command_help.exit_status, 0);
    EXPECT_EQ(command_help.err, "");
    EXPECT_TRUE(contains(command_help.out, "version. process\n")) << command_help.out;
    // The heading is expected because the command line carries --advanced.
    EXPECT_TRUE(contains(command_help.out, "\nadvanced options:\n")) << command_help.out;
}

TEST_F(CliTest, ParseErrorsGiveUsageAndMessageOnStandardErrorAndStatusTwo) {
    // Each message is a part of standard error, and those ending in a line break also fix where
    // the message stops. The two --orientation rows show the order of the checks: 45 is a whole
    // number and fails on the list of choices, while '90.0' already fails as a number although 90
    // is a choice. In the authenticate row, --user is the beginning of five options and so matches
    // none of them alone.
    const struct {
        Args args;
        const char* message;
    } cases[] = {
        {{"process"}, "process: error: the following arguments are required: --import_path, --user_name\n"},
        {{"--advanced", "authenticate", "--user", "x"},
         "authenticate: error: ambiguous option: --user could match --user_name, --user_email, "
         "--user_password, --user_password_stdin, --user_key\n"},
        {{"--advanced", "extract_import_meta_data", "--import_path", "p", "--orientation", "45"},
         "error: argument --orientation: invalid choice 45 (choose from 0, 90, 180, 270)\n"},
        {{"--advanced", "extract_import_meta_data", "--import_path", "p", "--orientation", "90.0"},
         "error: argument --orientation: not a whole number: '90.0'\n"},
        {{"--advanced", "extract_geotag_data", "--import_path", "p", "--geotag_source", "GPX"},
         "error: argument --geotag_source: invalid choice 'GPX'"},
        {{"--advanced", "upload", "--import_path", "p", "--split_import_path", "x"},
         "upload: error: unrecognized arguments: --split_import_path x\n"},
        {{"--advanced", "video_process_and_upload", "--user_name", "u", "--dry_run", "x"},
         "video_process_and_upload: error: unrecognized arguments: --dry_run x\n"},
        {{"--advanced", "sample_video"},
         "sample_video: error: the following arguments are required: --video_import_path\n"},
        {{"--advanced", "process_csv", "--import_path", "p", "--csv_path", "c", "--timestamp_column", "x"},
         "error: argument --timestamp_column: not a whole number: 'x'\n"},
        {{"upload", "--import_path"}, "upload: error: argument --import_path: expected one value\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args, " "));
        const ProgramResult result = run(c.args);
        // The inherited check covers what the refusals have in common, so the table needs only the
        // message that differs from case to case.
        expect_refused_command_line(result);
        EXPECT_TRUE(contains(result.err, c.message)) << result.err;
    }
}

// Every command runs its steps to the end.
TEST_F(CliTest, CommandsRunTheirBuiltSteps) {
    // An existing folder without images. With "/none" added it becomes a path that does not exist,
    // which the failing cases use.
    const std::string p = images_.path();
    // Stores the user that several cases below name with --user_name. Giving a key avoids a
    // sign-in, so no service is needed.
    ASSERT_EQ(run({"--advanced", "authenticate", "--user_name", "u", "--user_key", "k"}).exit_status, 0);
    // The hint that ends the output of steps which found no images to work on; four cases below
    // share it.
    const std::string nothing_to_rerun =
        "If the images have already been processed and not yet uploaded, they can be processed again, by "
        "passing the argument --rerun\n";
    // The expected output is an owned string here, not a pointer as in the tables above, because
    // most rows are joined together from the folder's path and would otherwise point into
    // temporaries that are gone. The offset angle of -90 also checks that a value beginning with a
    // dash is taken as a value and not as an option.
    const struct {
        Args args;
        int status;
        std::string out;
    } cases[] = {
        {{"--advanced", "extract_sequence_data", "--import_path", p}, 0, "Sub process ended\n"},
        {{"--advanced", "extract_sequence_data", "--import_path", p + "/none"},
         1,
         "Error, import directory " + p + "/none does not exist, exiting...\n"},
        {{"--advanced", "extract_upload_params", "--import_path", p + "/none", "--user_name", "u"},
         1,
         "Error, import directory " + p + "/none does not exist, exiting...\n"},
        {{"--advanced", "extract_user_data", "--import_path", p, "--user_name", "u"},
         0,
         "Running user_process for 0 images, skipping 0 images.\nNo images to run user process\n" +
             nothing_to_rerun + "Sub process ended\n"},
        {{"--advanced", "sample_video", "--video_import_path", p + "/none"},
         1,
         "Error, video path " + p + "/none does not exist, exiting...\n"},
        {{"--advanced", "video_process", "--user_name", "u"},
         1,
         "Error, no video path given: name a video file or a folder of videos with --video_import_path, "
         "exiting...\n"},
        {{"--advanced", "video_process_and_upload", "--user_name", "u", "--video_import_path", p + "/none"},
         1,
         "Error, video path " + p + "/none does not exist, exiting...\n"},
        {{"--advanced", "extract_geotag_data", "--import_path", p, "--offset_angle", "-90", "--geotag_source",
          "gopro_videos", "--geotag_source_path", p},
         0,
         "Running geotag_process for 0 images, skipping 0 images.\nNo images to run geotag process\n" +
             nothing_to_rerun + "Sub process ended\n"},
        {{"--advanced", "extract_import_meta_data", "--import_path", p, "--orientation", "270"},
         0,
         "Running import_meta_data_process for 0 images, skipping 0 images.\n"
         "No images to run import meta data process\n" +
             nothing_to_rerun + "Sub process ended\n"},
        {{"--advanced", "exif_insert", "--import_path", p},
         0,
         "Running vorlane_image_description for 0 images, skipping 0 images.\nNo images to run process "
         "finalization\n" +
             nothing_to_rerun + "Sub process ended\n"},
        {{"--advanced", "post_process", "--import_path", p}, 0, "No post processing action specified.\n"},
        {{"--advanced", "post_process", "--import_path", p, "--move_sequences", "--split_import_path",
          p + "/none"},
         1,
         "Split import path " + p + "/none does not exist.\n"},
        {{"--advanced", "post_process", "--import_path", p, "--list_file_status"},
         0,
         "\nList of file status for import path " + p +
             " :\n{\n    \"successfully uploaded\": [],\n    \"failed uploads\": [],\n"
             "    \"uploaded to be finalized\": [],\n    \"duplicates\": [],\n"
             "    \"processed_not_yet_uploaded\": []\n}\n"},
    };
    // The cases run one after another on the same folder, which has to stay free of images for the
    // counts of 0 and the empty lists to hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(joined(c.args, " "));
        const ProgramResult result = run(c.args);
        EXPECT_EQ(result.exit_status, c.status);
        // The whole output has to match, so a step that printed one line more would fail.
        EXPECT_EQ(result.out, c.out);
        // Holds for the cases with status 1 too: a missing path is reported on standard output,
        // unlike the parse errors, which go to standard error with status 2.
        EXPECT_EQ(result.err, "");
    }
}

// A reader that went away must not kill the program with SIGPIPE.
TEST_F(CliTest, SurvivesStandardOutputWithoutReader) {
    // fds[0] is the reading end and fds[1] the writing end, which becomes the program's standard
    // output.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);  // no reader from the start, so the first write fails
    // The read end was closed before the fork, so neither process holds a copy of it that would
    // count as a reader. The child sets SIGPIPE to its default action, because an ignored signal
    // would stay ignored across exec and hide a program that does not deal with it. It ends with
    // 127 if exec fails, which the last check would report.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGPIPE, SIG_DFL);  // not inherited from the test runner's own setting
        ::dup2(fds[1], 1);
        ::execl(test::tools_binary().c_str(), test::tools_binary().c_str(), "--advanced", "--full_help",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    int status = 0;
    // Waits for this very child, so that status is filled in before the macros below read it.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The signal number is read only when a signal ended the child, since WTERMSIG has no meaning
    // otherwise; 0 stands for none.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    // WEXITSTATUS is valid only after a normal exit. In the other case -1 is used, which no exit
    // status can equal, so a killed program fails here too. Losing all of the help text still has
    // to count as success.
    EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0);
}

}  // namespace
}  // namespace vorlane
